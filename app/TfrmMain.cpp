#include "TfrmMain.h"

#include "DBDateTimeEdit.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "DateTimeText.h"
#include "Dialogs.h"
#include "TDM.h"
#include "TRDM.h"
#include "TfrmAbout.h"
#include "TfrmHdBk.h"
#include "pelmodblookupedit.h"
#include "rstr.h"
#include "ui_TfrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace arenda {

TfrmMain* frmMain = nullptr;

namespace {

QIcon image(int index)
{
    return DM && index < DM->ImgLst.size() ? QIcon(DM->ImgLst[index]) : QIcon();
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

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/arenda.xpm")));
    resize(938, 551 + ui->tblMain->sizeHint().height());
    buildToolbars();
    setUpGrids();
    m_activePage = ui->pcMain->currentWidget();
    connect(ui->pcMain, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    FormCreate();
    showReadOnly();
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::buildToolbars()
{
    QToolBar* bar = ui->tblMain;
    bar->setFixedHeight(26);
    btHB = toolButton(bar, QStringLiteral("btHB"), 0, QString());
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));
    btPrn = toolButton(bar, QStringLiteral("btPrn"), 5, QString());
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton2"));
    btAbt = toolButton(bar, QStringLiteral("btAbt"), 8, QString());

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
    DBGrid* list = ui->dbgRntAgrLst;
    list->setOptions(O::Titles | O::Indicator | O::ColumnResize | O::ColumnMove | O::ColLines | O::RowLines |
                     O::Tabs | O::RowSelect | O::AlwaysShowSelection | O::ConfirmDelete | O::CancelOnExit |
                     O::ThumbTracking);
    list->setReadOnly(true);
    list->setDataSource(&DM->dsRntAgrLst);
    list->addColumn(QStringLiteral("Dt"), QStringLiteral("Дата"), 115);
    list->addColumn(QStringLiteral("N"), QStringLiteral("Номер"), 70);
    list->addColumn(QStringLiteral("luClnt"), QStringLiteral("Клиент"), 350);
    list->addColumn(QStringLiteral("IssDt"), QStringLiteral("Выдан"), 115);
    list->addColumn(QStringLiteral("RtnDt"), QStringLiteral("Возврат"), 115);
    list->addColumn(QStringLiteral("FactRtnDt"), QStringLiteral("Возвращен"), 115);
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

    // The agreement page's controls: their fields now, their data source while the page is bound.
    ui->deAgrDt->setDataField(QStringLiteral("Dt"));
    ui->edAgrN->setDataField(QStringLiteral("N"));
    ui->edAgrN->setMaxLength(255);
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
            TDM::PostIfEditing(gridDataset(ui->dbgRntAgrLst));
            DisconnectAgrControls();
        }
    } catch (...) {
        returnToAgrPage();
        throw;
    }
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

void TfrmMain::returnToAgrPage(DBEdit* focus)
{
    if (ui->pcMain->currentWidget() != ui->tsAgr)
        ui->pcMain->setCurrentWidget(ui->tsAgr);
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        focus->selectAll();
    }
}

void TfrmMain::tsObjLstShow()
{
    ui->pnlAddObjToAgr->setVisible(AddToAgrMode);
}

void TfrmMain::tsObjLstHide()
{
    TDM::PostIfEditing(gridDataset(ui->dbgObjLst));
    AddToAgrMode = false;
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
    Dataset& agr = DM->qrRntAgrLst;
    agr.insert();
    agr.fieldByName(QStringLiteral("Dt"))->setValue(currentDateTime());
    agr.fieldByName(QStringLiteral("IssDt"))->setValue(currentDateTime());
    agr.fieldByName(QStringLiteral("Dpst"))->setValue(QVariant::fromValue(Money()));
    agr.fieldByName(QStringLiteral("N"))->clear();
    ui->pcMain->setCurrentWidget(ui->tsAgr);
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
        const int refusedBefore = refusedSoFar();
        for (Dataset* ds : DM->datasets())
            TDM::PostIfEditing(ds);
        saved = refusedSoFar() == refusedBefore;
    });
    if (saved)
        event->accept();
    else
        event->ignore();
}

void TfrmMain::btCancelAddObjToAgrClick()
{
    ui->pcMain->setCurrentWidget(ui->tsAgr);
}

} // namespace arenda
