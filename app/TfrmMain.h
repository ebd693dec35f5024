#pragma once

#include "controls/DBGrid.h"

#include <QDateTime>
#include <QMainWindow>
#include <memory>

class QMenu;
class QCloseEvent;
class QTimer;

namespace Ui {
class TfrmMain;
}

namespace arenda {

class Dataset;
class DatasetWatch;
class DBEdit;
class DeskFinder;
class TfrmReports;
class ReturnDesk;

// The main window: the toolbar, the three pages (agreement list, agreement, tools) and the
// page rules that save pending edits and bind the agreement page. The commands of the toolbars
// and of the reference books' menu are the form's actions, named as the buttons and menu items
// they are (btHB, btPrn, miClnt, tbAddRntAgr…); each toolbar button carries its action's name.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain* form() const { return ui.get(); }
    // The money at the counter: the agreement's line and payments, the return, the rules.
    ReturnDesk* returnDesk() const { return m_returnDesk; }
    // Finding: the list's search, a tool by its serial number, the tools' and clients' cards.
    DeskFinder* deskFinder() const { return m_deskFinder; }
    bool addToAgrMode() const { return AddToAgrMode; }

    // The reference books' menu that btHB pops up: miClnt, N1, miBrnd, miTp.
    QMenu* pmHB = nullptr;

    // Handlers.
    void FormCreate();
    void btHBClick();
    void miClntClick();
    void miBrndClick();
    void miTpClick();
    void btPrnClick();
    // "Отчёты": the reports' window, made the first time; a bar of its timeline opens the agreement.
    void btRptClick();
    TfrmReports* reports() const { return m_reports; }
    // Shows the agreement with this key on the agreement page; false when the list has none.
    bool openAgreement(qint64 key);
    void btAbtClick();
    void btHistClick();
    void tsAgrLstShow();
    void tsAgrShow();
    void tsAgrHide();
    void tsObjLstShow();
    void tsObjLstHide();
    void tbAddRntAgrClick();
    void tbDelRntAgrClick();
    void dbgRntAgrLstDblClick();
    void btAgrOKClick();
    void btAgrCancelClick();
    void btClntFromHBClick();
    void tbAddAgrObjClick();
    void tbDelAgrObjClick();
    void lbAgrRtnClick();
    void tbAddObjClick();
    void tbDelObjClick();
    void btAddObjToAgrClick();
    void btCancelAddObjToAgrClick();
    void tbExportRntAgrClick();
    void tbExportObjClick();
    void tbImportObjClick();
    void tbLabelsObjClick();

    void ConnectAgrControls();
    void DisconnectAgrControls();

    // The desk's day (DeskDay): a row of the agreements list is drawn in dark red when the
    // agreement is overdue, in bold when it is due back later today.
    DBGrid::RowStyle agreementRowStyle(int row);
    // The line under the list: "Выдано: N · Просрочено: M · Сегодня к возврату: K · Долг
    // клиентов: X руб.".
    QString statusText();
    // The moment the marks, the status line and the tools' states are told for; a timer moves
    // it to the current time once a minute.
    QDateTime moment() const;
    void setMoment(const QDateTime& moment);
    // The two filters, as their buttons set them.
    void tbOnlyOpenAgrClick();
    void tbOnlyFreeObjClick();
    // F5: saves pending edits and reads the books and the lists anew.
    void refreshLists();

    // Window size and place and the grids' column widths, kept between runs in the
    // configuration file's group "MainWindow".
    void saveLayout();
    void restoreLayout();

protected:
    // Closing the window saves the pending edits of every dataset; when a save is refused or a
    // value cannot be written, the window stays open.
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpCommands();
    // Saves the pending edits and writes the grid's rows to the file the user names.
    void exportList(DBGrid* grid);
    void setUpGrids();
    void pageChanged(int index);
    Dataset* gridDataset(QWidget* grid) const;
    void showReadOnly();
    // A new agreement the user has not changed is dropped, not saved.
    void dropUntouchedAgreement();
    // Writes what the agreement page's edits hold into their fields; the first edit whose text
    // its field refused, or nullptr.
    DBEdit* unwrittenAgrEdit();
    // Shows the agreement page again, with the focus in the given control.
    void returnToAgrPage(QWidget* focus = nullptr);
    void setUpDesk();
    void layOutAgrPage();
    // Whether the current tool may go into the agreement: asks when another open agreement
    // holds it during the agreement's period.
    bool toolMayBeAdded(const QVariant& agrKey, const QVariant& toolKey);
    void updateStatus();
    // "Только свободные" chooses the free tools anew, as they are now.
    void chooseFreeTools();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TfrmMain> ui;
    bool AddToAgrMode = false;
    QWidget* m_activePage = nullptr;

    std::unique_ptr<DatasetWatch> m_agreementsWatch; // re-counts the status line after changes
    QTimer* m_statusTimer = nullptr;                 // one count for a burst of changes
    QTimer* m_minuteTimer = nullptr;
    QTimer* m_freeToolsTimer = nullptr; // the free tools chosen again after a change
    TfrmReports* m_reports = nullptr;
    quint64 m_freeFilterGeneration = 0; // of the tools' states the free tools were chosen by
    ReturnDesk* m_returnDesk = nullptr;
    DeskFinder* m_deskFinder = nullptr;
};

extern TfrmMain* frmMain;

} // namespace arenda
