#include "app/TfrmMain.h"

#include "app/ClosingBackup.h"
#include "app/DatasetWatch.h"
#include "app/DeskFinder.h"
#include "app/MainWindowGrids.h"
#include "app/ReturnDesk.h"
#include "base/Dialogs.h"
#include "base/WindowLayout.h"
#include "controls/DBDateTimeEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/TfrmAbout.h"
#include "controls/pelmodblookupedit.h"
#include "data/DeskDay.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "refbook/CommandIcons.h"
#include "refbook/ExportGrid.h"
#include "refbook/TfrmHdBk.h"
#include "refbook/TfrmHistory.h"
#include "refbook/TfrmImport.h"
#include "report/AgreementTexts.h"
#include "report/TRDM.h"
#include "report/ToolLabels.h"
#include "reportwindow/TfrmReports.h"
#include "ui_TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace arenda {

// Set by startProgram; the destructor clears it if it still points to the window being destroyed.
TfrmMain* frmMain = nullptr;

namespace {

// The toolbar button that shows the command.
QToolButton* buttonOf(const QAction* command)
{
    for (QObject* shown : command->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(shown))
            return button;
    return nullptr;
}

// The colour of an overdue agreement.
const QColor OverdueColor(0x8b, 0x00, 0x00);

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    setUpCommands();
    setUpGrids();
    layOutAgrPage();
    m_activePage = ui->pcMain->currentWidget();
    connect(ui->pcMain, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    FormCreate();
    setUpDesk();
    m_returnDesk = new ReturnDesk(*this, *ui);
    m_deskFinder = new DeskFinder(*this, *ui);
    showLastBackup(*statusBar(), *DM);
    updateStatus();
    showReadOnly();
    restoreLayout();
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
    if (DM) {
        DM->afterReread = nullptr;
        DM->availability().afterHoldingsChanged = nullptr;
    }
}

void TfrmMain::setUpCommands()
{
    // The toolbars' buttons carry their commands' names and are reached by Tab, in this order.
    QWidget* previous = nullptr;
    for (QAction* command :
         {ui->btHB, ui->btPrn, ui->btRpt, ui->btRefresh, ui->btHist, ui->btAbt, ui->tbAddRntAgr,
          ui->tbDelRntAgr, ui->tbAddAgrObj, ui->tbDelAgrObj, ui->tbAddObj, ui->tbDelObj, ui->tbOnlyOpenAgr,
          ui->tbOnlyFreeObj, ui->tbExportRntAgr, ui->tbImportObj, ui->tbExportObj, ui->tbLabelsObj}) {
        QToolButton* button = buttonOf(command);
        button->setObjectName(command->objectName());
        button->setFocusPolicy(Qt::TabFocus);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    // The filters have no picture: their buttons show their names.
    buttonOf(ui->tbOnlyOpenAgr)->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttonOf(ui->tbOnlyFreeObj)->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The files' commands: their pictures, and the names of the two that are new to the desk.
    ui->tbExportRntAgr->setIcon(CommandIcons::exportIcon());
    ui->tbExportObj->setIcon(CommandIcons::exportIcon());
    ui->tbImportObj->setIcon(CommandIcons::importIcon());
    ui->tbLabelsObj->setIcon(CommandIcons::labelsIcon());
    buttonOf(ui->tbImportObj)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buttonOf(ui->tbLabelsObj)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Ctrl+N, Ctrl+P and F5 work on every page, not only where their buttons are shown.
    addActions({ui->tbAddRntAgr, ui->btPrn, ui->btRpt, ui->btRefresh});
    // A form holds no menu outside a menu bar: the reference books' menu is made of its actions.
    pmHB = new QMenu(this);
    pmHB->setObjectName(QStringLiteral("pmHB"));
    pmHB->addAction(ui->miClnt);
    pmHB->addSeparator()->setObjectName(QStringLiteral("N1"));
    pmHB->addAction(ui->miBrnd);
    pmHB->addAction(ui->miTp);

    auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    on(ui->btHB, &QAction::triggered, &TfrmMain::btHBClick);
    on(ui->btPrn, &QAction::triggered, &TfrmMain::btPrnClick);
    on(ui->btRpt, &QAction::triggered, &TfrmMain::btRptClick);
    on(ui->btRefresh, &QAction::triggered, &TfrmMain::refreshLists);
    on(ui->btAbt, &QAction::triggered, &TfrmMain::btAbtClick);
    on(ui->btHist, &QAction::triggered, &TfrmMain::btHistClick);
    ui->btHist->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    on(ui->miClnt, &QAction::triggered, &TfrmMain::miClntClick);
    on(ui->miBrnd, &QAction::triggered, &TfrmMain::miBrndClick);
    on(ui->miTp, &QAction::triggered, &TfrmMain::miTpClick);
    on(ui->tbAddRntAgr, &QAction::triggered, &TfrmMain::tbAddRntAgrClick);
    on(ui->tbDelRntAgr, &QAction::triggered, &TfrmMain::tbDelRntAgrClick);
    on(ui->tbAddAgrObj, &QAction::triggered, &TfrmMain::tbAddAgrObjClick);
    on(ui->tbDelAgrObj, &QAction::triggered, &TfrmMain::tbDelAgrObjClick);
    on(ui->tbAddObj, &QAction::triggered, &TfrmMain::tbAddObjClick);
    on(ui->tbDelObj, &QAction::triggered, &TfrmMain::tbDelObjClick);
    on(ui->tbOnlyOpenAgr, &QAction::triggered, &TfrmMain::tbOnlyOpenAgrClick);
    on(ui->tbOnlyFreeObj, &QAction::triggered, &TfrmMain::tbOnlyFreeObjClick);
    on(ui->tbExportRntAgr, &QAction::triggered, &TfrmMain::tbExportRntAgrClick);
    on(ui->tbExportObj, &QAction::triggered, &TfrmMain::tbExportObjClick);
    on(ui->tbImportObj, &QAction::triggered, &TfrmMain::tbImportObjClick);
    on(ui->tbLabelsObj, &QAction::triggered, &TfrmMain::tbLabelsObjClick);
    on(ui->btClntFromHB, &QAbstractButton::clicked, &TfrmMain::btClntFromHBClick);
    on(ui->btAgrOK, &QAbstractButton::clicked, &TfrmMain::btAgrOKClick);
    on(ui->btAgrCancel, &QAbstractButton::clicked, &TfrmMain::btAgrCancelClick);
    on(ui->btAddObjToAgr, &QAbstractButton::clicked, &TfrmMain::btAddObjToAgrClick);
    on(ui->btCancelAddObjToAgr, &QAbstractButton::clicked, &TfrmMain::btCancelAddObjToAgrClick);
    connect(ui->dbgRntAgrLst, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { runHandler([this] { dbgRntAgrLstDblClick(); }); });
}

void TfrmMain::setUpGrids()
{
    MainWindowGrids::setUp(*ui->dbgRntAgrLst, MainWindowGrids::agreements(), &DM->dsRntAgrLst);
    MainWindowGrids::setUp(*ui->dbgAgrObj, MainWindowGrids::positions(), &DM->dsArgObj);
    MainWindowGrids::setUp(*ui->dbgObjLst, MainWindowGrids::tools(), &DM->dsRntObj);

    // The agreement page's controls: their fields now, their data source while the page is bound.
    ui->deAgrDt->setDataField(QStringLiteral("Dt"));
    ui->edAgrN->setDataField(QStringLiteral("N"));
    ui->deAgrIss->setDataField(QStringLiteral("IssDt"));
    ui->deAgrRtn->setDataField(QStringLiteral("RtnDt"));
    ui->edAgrDpst->setDataField(QStringLiteral("Dpst"));
    ui->deAgrRtnFact->setDataField(QStringLiteral("FactRtnDt"));
    // The client: the key goes to Clnt; the clients' descriptions are shown and searched
    // anywhere in them; only a client of the list is taken. The lookup source comes last: the
    // list becomes active with its fields known.
    ui->lcbAgrClnt->setDataField(QStringLiteral("Clnt"));
    ui->lcbAgrClnt->setLookupField(QStringLiteral("ClntID"));
    ui->lcbAgrClnt->setLookupDisplay(QStringLiteral("InfStr"));
    ui->lcbAgrClnt->setOnlyFromListValues(true);
    ui->lcbAgrClnt->setSearchOnlyFromBegin(false);
    ui->lcbAgrClnt->setButtonWidth(14);
    ui->lcbAgrClnt->setLookupSource(&DM->dsClnt);
}

void TfrmMain::showReadOnly()
{
    // A database that cannot be written: the commands that change data are off; the grids and
    // edits follow their read-only datasets.
    if (!DM->isReadOnly())
        return;
    for (QAction* command : {ui->tbAddRntAgr, ui->tbDelRntAgr, ui->tbAddAgrObj, ui->tbDelAgrObj, ui->tbAddObj,
                             ui->tbDelObj, ui->tbImportObj})
        command->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{ui->btClntFromHB, ui->lcbAgrClnt})
        control->setEnabled(false);
}

// Returns null for a widget that is not a DBGrid, and may return null for a grid without a source,
// such as the positions grid while the agreement page is unbound. The delete and add commands
// therefore test the result before they use it.
Dataset* TfrmMain::gridDataset(QWidget* grid) const
{
    auto* g = qobject_cast<DBGrid*>(grid);
    return g ? g->dataset() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation, binding and the page rules

void TfrmMain::FormCreate()
{
    // setUpGrids left the positions grid bound, so the window starts by unbinding the agreement
    // page; the page is bound when it is first shown.
    DisconnectAgrControls();
    ui->pcMain->setCurrentWidget(ui->tsAgrLst);
}

void TfrmMain::ConnectAgrControls()
{
    ui->deAgrDt->setDataSource(&DM->dsRntAgrLst);
    ui->edAgrN->setDataSource(&DM->dsRntAgrLst);
    ui->deAgrIss->setDataSource(&DM->dsRntAgrLst);
    ui->deAgrRtn->setDataSource(&DM->dsRntAgrLst);
    ui->edAgrDpst->setDataSource(&DM->dsRntAgrLst);
    ui->deAgrRtnFact->setDataSource(&DM->dsRntAgrLst);
    ui->lcbAgrClnt->setDataSource(&DM->dsRntAgrLst);
    ui->dbgAgrObj->setDataSource(&DM->dsArgObj);
    if (Dataset* ds = ui->dbgAgrObj->dataset())
        ds->open();
    if (m_returnDesk)
        m_returnDesk->pageBound(true);
}

void TfrmMain::DisconnectAgrControls()
{
    ui->deAgrDt->setDataSource(nullptr);
    ui->edAgrN->setDataSource(nullptr);
    ui->deAgrIss->setDataSource(nullptr);
    ui->deAgrRtn->setDataSource(nullptr);
    ui->edAgrDpst->setDataSource(nullptr);
    ui->deAgrRtnFact->setDataSource(nullptr);
    ui->lcbAgrClnt->setDataSource(nullptr);
    if (ui->dbgAgrObj->dataSource() && ui->dbgAgrObj->dataSource()->dataset())
        ui->dbgAgrObj->dataSource()->dataset()->close();
    ui->dbgAgrObj->setDataSource(nullptr);
    if (m_returnDesk)
        m_returnDesk->pageBound(false);
}

void TfrmMain::pageChanged(int index)
{
    // The page that becomes active is shown first, then the page that was active is hidden;
    // both after the page control already shows the new page.
    QWidget* shown = ui->pcMain->widget(index);
    QWidget* hidden = m_activePage;
    // Stored before the handlers run, because a hide step may call setCurrentWidget and so enter
    // this method again. Say the user goes from the agreement to the list with a bad value: the
    // outer call stores the list, tsAgrHide goes back, the inner call stores the agreement page,
    // and the field ends up matching what is on screen.
    m_activePage = shown;
    if (shown == hidden)
        return;
    // The show and hide steps have a runHandler each, so an error while the new page is shown does
    // not keep the old page from saving its edits.
    runHandler([&] {
        if (shown == ui->tsAgrLst)
            tsAgrLstShow();
        else if (shown == ui->tsAgr)
            tsAgrShow();
        else if (shown == ui->tsObjLst)
            tsObjLstShow();
    });
    runHandler([&] {
        if (hidden == ui->tsAgr)
            tsAgrHide();
        else if (hidden == ui->tsObjLst)
            tsObjLstHide();
    });
}

// Nothing to do here: the list's grid keeps its data source for the window's whole life.
void TfrmMain::tsAgrLstShow() {}

void TfrmMain::tsAgrShow()
{
    ConnectAgrControls();
}

void TfrmMain::tsAgrHide()
{
    // The agreement page is not left while one of its values cannot be written: the user comes
    // back to it, to the control that holds the value, and the page stays bound.
    try {
        TDM::PostIfEditing(gridDataset(ui->dbgAgrObj));
        if (DBEdit* edit = unwrittenAgrEdit()) {
            returnToAgrPage(edit);
            return;
        }
        if (ui->pcMain->currentWidget() == ui->tsAgrLst) {
            dropUntouchedAgreement();
            TDM::PostIfEditing(gridDataset(ui->dbgRntAgrLst));
            DisconnectAgrControls();
        }
    } catch (const DatabaseError& e) {
        // An agreement without its client: the user comes back to the client (its control
        // could not take the focus while the page was hidden).
        const bool noClient =
            e.reason() == DatabaseError::Reason::Required &&
            e.subject() == DM->qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->displayLabel();
        returnToAgrPage(noClient ? ui->lcbAgrClnt : nullptr);
        throw;
    } catch (...) {
        returnToAgrPage();
        throw;
    }
}

void TfrmMain::dropUntouchedAgreement()
{
    // Added and left as it was: it is no agreement of the user's, so nothing is saved or counted.
    if (DM->isUntouchedNewAgreement())
        DM->qrRntAgrLst.cancel();
}

// Writes the controls in the listed order and stops at the first that refuses, so later ones are
// not tried until that value is put right. Null means that all six were written. The casts give
// the list one element type, which a braced list in a range loop needs.
DBEdit* TfrmMain::unwrittenAgrEdit()
{
    for (DBEdit* edit :
         {static_cast<DBEdit*>(ui->deAgrDt), ui->edAgrN, static_cast<DBEdit*>(ui->deAgrIss),
          static_cast<DBEdit*>(ui->deAgrRtn), ui->edAgrDpst, static_cast<DBEdit*>(ui->deAgrRtnFact)})
        if (!edit->commit())
            return edit;
    return nullptr;
}

void TfrmMain::returnToAgrPage(QWidget* focus)
{
    if (ui->pcMain->currentWidget() != ui->tsAgr)
        ui->pcMain->setCurrentWidget(ui->tsAgr);
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<DBEdit*>(focus))
            edit->selectAll();
    }
}

