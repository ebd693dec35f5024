#include "app/TfrmMain.h"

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
#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/ProgramLocale.h"
#include "refbook/TfrmHdBk.h"
#include "report/AgreementTexts.h"
#include "report/TRDM.h"
#include "ui_TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace arenda {

TfrmMain* frmMain = nullptr;

namespace {

QIcon image(int index)
{
    return DM && index >= 0 && index < DM->ImgLst.size() ? QIcon(DM->ImgLst[index]) : QIcon();
}

QToolButton* toolButton(QToolBar* bar, const QString& name, int imageIndex, const QString& hint)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setIcon(image(imageIndex));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    bar->addWidget(button);
    return button;
}

QToolButton* filterButton(QToolBar* bar, const QString& name, const QString& text)
{
    bar->addSeparator();
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(text);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// The colour of an overdue agreement.
const QColor OverdueColor(0x8b, 0x00, 0x00);

} // namespace

// Hears every change of the agreements: saved, deleted, re-read or filtered rows.
class TfrmMain::AgreementsWatch : public DataLink
{
public:
    std::function<void()> changed;

private:
    void activeChanged() override { changed(); }
    void dataSetChanged() override { changed(); }
    void editingChanged() override { changed(); }
};

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/arenda.xpm")));
    resize(938, 551 + ui->tblMain->sizeHint().height());
    buildToolbars();
    setUpGrids();
    layOutAgrPage();
    m_activePage = ui->pcMain->currentWidget();
    connect(ui->pcMain, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    FormCreate();
    setUpDesk();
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

void TfrmMain::buildToolbars()
{
    QToolBar* bar = ui->tblMain;
    bar->setFixedHeight(26);
    btHB = toolButton(bar, QStringLiteral("btHB"), 0, QStringLiteral("Справочники"));
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));
    btPrn = toolButton(bar, QStringLiteral("btPrn"), 5, QStringLiteral("Печать договора"));
    btRefresh = toolButton(bar, QStringLiteral("btRefresh"), -1, QStringLiteral("Обновить (F5)"));
    btRefresh->setIcon(QIcon(QStringLiteral(":/icons/refresh.xpm")));
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));
    btAbt = toolButton(bar, QStringLiteral("btAbt"), 8, QStringLiteral("О программе"));

    pmHB = new QMenu(this);
    pmHB->setObjectName(QStringLiteral("pmHB"));
    miClnt = pmHB->addAction(image(4), QStringLiteral("Клиенты"));
    miClnt->setObjectName(QStringLiteral("miClnt"));
    pmHB->addSeparator()->setObjectName(QStringLiteral("N1"));
    miBrnd = pmHB->addAction(image(4), QStringLiteral("Производитель"));
    miBrnd->setObjectName(QStringLiteral("miBrnd"));
    miTp = pmHB->addAction(image(4), QStringLiteral("Тип"));
    miTp->setObjectName(QStringLiteral("miTp"));

    for (QToolBar* pageBar : {ui->tlbRntAgrLst, ui->tlbAgrObj, ui->tblObjLst}) {
        pageBar->setFixedHeight(26);
        pageBar->setIconSize(QSize(16, 16));
        pageBar->setMovable(false);
    }
    tbAddRntAgr =
        toolButton(ui->tlbRntAgrLst, QStringLiteral("tbAddRntAgr"), 6, QStringLiteral("Добавить договор..."));
    ui->tlbRntAgrLst->addSeparator()->setObjectName(QStringLiteral("tbSpr2"));
    tbDelRntAgr =
        toolButton(ui->tlbRntAgrLst, QStringLiteral("tbDelRntAgr"), 7, QStringLiteral("Удалить договор..."));
    tbAddAgrObj = toolButton(ui->tlbAgrObj, QStringLiteral("tbAddAgrObj"), 6,
                             QStringLiteral("Добавить позицию в договор..."));
    ui->tlbAgrObj->addSeparator()->setObjectName(QStringLiteral("tbSpr3"));
    tbDelAgrObj = toolButton(ui->tlbAgrObj, QStringLiteral("tbDelAgrObj"), 7,
                             QStringLiteral("Удалить позицию из договора..."));
    tbAddObj =
        toolButton(ui->tblObjLst, QStringLiteral("tbAddObj"), 6, QStringLiteral("Добавить позицию..."));
    ui->tblObjLst->addSeparator()->setObjectName(QStringLiteral("tbSpr01"));
    tbDelObj = toolButton(ui->tblObjLst, QStringLiteral("tbDelObj"), 7, QStringLiteral("Удалить позицию..."));
    tbOnlyOpenAgr = filterButton(ui->tlbRntAgrLst, QStringLiteral("tbOnlyOpenAgr"),
                                 QStringLiteral("Только невозвращённые"));
    tbOnlyFreeObj =
        filterButton(ui->tblObjLst, QStringLiteral("tbOnlyFreeObj"), QStringLiteral("Только свободные"));

    ui->pcMain->setIconSize(QSize(16, 16));
    ui->pcMain->setTabIcon(0, image(1));
    ui->pcMain->setTabIcon(1, image(2));
    ui->pcMain->setTabIcon(2, image(3));
    ui->btClntFromHB->setIcon(image(4));

    auto on = [this](QToolButton* button, void (TfrmMain::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    on(btHB, &TfrmMain::btHBClick);
    on(btPrn, &TfrmMain::btPrnClick);
    on(btAbt, &TfrmMain::btAbtClick);
    on(tbAddRntAgr, &TfrmMain::tbAddRntAgrClick);
    on(tbDelRntAgr, &TfrmMain::tbDelRntAgrClick);
    on(tbAddAgrObj, &TfrmMain::tbAddAgrObjClick);
    on(tbDelAgrObj, &TfrmMain::tbDelAgrObjClick);
    on(tbAddObj, &TfrmMain::tbAddObjClick);
    on(tbDelObj, &TfrmMain::tbDelObjClick);
    on(tbOnlyOpenAgr, &TfrmMain::tbOnlyOpenAgrClick);
    on(tbOnlyFreeObj, &TfrmMain::tbOnlyFreeObjClick);
    on(ui->btClntFromHB, &TfrmMain::btClntFromHBClick);
    auto onButton = [this](QAbstractButton* button, void (TfrmMain::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    onButton(ui->btAgrOK, &TfrmMain::btAgrOKClick);
    onButton(ui->btAgrCancel, &TfrmMain::btAgrCancelClick);
    onButton(ui->btAddObjToAgr, &TfrmMain::btAddObjToAgrClick);
    onButton(ui->btCancelAddObjToAgr, &TfrmMain::btCancelAddObjToAgrClick);
    connect(miClnt, &QAction::triggered, this, [this] { runHandler([this] { miClntClick(); }); });
    connect(miBrnd, &QAction::triggered, this, [this] { runHandler([this] { miBrndClick(); }); });
    connect(miTp, &QAction::triggered, this, [this] { runHandler([this] { miTpClick(); }); });
}

void TfrmMain::setUpGrids()
{
    using O = DBGrid::Option;
    // The list inserts nothing itself: the new agreement it shows is the agreement page's, and
    // stays while the user works there however the focus leaves the list (the page rules drop
    // it when it is left untouched), so the list does not cancel it on exit.
    DBGrid* list = ui->dbgRntAgrLst;
    list->setOptions(O::Titles | O::Indicator | O::ColumnResize | O::ColumnMove | O::ColLines | O::RowLines |
                     O::Tabs | O::RowSelect | O::AlwaysShowSelection | O::ConfirmDelete | O::ThumbTracking);
    list->setReadOnly(true);
    list->setDataSource(&DM->dsRntAgrLst);
    // The date columns show a whole date and time ("28.12.2026 20:58:58") in the grid's font,
    // bold too (an agreement due today).
    QFont bold = list->font();
    bold.setBold(true);
    const int dateWidth =
        std::max(115, QFontMetrics(bold).horizontalAdvance(formatDateTime(
                          QDateTime(QDate(2026, 12, 28), QTime(20, 58, 58)), programLocale())) +
                          2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 10);
    list->addColumn(QStringLiteral("Dt"), QStringLiteral("Дата"), dateWidth);
    list->addColumn(QStringLiteral("N"), QStringLiteral("Номер"), 70);
    list->addColumn(QStringLiteral("luClnt"), QStringLiteral("Клиент"), 350);
    list->addColumn(QStringLiteral("IssDt"), QStringLiteral("Выдан"), dateWidth);
    list->addColumn(QStringLiteral("RtnDt"), QStringLiteral("Возврат"), dateWidth);
    list->addColumn(QStringLiteral("FactRtnDt"), QStringLiteral("Возвращен"), dateWidth);
    connect(list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { runHandler([this] { dbgRntAgrLstDblClick(); }); });

    DBGrid* positions = ui->dbgAgrObj;
    positions->setOptions(DBGrid::defaultOptions());
    positions->setDataSource(&DM->dsArgObj);
    positions->addColumn(QStringLiteral("clcObjInf"), QStringLiteral("Инструмент"), 500);
    positions->addColumn(QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)"), 110);
    positions->addColumn(QStringLiteral("Pay"), QStringLiteral("Оплачено"), 70);
    positions->addColumn(QStringLiteral("Prc"), QStringLiteral("Рын. стоимость"), 100);
    positions->setColumnReadOnly(0, true);

    DBGrid* tools = ui->dbgObjLst;
    tools->setOptions(O::Editing | O::Titles | O::Indicator | O::ColumnResize | O::ColumnMove | O::ColLines |
                      O::RowLines | O::Tabs | O::AlwaysShowSelection | O::ConfirmDelete | O::CancelOnExit |
                      O::ThumbTracking);
    tools->setDataSource(&DM->dsRntObj);
    tools->addColumn(QStringLiteral("luTp"), QStringLiteral("Тип"), 150);
    tools->addColumn(QStringLiteral("luBrnd"), QStringLiteral("Производитель"), 150);
    tools->addColumn(QStringLiteral("Mdl"), QStringLiteral("Модель"), 150);
    tools->addColumn(QStringLiteral("SN"), QStringLiteral("Сер.№"), 150);
    tools->addColumn(QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)"), 110);
    tools->addColumn(QStringLiteral("Dpst"), QStringLiteral("Залог"), 70);
    tools->addColumn(QStringLiteral("Prc"), QStringLiteral("Рын. стоимость"), 100);
    // The state with its date and time: "просрочен с 28.12.2026 20:58".
    const int stateWidth = std::max(
        140, tools->fontMetrics().horizontalAdvance(ToolAvailability::stateText(
                 {ToolAvailability::State::Overdue, QDateTime(QDate(2026, 12, 28), QTime(20, 58))})) +
                 2 * tools->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tools) + 10);
    tools->setColumnReadOnly(
        tools->addColumn(QStringLiteral("clcState"), QStringLiteral("Состояние"), stateWidth), true);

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
    for (QWidget* control :
         std::initializer_list<QWidget*>{tbAddRntAgr, tbDelRntAgr, tbAddAgrObj, tbDelAgrObj, tbAddObj,
                                         tbDelObj, ui->btClntFromHB, ui->lcbAgrClnt})
        control->setEnabled(false);
}

Dataset* TfrmMain::gridDataset(QWidget* grid) const
{
    auto* g = qobject_cast<DBGrid*>(grid);
    return g ? g->dataset() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation, binding and the page rules

void TfrmMain::FormCreate()
{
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
}

void TfrmMain::pageChanged(int index)
{
    // The page that becomes active is shown first, then the page that was active is hidden;
    // both after the page control already shows the new page.
    QWidget* shown = ui->pcMain->widget(index);
    QWidget* hidden = m_activePage;
    m_activePage = shown;
    if (shown == hidden)
        return;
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
    if (!tools.isActive() || !tools.isFiltered() || tools.state() != Dataset::State::Browse)
        return;
    setMoment(currentDateTime());
    tools.setFiltered(false);
    tools.setFiltered(true);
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
    ui->pcMain->setCurrentWidget(ui->tsAgr);
}

// ---------------------------------------------------------------------------------------------
// The desk's day: what is out, what is late

void TfrmMain::setUpDesk()
{
    // Late agreements stand out in the list; the line under it counts them.
    ui->dbgRntAgrLst->onRowStyle = [this](int row) { return agreementRowStyle(row); };
    m_agreementsWatch = std::make_unique<AgreementsWatch>();
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(0);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { updateStatus(); });
    m_agreementsWatch->changed = [this] { m_statusTimer->start(); };
    m_agreementsWatch->setDataSource(&DM->dsRntAgrLst);
    // Another desk changed the database (on a server): the states of the tools are counted anew.
    DM->afterReread = [this] { setMoment(currentDateTime()); };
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

    tbOnlyOpenAgr->setChecked(DM->qrRntAgrLst.isFiltered());
    tbOnlyFreeObj->setChecked(DM->qrRntObj.isFiltered());

    // Keys: Enter opens the agreement of the list; Ctrl+N, Ctrl+P and F5.
    ui->dbgRntAgrLst->installEventFilter(this);
    // Picking a tool for the agreement goes round the grid and the panel's buttons.
    ui->btCancelAddObjToAgr->installEventFilter(this);
    auto press = [this](const QKeySequence& keys, QAbstractButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [button] {
            if (button->isEnabled()) // on every page; not while the database is read-only
                button->click();
        });
    };
    press(QKeySequence(Qt::CTRL | Qt::Key_N), tbAddRntAgr);
    press(QKeySequence(Qt::CTRL | Qt::Key_P), btPrn);
    auto* reread = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reread, &QShortcut::activated, this, [this] { runHandler([this] { refreshLists(); }); });
    connect(btRefresh, &QToolButton::clicked, this, [this] { runHandler([this] { refreshLists(); }); });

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
    return DeskDay::statusText(DM->deskDay().counts());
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
    ui->dbgRntAgrLst->viewport()->update();
    ui->dbgObjLst->viewport()->update();
}

