#include "app/DeskFinder.h"

#include "app/TfrmClientCard.h"
#include "app/TfrmMain.h"
#include "app/TfrmToolCard.h"
#include "base/Dialogs.h"
#include "controls/ScanEdit.h"
#include "data/TDM.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "ui_TfrmMain.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace arenda {

namespace {

// The tool with the serial number (compared without case and outer blanks): one in the
// inventory before one written off; 0 when none has it.
qint64 toolBySerialNumber(const QString& serialNumber)
{
    const std::unique_ptr<SqlStatement> query = DM->DB.prepare(
        QStringLiteral("SELECT RntObjID FROM RntObj WHERE upper(trim(SN)) = :sn ORDER BY RntObjID"));
    query->bind(QStringLiteral("sn"), serialNumber.trimmed().toUpper());
    qint64 first = 0;
    while (query->next()) {
        const qint64 tool = query->int64(0);
        if (!DM->toolLife().isWrittenOff(tool))
            return tool;
        if (first == 0)
            first = tool;
    }
    return first;
}

} // namespace

DeskFinder::DeskFinder(TfrmMain& window, Ui::TfrmMain& form) : QObject(&window), m_window(window), ui(form)
{
    setUpControls();
    setUpCommands();
    QTimer::singleShot(1000, this, [this] { readSearchTextsAside(); });
}

DeskFinder::~DeskFinder()
{
    if (m_textsReader) {
        m_textsReader->wait();
        delete m_textsReader;
    }
}

void DeskFinder::readSearchTextsAside()
{
    AgreementSearch& search = DM->agreementSearch();
    if (m_textsReader || search.isRead())
        return;
    const quint64 reading = search.beginReadingAside();
    auto texts = std::make_shared<std::shared_ptr<AgreementSearch::Texts>>();
    DatabaseConnection* database = &DM->DB;
    m_textsReader = QThread::create([database, texts] {
        // Nothing is lost when this fails: the first search reads the texts itself.
        try {
            if (const std::unique_ptr<SqlConnection> reader = database->openAnother())
                *texts = AgreementSearch::readTexts(*reader);
        } catch (const DatabaseError&) {
        }
    });
    connect(
        m_textsReader, &QThread::finished, this,
        [this, reading, texts] {
            if (!m_textsReader)
                return;
            m_textsReader->wait();
            delete m_textsReader;
            m_textsReader = nullptr;
            DM->agreementSearch().adopt(reading, std::move(*texts));
        },
        Qt::QueuedConnection);
    m_textsReader->start(QThread::LowPriority);
}

void DeskFinder::waitForSearchTexts()
{
    while (m_textsReader) {
        m_textsReader->wait();
        QCoreApplication::sendPostedEvents(this);
    }
}

void DeskFinder::setUpControls()
{
    // The search box at the right of the list's toolbar, with the count of what it found.
    auto* searchLabel = new QLabel(QStringLiteral(" Поиск: "), ui.tlbRntAgrLst);
    m_findAgr = new ScanEdit(ui.tlbRntAgrLst);
    m_findAgr->setObjectName(QStringLiteral("edFindAgr"));
    m_findAgr->setPlaceholderText(QStringLiteral("номер, клиент, паспорт, телефон, серийный номер"));
    m_findAgr->setToolTip(QStringLiteral("Поиск договоров (Ctrl+F): по номеру, любой части имени, паспорта "
                                         "или телефона клиента, по серийному номеру инструмента. "
                                         "Esc — очистить"));
    m_findAgr->setPauseMs(300);
    m_findAgr->setMinimumWidth(m_findAgr->fontMetrics().horizontalAdvance(m_findAgr->placeholderText()) + 40);
    searchLabel->setBuddy(m_findAgr);
    m_foundAgr = new QLabel(ui.tlbRntAgrLst);
    m_foundAgr->setObjectName(QStringLiteral("lbFoundAgr"));
    m_foundAgr->setMargin(4);
    ui.tlbRntAgrLst->addSeparator();
    ui.tlbRntAgrLst->addWidget(searchLabel);
    ui.tlbRntAgrLst->addWidget(m_findAgr);
    ui.tlbRntAgrLst->addWidget(m_foundAgr);
    ui.tlbRntAgrLst->setMaximumHeight(QWIDGETSIZE_MAX);

    // The tool's life after its card: one button, whose menu holds the three commands.
    auto* life = new QToolButton(ui.tblObjLst);
    life->setObjectName(QStringLiteral("btObjLife"));
    life->setText(QStringLiteral("Ремонт, списание"));
    life->setToolTip(QStringLiteral("Отправить в ремонт, вернуть из ремонта, списать инструмент"));
    life->setPopupMode(QToolButton::InstantPopup);
    life->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* lifeMenu = new QMenu(life);
    lifeMenu->addActions({ui.tbObjRepair, ui.tbObjFromRepair, ui.tbObjWrOff});
    life->setMenu(lifeMenu);
    ui.tblObjLst->insertWidget(ui.tbImportObj, life);
    ui.tblObjLst->insertSeparator(ui.tbImportObj);

    // The serial number field at the right of the tools' toolbar.
    auto* serialLabel = new QLabel(QStringLiteral(" Серийный номер: "), ui.tblObjLst);
    m_findObj = new ScanEdit(ui.tblObjLst);
    m_findObj->setObjectName(QStringLiteral("edFindObj"));
    m_findObj->setPlaceholderText(QStringLiteral("ввод или сканер"));
    m_findObj->setToolTip(
        QStringLiteral("Серийный номер или штрихкод этикетки: Enter — перейти к инструменту, "
                       "при выборе для договора — добавить его в договор"));
    m_findObj->setPauseMs(0); // a scanner ends with Enter; a clerk typing presses it too
    m_findObj->setMinimumWidth(m_findObj->fontMetrics().horizontalAdvance(m_findObj->placeholderText()) + 40);
    serialLabel->setBuddy(m_findObj);
    ui.tblObjLst->addSeparator();
    ui.tblObjLst->addWidget(serialLabel);
    ui.tblObjLst->addWidget(m_findObj);
    ui.tblObjLst->setMaximumHeight(QWIDGETSIZE_MAX);
}

