#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QCloseEvent;
class QToolButton;

namespace Ui {
class TfrmMain;
}

namespace arenda {

class Dataset;
class DBEdit;

// The main window: the toolbar, the three pages (agreement list, agreement, tools) and the
// page rules that save pending edits and bind the agreement page.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Ui::TfrmMain* form() const { return ui.get(); }
    bool addToAgrMode() const { return AddToAgrMode; }

    // Toolbar and menu.
    QToolButton* btHB = nullptr;
    QToolButton* btPrn = nullptr;
    QToolButton* btAbt = nullptr;
    QMenu* pmHB = nullptr;
    QAction* miClnt = nullptr;
    QAction* miBrnd = nullptr;
    QAction* miTp = nullptr;
    // Page toolbars.
    QToolButton* tbAddRntAgr = nullptr;
    QToolButton* tbDelRntAgr = nullptr;
    QToolButton* tbAddAgrObj = nullptr;
    QToolButton* tbDelAgrObj = nullptr;
    QToolButton* tbAddObj = nullptr;
    QToolButton* tbDelObj = nullptr;

    // Handlers.
    void FormCreate();
    void btHBClick();
    void miClntClick();
    void miBrndClick();
    void miTpClick();
    void btPrnClick();
    void btAbtClick();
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

    void ConnectAgrControls();
    void DisconnectAgrControls();

protected:
    // Closing the window saves the pending edits of every dataset; when a save is refused or a
    // value cannot be written, the window stays open.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbars();
    void setUpGrids();
    void pageChanged(int index);
    Dataset* gridDataset(QWidget* grid) const;
    void showReadOnly();
    // Writes what the agreement page's edits hold into their fields; the first edit whose text
    // its field refused, or nullptr.
    DBEdit* unwrittenAgrEdit();
    // Shows the agreement page again, with the focus in the given edit.
    void returnToAgrPage(DBEdit* focus = nullptr);

    std::unique_ptr<Ui::TfrmMain> ui;
    bool AddToAgrMode = false;
    QWidget* m_activePage = nullptr;
};

extern TfrmMain* frmMain;

} // namespace arenda