void TfrmMain::tbOnlyOpenAgrClick()
{
    Dataset& agreements = DM->qrRntAgrLst;
    try {
        agreements.setFiltered(tbOnlyOpenAgr->isChecked());
    } catch (...) {
        tbOnlyOpenAgr->setChecked(agreements.isFiltered());
        throw;
    }
}

void TfrmMain::tbOnlyFreeObjClick()
{
    Dataset& tools = DM->qrRntObj;
    try {
        if (tbOnlyFreeObj->isChecked())
            setMoment(currentDateTime());
        tools.setFiltered(tbOnlyFreeObj->isChecked());
        m_freeFilterGeneration = DM->availability().generation();
    } catch (...) {
        tbOnlyFreeObj->setChecked(tools.isFiltered());
        throw;
    }
}

void TfrmMain::refreshLists()
{
    for (Dataset* ds : DM->datasets())
        TDM::PostIfEditing(ds);
    // Another program may have changed any agreement.
    DM->availability().forget();
    setMoment(currentDateTime());
    for (Dataset* ds : DM->datasets())
        if (ds->isActive() && !ds->masterSource())
            ds->refresh();
    if (DM->qrAgrObj.isActive())
        DM->qrAgrObj.refresh();
    m_freeFilterGeneration = DM->availability().generation();
}

bool TfrmMain::toolMayBeAdded(const QVariant& agrKey, const QVariant& toolKey)
{
    setMoment(currentDateTime());
    auto text = [](const char* name) { return DM->qrRntObj.fieldByName(QLatin1String(name))->asString(); };
    const QString question = DM->deskDay().toolOutQuestion(
        agrKey, toolKey.toLongLong(),
        AgreementTexts::positionDescription(text("luTp"), text("luBrnd"), text("Mdl"), text("SN")));
    return question.isEmpty() ||
           showMessage(MessageType::Confirmation, question, MessageButtons::YesNoDefaultNo) == Answer::Yes;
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
