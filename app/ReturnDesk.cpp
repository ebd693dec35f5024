#include "app/ReturnDesk.h"

#include "app/DatasetWatch.h"
#include "app/MainWindowGrids.h"
#include "app/TfrmMain.h"
#include "app/TfrmPayment.h"
#include "app/TfrmReturn.h"
#include "app/TfrmRules.h"
#include "base/Dialogs.h"
#include "controls/pelmodblookupedit.h"
#include "data/TDM.h"
#include "dataset/DataSource.h"
#include "dataset/DateTimeText.h"
#include "ui_TfrmMain.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace arenda {

ReturnDesk::ReturnDesk(TfrmMain& window, Ui::TfrmMain& form) : QObject(&window), m_window(window), ui(form)
{
    MainWindowGrids::setUp(*ui.dbgAgrPay, MainWindowGrids::payments(), nullptr);
    m_lineTimer = new QTimer(this);
    m_lineTimer->setSingleShot(true);
    m_lineTimer->setInterval(0);
    connect(m_lineTimer, &QTimer::timeout, this, [this] { updateBalanceLine(); });
    // The line is counted anew after every change of the agreement, its positions and payments.
    auto watch = [this](DataSource* source) {
        auto w = std::make_unique<DatasetWatch>([this] { m_lineTimer->start(); }, true);
        w->setDataSource(source);
        return w;
    };
    m_agreementWatch = watch(&DM->dsRntAgrLst);
    m_positionsWatch = watch(&DM->dsArgObj);
    m_paymentsWatch = watch(&DM->dsAgrPay);
    setUpCommands();
    // A client chosen for a new agreement, by the lookup edit or from the clients book: asked
    // about once the control has written it.
    connect(ui.lcbAgrClnt, &TpelmoDBLookupEdit::OnChangedDataField, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { runHandler([this] { clientChosen(); }); }, Qt::QueuedConnection);
    });
}

ReturnDesk::~ReturnDesk() = default;