void TfrmMain::tsObjLstShow()
{
    ui->pnlAddObjToAgr->setVisible(AddToAgrMode);
    // A tool is picked in the grid.
    if (AddToAgrMode)
        ui->dbgObjLst->setFocus(Qt::OtherFocusReason);
    // The free tools are chosen again when the states changed since they were chosen.
    if (m_freeFilterGeneration != DM->availability().generation())
        chooseFreeTools();
}

void TfrmMain::chooseFreeTools()
{
    // A tool row being edited stays as it is: the tools are chosen when the page is shown next.
    Dataset& tools = DM->qrRntObj;
    if (!tools.isActive() || (!tools.isFiltered() && !DM->deskDay().toolsFiltered()) ||
        tools.state() != Dataset::State::Browse)
        return;
    setMoment(currentDateTime());
    tools.refilter(DM->deskDay().toolsFiltered());
    m_freeFilterGeneration = DM->availability().generation();
}

void TfrmMain::tsObjLstHide()
{
    // A tool row that cannot be saved keeps the user on the tools page, with the row in edit.
    try {
        TDM::PostIfEditing(gridDataset(ui->dbgObjLst));
    } catch (...) {
        if (ui->pcMain->currentWidget() != ui->tsObjLst)
            ui->pcMain->setCurrentWidget(ui->tsObjLst);
        throw;
    }
    AddToAgrMode = false;
    // The agreement page was left for this one with its edits pending: on the way to the list, a
    // new agreement left as it was goes.
    if (ui->pcMain->currentWidget() == ui->tsAgrLst)
        dropUntouchedAgreement();
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void TfrmMain::btHBClick()
{
    pmHB->popup(QCursor::pos());
}

void TfrmMain::miClntClick()
{
    frmHdBk->setNextCard(DeskFinder::clientCardCommand(this));
    if (!DM->isReadOnly())
        frmHdBk->setNextImport([] { TfrmImport::RunImport(*DM, ImportKind::Clients, frmHdBk); });
    frmHdBk->ShowRefBook(
        &DM->tbClnt,
        {QStringLiteral("Nm"), QStringLiteral("Psprt"), QStringLiteral("Adr"), QStringLiteral("Tel")},
        {rstr::rs001(), rstr::rs002(), rstr::rs003(), rstr::rs004()}, rstr::rs005(), QStringLiteral("ClntID"),
        QString(), QString(), false);
}

void TfrmMain::miBrndClick()
{
    frmHdBk->ShowRefBook(&DM->tbBrnd, {QStringLiteral("BrndNm")}, {rstr::rs006()}, rstr::rs007(),
                         QStringLiteral("BrndID"), QString(), QString(), false);
}

void TfrmMain::miTpClick()
{
    frmHdBk->ShowRefBook(&DM->tbTp, {QStringLiteral("TpNm")}, {rstr::rs006()}, rstr::rs008(),
                         QStringLiteral("TpID"), QString(), QString(), false);
}

void TfrmMain::btPrnClick()
{
    for (Dataset* ds : {static_cast<Dataset*>(&DM->tbClnt), static_cast<Dataset*>(&DM->tbBrnd),
                        static_cast<Dataset*>(&DM->tbTp), static_cast<Dataset*>(&DM->qrRntObj),
                        static_cast<Dataset*>(&DM->qrRntAgrLst), static_cast<Dataset*>(&DM->qrAgrObj)})
        TDM::PostIfEditing(ds);
    RDM->PrintAgreement();
    if (!RDM->lastDocumentPath().isEmpty())
        statusBar()->showMessage(QStringLiteral("Договор сохранён: ") +
                                 QDir::toNativeSeparators(RDM->lastDocumentPath()));
}

void TfrmMain::btAbtClick()
{
    frm_About::AppNm = QApplication::applicationDisplayName();
    frm_About::AppSlogan = rstr::rs016();
    ShowAbout();
}

// ---------------------------------------------------------------------------------------------
// Agreements

void TfrmMain::tbAddRntAgrClick()
{
    // The data module gives the new agreement its date, hand-out, deposit and empty number.
    DM->qrRntAgrLst.insert();
    ui->pcMain->setCurrentWidget(ui->tsAgr);
    // The user starts with the agreement's first field.
    if (ui->pcMain->currentWidget() == ui->tsAgr)
        ui->deAgrDt->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::btRptClick()
{
    if (!m_reports) {
        m_reports = new TfrmReports(DM->DB, this);
        m_reports->setObjectName(QStringLiteral("frmReports"));
        m_reports->openAgreement = [this](qint64 key) { runHandler([this, key] { openAgreement(key); }); };
    }
    m_reports->show();
    m_reports->raise();
    m_reports->activateWindow();
}

bool TfrmMain::openAgreement(qint64 key)
{
    Dataset& list = DM->qrRntAgrLst;
    TDM::PostIfEditing(&list);
    if (!list.locate(QStringLiteral("RntAgrID"), key)) {
        showMessage(MessageType::Warning, QStringLiteral("Договор не найден в списке договоров."));
        return false;
    }
    ui->pcMain->setCurrentWidget(ui->tsAgr);
    raise();
    activateWindow();
    return true;
}

void TfrmMain::dbgRntAgrLstDblClick()
{
    ui->pcMain->setCurrentWidget(ui->tsAgr);
}

void TfrmMain::tbDelRntAgrClick()
{
    Dataset* ds = gridDataset(ui->dbgRntAgrLst);
    if (!ds || ds->isEmpty())
        return;
    ds->remove();
}

void TfrmMain::btAgrOKClick()
{
    // There is no save call because the page change does the work: tsAgrHide writes the controls,
    // posts the agreement and unbinds the page, or brings the user back if a value is refused.
    ui->pcMain->setCurrentWidget(ui->tsAgrLst);
}

void TfrmMain::btAgrCancelClick()
{
    // Every pending change of the agreement goes without a word: its position's first, so that
    // none is saved on the way (the agreement's cancel would save a changed one).
    if (Dataset* positions = gridDataset(ui->dbgAgrObj))
        positions->cancel();
    if (Dataset* ds = gridDataset(ui->dbgRntAgrLst))
        ds->cancel();
    ui->pcMain->setCurrentWidget(ui->tsAgrLst);
}

void TfrmMain::btClntFromHBClick()
{
    frmHdBk->setNextCard(DeskFinder::clientCardCommand(this));
    const QVariant result = frmHdBk->ShowRefBook(
        &DM->tbClnt,
        {QStringLiteral("Nm"), QStringLiteral("Psprt"), QStringLiteral("Adr"), QStringLiteral("Tel")},
        {rstr::rs001(), rstr::rs002(), rstr::rs003(), rstr::rs004()}, rstr::rs005(), QStringLiteral("ClntID"),
        QStringLiteral("ClntID"), QString(), false);
    if (result.toLongLong() != 0)
        ui->lcbAgrClnt->setKeyValue(result);
}

void TfrmMain::tbAddAgrObjClick()
{
    // Set before the page changes, because tsObjLstShow reads it during setCurrentWidget to decide
    // whether the panel is shown.
    AddToAgrMode = true;
    ui->pcMain->setCurrentWidget(ui->tsObjLst);
}

void TfrmMain::tbDelAgrObjClick()
{
    Dataset* ds = gridDataset(ui->dbgAgrObj);
    if (!ds || ds->isEmpty())
        return;
    ds->remove();
}

void TfrmMain::lbAgrRtnClick() {}

// ---------------------------------------------------------------------------------------------
// Tools

void TfrmMain::tbAddObjClick()
{
    Dataset* ds = gridDataset(ui->dbgObjLst);
    if (!ds)
        return;
    ds->append();
    // Column 0 is the tool's type, the first one added in setUpGrids, so the user can start
    // filling in the new row at once.
    ui->dbgObjLst->setSelectedColumn(0);
    ui->dbgObjLst->setFocus();
    ui->dbgObjLst->showEditor();
}

void TfrmMain::tbDelObjClick()
{
    Dataset* ds = gridDataset(ui->dbgObjLst);
    if (!ds || ds->isEmpty())
        return;
    ds->remove();
}

void TfrmMain::btAddObjToAgrClick()
{
    if (!AddToAgrMode)
        return; // only a tool picked for the agreement being edited is added
    Dataset& agr = DM->qrRntAgrLst;
    Dataset& tools = DM->qrRntObj;
    // A refused save makes another row current: the tool must go to the agreement and be the
    // tool the user was working on, so both are remembered before saving.
    const bool agrWasNew = agr.state() == Dataset::State::Insert;
    const QVariant agrBefore = agr.fieldByName(QStringLiteral("RntAgrID"))->value();
    const bool toolWasNew = tools.state() == Dataset::State::Insert;
    const QVariant toolBefore =
        tools.isActive() ? tools.fieldByName(QStringLiteral("RntObjID"))->value() : QVariant();
    const int refusedBefore = DM->qrRntAgrLst.refusedWrites() + DM->qrRntObj.refusedWrites();
    TDM::PostIfEditing(&agr);
    TDM::PostIfEditing(&tools);
    if (DM->qrRntAgrLst.refusedWrites() + DM->qrRntObj.refusedWrites() != refusedBefore) {
        // A save was refused, reported and undone: the rows now current are not the user's, so
        // the picking ends and the page says nothing more.
        AddToAgrMode = false;
        ui->pnlAddObjToAgr->setVisible(false);
        return;
    }
    const QVariant agrKey = agr.fieldByName(QStringLiteral("RntAgrID"))->value();
    if (!agrKey.isValid() || (!agrWasNew && agrKey != agrBefore))
        return;
    const QVariant toolKey =
        tools.isActive() ? tools.fieldByName(QStringLiteral("RntObjID"))->value() : QVariant();
    if (!toolKey.isValid() || (!toolWasNew && toolKey != toolBefore))
        return;
    if (!tools.isActive())
        return;
    DM->checkToolNotInAgreement(toolKey);
    if (!toolMayBeAdded(agrKey, toolKey))
        return;
    Dataset& positions = DM->qrAgrObj;
    positions.append();
    positions.fieldByName(QStringLiteral("Obj"))->setValue(toolKey);
    positions.fieldByName(QStringLiteral("RntPrc"))
        ->setValue(tools.fieldByName(QStringLiteral("RntPrc"))->value());
    positions.fieldByName(QStringLiteral("Prc"))->setValue(tools.fieldByName(QStringLiteral("Prc"))->value());
    positions.fieldByName(QStringLiteral("Dpst"))->clear();
    positions.fieldByName(QStringLiteral("Pay"))->setValue(QVariant::fromValue(Money()));
    ui->pcMain->setCurrentWidget(ui->tsAgr);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Nothing typed is lost on closing: the pending edits are saved as by print. A save the
    // database refused has been reported and undone by its dataset, and a value that could not
    // be written has been reported by its control: the window then stays, so the user sees
    // what became of the edits.
    auto refusedSoFar = [] {
        int refused = 0;
        for (Dataset* ds : DM->datasets())
            if (const auto* guarded = dynamic_cast<const THZQuery*>(ds))
                refused += guarded->refusedWrites();
        return refused;
    };
    bool saved = false;
    runHandler([&] {
        // What the agreement's edits hold is written first: it decides whether a new agreement
        // was changed at all.
        if (DBEdit* edit = unwrittenAgrEdit()) {
            returnToAgrPage(edit);
            return;
        }
        dropUntouchedAgreement();
        const int refusedBefore = refusedSoFar();
        for (Dataset* ds : DM->datasets())
            TDM::PostIfEditing(ds);
        saved = refusedSoFar() == refusedBefore;
    });
    if (saved) {
        saveLayout();
        event->accept();
    } else {
        event->ignore();
    }
}

void TfrmMain::btCancelAddObjToAgrClick()
{
    // The page change runs tsObjLstHide, which posts a tool row in edit and switches the picking
    // mode off.
    ui->pcMain->setCurrentWidget(ui->tsAgr);
}

// ---------------------------------------------------------------------------------------------
// Files: the lists' export, the tools' import and labels

void TfrmMain::exportList(DBGrid* grid)
{
    for (Dataset* ds : DM->datasets())
        TDM::PostIfEditing(ds);
    const QString fileName = askSaveFileName(QString(), exportFileFilter(), QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    {
        BusyScope busy;
        ExportGrid(grid, fileName);
    }
    statusBar()->showMessage(QStringLiteral("Список выгружен: ") + QDir::toNativeSeparators(fileName));
}

void TfrmMain::tbExportRntAgrClick()
{
    exportList(ui->dbgRntAgrLst);
}

void TfrmMain::tbExportObjClick()
{
    exportList(ui->dbgObjLst);
}

void TfrmMain::tbImportObjClick()
{
    for (Dataset* ds : DM->datasets())
        TDM::PostIfEditing(ds);
    const int imported = TfrmImport::RunImport(*DM, ImportKind::Tools, this);
    if (imported > 0)
        statusBar()->showMessage(QStringLiteral("Импортировано инструментов: %1").arg(imported));
}

void TfrmMain::tbLabelsObjClick()
{
    Dataset& tools = DM->qrRntObj;
    TDM::PostIfEditing(&tools);
    const QList<int> rows = ui->dbgObjLst->selectedRows();
    if (rows.isEmpty())
        return;
    std::vector<ToolLabels::Label> labels;
    auto text = [&tools](int row, const char* name) {
        return tools.displayTextAt(row, *tools.fieldByName(QLatin1String(name)));
    };
    for (int row : rows)
        labels.push_back({text(row, "luTp"), text(row, "luBrnd"), text(row, "Mdl"), text(row, "SN")});
    const QString fileName =
        askSaveFileName(QStringLiteral("Этикетки"), QStringLiteral("PDF|*.pdf"), QStringLiteral("pdf"));
    if (fileName.isEmpty())
        return;
    ToolLabels::Result result;
    {
        BusyScope busy;
        result = ToolLabels::writePdf(labels, fileName);
    }
    statusBar()->showMessage(QStringLiteral("Этикетки сохранены: %1 (этикеток: %2)")
                                 .arg(QDir::toNativeSeparators(fileName))
                                 .arg(labels.size()));
    if (!result.withoutBarcode.isEmpty())
        showMessage(MessageType::Warning, QStringLiteral("Этикетки без штрихкода:\n") +
                                              result.withoutBarcode.join(QLatin1Char('\n')));
    if (!RDM->openDocument(fileName))
        showMessage(MessageType::Error,
                    QStringLiteral("Не удалось открыть файл этикеток.\n\rФайл сохранён: ") +
                        QDir::toNativeSeparators(fileName));
}

// ---------------------------------------------------------------------------------------------
// The desk's day: what is out, what is late

void TfrmMain::setUpDesk()
{
    // Late agreements stand out in the list; the line under it counts them.
    ui->dbgRntAgrLst->onRowStyle = [this](int row) { return agreementRowStyle(row); };
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(0);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { updateStatus(); });
    // Every change of the agreements: saved, deleted, re-read or filtered rows.
    m_agreementsWatch = std::make_unique<DatasetWatch>([this] { m_statusTimer->start(); }, false);
    m_agreementsWatch->setDataSource(&DM->dsRntAgrLst);
    // Another desk changed the database (on a server): the states of the tools are counted anew.
    DM->afterReread = [this] {
        setMoment(currentDateTime());
        if (m_deskFinder)
            m_deskFinder->dataChangedElsewhere();
    };
    // "Только свободные" follows every saved or deleted agreement and position, once the action
    // that saved it is over.
    m_freeToolsTimer = new QTimer(this);
    m_freeToolsTimer->setSingleShot(true);
    m_freeToolsTimer->setInterval(0);
    connect(m_freeToolsTimer, &QTimer::timeout, this, [this] {
        if (m_freeFilterGeneration != DM->availability().generation())
            runHandler([this] { chooseFreeTools(); });
    });
    DM->availability().afterHoldingsChanged = [this] { m_freeToolsTimer->start(); };
    m_minuteTimer = new QTimer(this);
    m_minuteTimer->setInterval(60 * 1000);
    connect(m_minuteTimer, &QTimer::timeout, this, [this] { setMoment(currentDateTime()); });
    m_minuteTimer->start();

    // The filters start off; written-off tools are hidden ("Показать списанные").
    ui->tbOnlyOpenAgr->setChecked(DM->qrRntAgrLst.isFiltered());
    ui->tbOnlyFreeObj->setChecked(DM->qrRntObj.isFiltered());
    DM->deskDay().setOnlyNotReturned(ui->tbOnlyOpenAgr->isChecked());
    DM->deskDay().setOnlyFree(ui->tbOnlyFreeObj->isChecked());
    DM->deskDay().setShowWrittenOff(false);
    if (DM->qrRntObj.isActive())
        DM->qrRntObj.refilter(DM->deskDay().toolsFiltered());

    // Enter opens the agreement of the list.
    ui->dbgRntAgrLst->installEventFilter(this);
    // Picking a tool for the agreement goes round the grid and the panel's buttons.
    ui->btCancelAddObjToAgr->installEventFilter(this);

    setMoment(currentDateTime());
}

void TfrmMain::layOutAgrPage()
{
    // Every control of the agreement's header keeps room for its whole text: the date pickers
    // for "dd.MM.yyyy HH:mm" with their two buttons, the client for a long description.
    const QFontMetrics metrics(ui->deAgrDt->font());
    const int dateWidth =
        std::max(172, metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 2 * 22 + 24);
    for (QWidget* date :
         std::initializer_list<QWidget*>{ui->deAgrDt, ui->deAgrIss, ui->deAgrRtn, ui->deAgrRtnFact})
        date->setMinimumWidth(dateWidth);
    ui->edAgrDpst->setMinimumWidth(dateWidth);
    ui->edAgrN->setMinimumWidth(std::max(90, metrics.horizontalAdvance(QStringLiteral("0000000000")) + 12));
    ui->lcbAgrClnt->setMinimumSize(400, ui->edAgrN->sizeHint().height());
    ui->lcbAgrClnt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QLabel* label :
         {ui->lbAgrDt, ui->lbAgrN, ui->lbAgrIss, ui->lbAgrRtn, ui->lbAgrRtnFact, ui->lbAgrDpst})
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ui->pnlAgrTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The smallest window shows every control of every page whole; on the first run the window
    // is also wide enough for every column of the agreements list and of the tools, as far as
    // the screen allows.
    setMinimumSize(minimumSizeHint());
    auto wholeWidth = [](DBGrid* grid, QWidget* page) {
        int width = grid->verticalHeader()->width() + grid->verticalScrollBar()->sizeHint().width() +
                    2 * grid->frameWidth() + 2 * page->layout()->contentsMargins().left() + 8;
        for (int c = 0; c < grid->columnCount(); ++c)
            width += grid->horizontalHeader()->sectionSize(c);
        return width;
    };
    int wide = std::max(
        {width(), wholeWidth(ui->dbgRntAgrLst, ui->tsAgrLst), wholeWidth(ui->dbgObjLst, ui->tsObjLst)});
    if (const QScreen* shown = screen())
        wide = std::min(wide, shown->availableGeometry().width());
    resize(std::max(wide, minimumWidth()), height());
}

DBGrid::RowStyle TfrmMain::agreementRowStyle(int row)
{
    DBGrid::RowStyle style;
    switch (DM->deskDay().markAt(row)) {
    case DeskDay::AgreementMark::Overdue:
        style.foreground = OverdueColor;
        break;
    case DeskDay::AgreementMark::DueToday:
        style.bold = true;
        break;
    case DeskDay::AgreementMark::None:
    case DeskDay::AgreementMark::Out:
        break;
    }
    return style;
}

QString TfrmMain::statusText()
{
    return DeskDay::statusText(DM->deskDay().counts()) +
           (m_returnDesk ? m_returnDesk->debtText() : QString());
}

void TfrmMain::updateStatus()
{
    ui->lbRntAgrLstStatus->setText(statusText());
}

QDateTime TfrmMain::moment() const
{
    return DM->deskDay().moment();
}

void TfrmMain::setMoment(const QDateTime& moment)
{
    DM->deskDay().setMoment(moment);
    updateStatus();
    if (m_returnDesk)
        m_returnDesk->updateBalanceLine();
    ui->dbgRntAgrLst->viewport()->update();
    ui->dbgObjLst->viewport()->update();
}

void TfrmMain::tbOnlyOpenAgrClick()
{
    Dataset& agreements = DM->qrRntAgrLst;
    const bool before = DM->deskDay().onlyNotReturned();
    try {
        DM->deskDay().setOnlyNotReturned(ui->tbOnlyOpenAgr->isChecked());
        agreements.refilter(DM->deskDay().agreementsFiltered());
    } catch (...) {
        DM->deskDay().setOnlyNotReturned(before);
        ui->tbOnlyOpenAgr->setChecked(before);
        throw;
    }
}

void TfrmMain::tbOnlyFreeObjClick()
{
    Dataset& tools = DM->qrRntObj;
    const bool before = DM->deskDay().onlyFree();
    try {
        if (ui->tbOnlyFreeObj->isChecked())
            setMoment(currentDateTime());
        DM->deskDay().setOnlyFree(ui->tbOnlyFreeObj->isChecked());
        tools.refilter(DM->deskDay().toolsFiltered());
        m_freeFilterGeneration = DM->availability().generation();
    } catch (...) {
        DM->deskDay().setOnlyFree(before);
        ui->tbOnlyFreeObj->setChecked(before);
        throw;
    }
}

void TfrmMain::btHistClick()
{
    // The tools page: the current tool; elsewhere the current agreement with its positions.
    if (ui->pcMain->currentWidget() == ui->tsObjLst)
        TfrmHistory::showRow(this, DM->qrRntObj);
    else
        TfrmHistory::showAgreement(this, DM->qrRntAgrLst);
}

void TfrmMain::refreshLists()
{
    for (Dataset* ds : DM->datasets())
        TDM::PostIfEditing(ds);
    // Another program may have changed any agreement, tool or client.
    DM->availability().forget();
    DM->toolLife().forget();
    DM->agreementSearch().forget();
    setMoment(currentDateTime());
    for (Dataset* ds : DM->datasets())
        if (ds->isActive() && !ds->masterSource())
            ds->refresh();
    if (DM->qrAgrObj.isActive())
        DM->qrAgrObj.refresh();
    // Every agreement's money, as another program may have changed it.
    DM->readMoney();
    for (Dataset* ds : {static_cast<Dataset*>(&DM->qrAgrPay), static_cast<Dataset*>(&DM->qrAgrChrg)})
        if (ds->isActive())
            ds->refresh();
    updateStatus();
    m_freeFilterGeneration = DM->availability().generation();
}

bool TfrmMain::toolMayBeAdded(const QVariant& agrKey, const QVariant& toolKey)
{
    setMoment(currentDateTime());
    auto text = [](const char* name) { return DM->qrRntObj.fieldByName(QLatin1String(name))->asString(); };
    const QString toolText =
        AgreementTexts::positionDescription(text("luTp"), text("luBrnd"), text("Mdl"), text("SN"));
    // A written-off tool is refused; one out or in repair during the agreement's period is asked about.
    const QString refusal = DM->deskDay().writtenOffRefusal(toolKey.toLongLong(), toolText);
    if (!refusal.isEmpty()) {
        showMessage(MessageType::Warning, refusal);
        return false;
    }
    auto confirmed = [](const QString& question) {
        return question.isEmpty() || showMessage(MessageType::Confirmation, question,
                                                 MessageButtons::YesNoDefaultNo) == Answer::Yes;
    };
    return confirmed(DM->deskDay().toolOutQuestion(agrKey, toolKey.toLongLong(), toolText)) &&
           confirmed(DM->deskDay().toolRepairQuestion(toolKey.toLongLong(), toolText));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the agreements list opens the agreement, as a double-click does.
    if (watched == ui->dbgRntAgrLst && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            const Dataset* ds = gridDataset(ui->dbgRntAgrLst);
            if (ds && ds->isActive() && !ds->isEmpty())
                runHandler([this] { dbgRntAgrLstDblClick(); });
            return true;
        }
    }
    // Tab on the panel's "Отмена" goes back to the tools grid (Ctrl+Tab leaves the grid for
    // "Добавить в договор").
    if (watched == ui->btCancelAddObjToAgr && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            ui->dbgObjLst->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The window's layout between runs

void TfrmMain::saveLayout()
{
    WindowLayout layout(QStringLiteral("MainWindow"));
    layout.setGeometry(saveGeometry());
    for (DBGrid* grid : {ui->dbgRntAgrLst, ui->dbgAgrObj, ui->dbgObjLst})
        for (int c = 0; c < grid->columnCount(); ++c)
            layout.setColumnWidth(grid->objectName(), grid->column(c).fieldName,
                                  grid->horizontalHeader()->sectionSize(c));
    layout.save();
}

void TfrmMain::restoreLayout()
{
    // The sizes the window and its columns were left with; the first run keeps the defaults.
    const WindowLayout layout(QStringLiteral("MainWindow"));
    const QByteArray geometry = layout.geometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    for (DBGrid* grid : {ui->dbgRntAgrLst, ui->dbgAgrObj, ui->dbgObjLst})
        for (int c = 0; c < grid->columnCount(); ++c)
            if (const auto width = layout.columnWidth(grid->objectName(), grid->column(c).fieldName))
                grid->horizontalHeader()->resizeSection(c, *width);
}

} // namespace arenda
