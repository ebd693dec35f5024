#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QLabel;
class QThread;

namespace Ui {
class TfrmMain;
} // namespace Ui

namespace arenda {

class ScanEdit;
class TfrmMain;

// Finding in the main window, and a tool's and a client's life:
// - the agreements list's search box (edFindAgr, Ctrl+F): the list keeps the agreements whose
//   number, client (name, passport, telephone) or a position's serial number holds the text,
//   together with "Только невозвращённые"; a pause in the typing or Enter searches, Escape clears;
// - the tools page's field for a serial number typed or scanned (edFindObj): Enter goes to the
//   tool, and in the picking for an agreement adds it as "Добавить в договор" does;
// - "Показать списанные", the tool's card and its commands "В ремонт…", "Из ремонта",
//   "Списать…" on the tools page;
// - the client's card from the agreement page (btClntCard) and the clients book.
class DeskFinder : public QObject
{
    Q_OBJECT
public:
    DeskFinder(TfrmMain& window, Ui::TfrmMain& ui);
    ~DeskFinder() override;

    ScanEdit* agreementSearch() const { return m_findAgr; }
    ScanEdit* toolSearch() const { return m_findObj; }

    // The list searched for the text (empty: every agreement), as a pause in the typing does.
    void searchAgreements(const QString& text);
    // Ctrl+F: the list's page, the search box focused with its text chosen.
    void focusSearch();
    // A serial number typed or scanned on the tools page: the tool becomes current (a filter that
    // hides it is switched off); with `add`, in the picking for an agreement, it is added to the
    // agreement. False when no tool has the serial number (the clerk is told).
    bool findTool(const QString& serialNumber, bool add);

    // The tools page's commands, for the current tool.
    void showToolCard();
    void sendToolToRepair();
    void bringToolBackFromRepair();
    void writeToolOff();
    void showWrittenOffClick();
    // The client's card of the agreement page's client.
    void showAgreementClientCard();
    // What the clients book's "Карточка" runs for the client's key.
    static std::function<void(const QVariant& key)> clientCardCommand(QWidget* parent);

    // Another desk changed the database: the search finds what it now holds.
    void dataChangedElsewhere();

    // Reads the search's texts on a connection of its own, off the window's thread, so that the
    // first search does not wait for them (started a moment after the window is shown).
    void readSearchTextsAside();
    // Waits until such a reading has ended and its texts are taken.
    void waitForSearchTexts();

private:
    void setUpControls();
    void setUpCommands();
    // The key of the current tool after its pending edit was saved; 0 when there is none.
    qint64 currentTool();
    // The tools' states and the list's filter as the tools' life now stands.
    void toolLifeChanged();
    void showFoundCount();

    TfrmMain& m_window;
    Ui::TfrmMain& ui;
    ScanEdit* m_findAgr = nullptr;
    QLabel* m_foundAgr = nullptr;
    ScanEdit* m_findObj = nullptr;
    QThread* m_textsReader = nullptr;
};

} // namespace arenda