void ReturnDesk::setUpCommands()
{
    for (QAction* command : {ui.tbRtnRntAgr, ui.tbAddAgrPay, ui.btRules}) {
        for (QObject* shown : command->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(shown)) {
                button->setObjectName(command->objectName());
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
                button->setFocusPolicy(Qt::TabFocus);
            }
    }
    // Ctrl+R on the list and on the agreement page alike.
    m_window.addAction(ui.tbRtnRntAgr);
    auto on = [this](auto* sender, auto signal, void (ReturnDesk::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    on(ui.tbRtnRntAgr, &QAction::triggered, &ReturnDesk::returnAgreement);
    on(ui.btAgrRtn, &QAbstractButton::clicked, &ReturnDesk::returnAgreement);
    on(ui.tbAddAgrPay, &QAction::triggered, &ReturnDesk::addPayment);
    on(ui.btAgrExtend, &QAbstractButton::clicked, &ReturnDesk::extendAgreement);
    on(ui.btRules, &QAction::triggered, &ReturnDesk::editRules);
    if (DM->isReadOnly()) {
        for (QAction* command : {ui.tbRtnRntAgr, ui.tbAddAgrPay, ui.btRules})
            command->setEnabled(false);
        ui.btAgrRtn->setEnabled(false);
        ui.btAgrExtend->setEnabled(false);
    }
}

void ReturnDesk::pageBound(bool bound)
{
    if (bound) {
        ui.dbgAgrPay->setDataSource(&DM->dsAgrPay);
        DM->qrAgrPay.open();
        DM->qrAgrChrg.open();
    } else {
        DM->qrAgrPay.close();
        DM->qrAgrChrg.close();
        ui.dbgAgrPay->setDataSource(nullptr);
    }
    m_lineTimer->start();
}

void ReturnDesk::updateBalanceLine()
{
    ui.lbAgrBalance->setText(DM->qrAgrObj.isActive() ? DM->currentBalanceLine() : QString());
}

QString ReturnDesk::debtText() const
{
    if (!DM->balances().isRead())
        return QString();
    const std::optional<Money> total = DM->balances().totalOwed(DM->deskDay().moment());
    return QStringLiteral(" · Долг клиентов: ") +
           (total ? total->format() + QStringLiteral(" руб.") : QStringLiteral("сумма слишком велика"));
}

QVariant ReturnDesk::savedAgreement()
{
    TDM::PostIfEditing(&DM->qrAgrObj);
    TDM::PostIfEditing(&DM->qrRntAgrLst);
    Dataset& agr = DM->qrRntAgrLst;
    if (!agr.isActive() || agr.isEmpty() || agr.isEditing())
        return QVariant();
    return agr.fieldByName(QStringLiteral("RntAgrID"))->value();
}

void ReturnDesk::returnAgreement()
{
    const QVariant key = savedAgreement();
    if (!key.isValid())
        return;
    TfrmReturn dialog(&m_window);
    if (!dialog.load(key.toLongLong(), currentDateTime()))
        return;
    dialog.exec();
    m_window.setMoment(currentDateTime());
    updateBalanceLine();
}

void ReturnDesk::addPayment()
{
    if (!savedAgreement().isValid())
        return;
    TfrmPayment dialog(&m_window);
    dialog.exec();
    m_window.setMoment(currentDateTime());
    updateBalanceLine();
}

void ReturnDesk::extendAgreement()
{
    Dataset& agr = DM->qrRntAgrLst;
    if (!agr.isActive() || agr.isEmpty())
        return;
    QDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("frmExtend"));
    dialog.setWindowTitle(QStringLiteral("Продлить договор"));
    auto* form = new QFormLayout(&dialog);
    auto* due = new QDateTimeEdit(&dialog);
    due->setObjectName(QStringLiteral("deExtendRtn"));
    due->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    due->setCalendarPopup(true);
    const QDateTime current = agr.fieldByName(QStringLiteral("RtnDt"))->asDateTime();
    due->setDateTime(current.isValid() ? current.addDays(1) : currentDateTime().addDays(1));
    form->addRow(QStringLiteral("Новый срок возврата:"), due);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        setReturnDue(due->dateTime());
}

void ReturnDesk::setReturnDue(const QDateTime& returnDue)
{
    Dataset& agr = DM->qrRntAgrLst;
    TDM::PostIfEditing(&DM->qrAgrObj);
    if (!agr.isEditing())
        agr.edit();
    agr.fieldByName(QStringLiteral("RtnDt"))->setValue(returnDue);
    agr.post();
    m_window.setMoment(currentDateTime());
    updateBalanceLine();
}

void ReturnDesk::editRules()
{
    TfrmRules dialog(&m_window);
    if (dialog.exec() == QDialog::Accepted) {
        m_window.setMoment(currentDateTime());
        updateBalanceLine();
    }
}

void ReturnDesk::clientChosen()
{
    Dataset& agr = DM->qrRntAgrLst;
    if (!agr.isActive() || !agr.isEditing())
        return;
    const QVariant client = agr.fieldByName(QStringLiteral("Clnt"))->value();
    if (!client.isValid() || client == m_clientAsked)
        return;
    // A new agreement: not saved yet, or saved without a client (when a tool was added first).
    const QVariant key = agr.fieldByName(QStringLiteral("RntAgrID"))->value();
    const bool isNew =
        agr.state() == Dataset::State::Insert ||
        (key.isValid() && !agr.lookup(QStringLiteral("RntAgrID"), key, QStringLiteral("Clnt")).isValid());
    if (!isNew)
        return;
    if (clientMayBeChosen(client))
        m_clientAsked = client;
    else
        agr.fieldByName(QStringLiteral("Clnt"))->clear();
}

bool ReturnDesk::clientMayBeChosen(const QVariant& client)
{
    const QString question = DM->clientQuestion(client);
    return question.isEmpty() ||
           showMessage(MessageType::Confirmation, question, MessageButtons::YesNoDefaultNo) == Answer::Yes;
}

} // namespace arenda