void DeskFinder::setUpCommands()
{
    auto handle = [this](auto* sender, auto signal, void (DeskFinder::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    connect(m_findAgr, &ScanEdit::paused, this,
            [this](const QString& text) { runHandler([this, text] { searchAgreements(text); }); });
    connect(m_findAgr, &ScanEdit::scanned, this,
            [this](const QString& text) { runHandler([this, text] { searchAgreements(text); }); });
    connect(m_findAgr, &ScanEdit::cleared, this,
            [this] { runHandler([this] { searchAgreements(QString()); }); });
    connect(m_findObj, &ScanEdit::scanned, this, [this](const QString& text) {
        runHandler([this, text] { findTool(text, m_window.addToAgrMode()); });
    });
    auto* find = new QShortcut(QKeySequence::Find, &m_window);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { runHandler([this] { focusSearch(); }); });

    for (QAction* command : {ui.tbShowWrOffObj, ui.tbObjCard})
        for (QObject* shown : command->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(shown)) {
                button->setObjectName(command->objectName());
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            }
    handle(ui.tbShowWrOffObj, &QAction::triggered, &DeskFinder::showWrittenOffClick);
    handle(ui.tbObjCard, &QAction::triggered, &DeskFinder::showToolCard);
    handle(ui.tbObjRepair, &QAction::triggered, &DeskFinder::sendToolToRepair);
    handle(ui.tbObjFromRepair, &QAction::triggered, &DeskFinder::bringToolBackFromRepair);
    handle(ui.tbObjWrOff, &QAction::triggered, &DeskFinder::writeToolOff);
    handle(ui.btClntCard, &QAbstractButton::clicked, &DeskFinder::showAgreementClientCard);
    if (DM->isReadOnly())
        for (QAction* command : {ui.tbObjRepair, ui.tbObjFromRepair, ui.tbObjWrOff})
            command->setEnabled(false);
}

void DeskFinder::searchAgreements(const QString& text)
{
    Dataset& list = DM->qrRntAgrLst;
    TDM::PostIfEditing(&list);
    // The first search reads the texts of every agreement (seconds on a large database).
    const bool reading = !DM->agreementSearch().isRead() && !text.trimmed().isEmpty();
    if (reading)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([reading] {
        if (reading)
            QApplication::restoreOverrideCursor();
    });
    if (reading)
        waitForSearchTexts(); // a reading under way ends sooner than a new one
    DM->agreementSearch().setText(text);
    list.refilter(DM->deskDay().agreementsFiltered());
    showFoundCount();
}

void DeskFinder::showFoundCount()
{
    if (!DM->agreementSearch().isActive()) {
        m_foundAgr->clear();
        return;
    }
    const int shown = DM->qrRntAgrLst.isActive() ? DM->qrRntAgrLst.recordCount() : 0;
    m_foundAgr->setText(shown == 0 ? QStringLiteral("Ничего не найдено")
                                   : QStringLiteral("Найдено: %1").arg(shown));
}

void DeskFinder::focusSearch()
{
    if (ui.pcMain->currentWidget() != ui.tsAgrLst)
        ui.pcMain->setCurrentWidget(ui.tsAgrLst);
    if (ui.pcMain->currentWidget() != ui.tsAgrLst)
        return; // the page's edits kept the user where they were
    m_findAgr->setFocus(Qt::ShortcutFocusReason);
    m_findAgr->selectAll();
}

void DeskFinder::dataChangedElsewhere()
{
    if (DM->agreementSearch().isActive())
        showFoundCount();
}

bool DeskFinder::findTool(const QString& serialNumber, bool add)
{
    if (serialNumber.trimmed().isEmpty())
        return false;
    Dataset& tools = DM->qrRntObj;
    TDM::PostIfEditing(&tools);
    const qint64 tool = toolBySerialNumber(serialNumber);
    if (tool == 0) {
        showMessage(
            MessageType::Warning,
            QStringLiteral("Инструмент с серийным номером «%1» не найден.").arg(serialNumber.trimmed()));
        m_findObj->setFocus(Qt::OtherFocusReason);
        m_findObj->selectAll();
        return false;
    }
    // A filter that hides the tool is switched off, so that the clerk sees the tool.
    if (!tools.locate(QStringLiteral("RntObjID"), tool)) {
        if (DM->toolLife().isWrittenOff(tool) && !ui.tbShowWrOffObj->isChecked()) {
            ui.tbShowWrOffObj->setChecked(true);
            showWrittenOffClick();
        }
        if (ui.tbOnlyFreeObj->isChecked() && !tools.locate(QStringLiteral("RntObjID"), tool)) {
            ui.tbOnlyFreeObj->setChecked(false);
            m_window.tbOnlyFreeObjClick();
        }
        if (!tools.locate(QStringLiteral("RntObjID"), tool))
            return false;
    }
    // The field keeps the focus, its text chosen, for the next scan.
    if (add)
        m_window.btAddObjToAgrClick();
    return true;
}

qint64 DeskFinder::currentTool()
{
    Dataset& tools = DM->qrRntObj;
    TDM::PostIfEditing(&tools);
    if (!tools.isActive() || tools.isEmpty())
        return 0;
    return tools.fieldByName(QStringLiteral("RntObjID"))->value().toLongLong();
}

void DeskFinder::toolLifeChanged()
{
    Dataset& tools = DM->qrRntObj;
    if (tools.isActive() && tools.state() == Dataset::State::Browse)
        tools.refilter(DM->deskDay().toolsFiltered());
    ui.dbgObjLst->viewport()->update();
}

void DeskFinder::showToolCard()
{
    if (const qint64 tool = currentTool(); tool != 0 && TfrmToolCard::showCard(&m_window, tool))
        toolLifeChanged();
}

void DeskFinder::sendToolToRepair()
{
    if (const qint64 tool = currentTool(); tool != 0 && TfrmToolCard::sendToRepair(&m_window, tool))
        toolLifeChanged();
}

void DeskFinder::bringToolBackFromRepair()
{
    if (const qint64 tool = currentTool(); tool != 0 && TfrmToolCard::backFromRepair(&m_window, tool))
        toolLifeChanged();
}

void DeskFinder::writeToolOff()
{
    if (const qint64 tool = currentTool(); tool != 0 && TfrmToolCard::writeOff(&m_window, tool))
        toolLifeChanged();
}

void DeskFinder::showWrittenOffClick()
{
    Dataset& tools = DM->qrRntObj;
    const bool before = DM->deskDay().showWrittenOff();
    try {
        TDM::PostIfEditing(&tools);
        DM->deskDay().setShowWrittenOff(ui.tbShowWrOffObj->isChecked());
        tools.refilter(DM->deskDay().toolsFiltered());
    } catch (...) {
        DM->deskDay().setShowWrittenOff(before);
        ui.tbShowWrOffObj->setChecked(before);
        throw;
    }
}

void DeskFinder::showAgreementClientCard()
{
    Dataset& agreement = DM->qrRntAgrLst;
    const QVariant client =
        agreement.isActive() ? agreement.fieldByName(QStringLiteral("Clnt"))->value() : QVariant();
    if (!client.isValid() || client.toLongLong() == 0) {
        showMessage(MessageType::Information, QStringLiteral("Клиент договора не выбран."));
        return;
    }
    TfrmClientCard::showCard(&m_window, client.toLongLong());
}

std::function<void(const QVariant& key)> DeskFinder::clientCardCommand(QWidget* parent)
{
    return [parent](const QVariant& key) {
        QWidget* over = QApplication::activeModalWidget();
        TfrmClientCard::showCard(over ? over : parent, key.toLongLong());
    };
}

} // namespace arenda
