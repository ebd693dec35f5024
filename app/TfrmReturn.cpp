#include "app/TfrmReturn.h"

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"
#include "report/AgreementTexts.h"
#include "report/TRDM.h"
#include "ui_TfrmReturn.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSet>

namespace arenda {

namespace {

QString money(Money amount)
{
    return amount.format();
}

QString momentText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

TfrmReturn::TfrmReturn(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmReturn>())
{
    ui->setupUi(this);
    QTableWidget* table = ui->tblRtnObj;
    table->setColumnCount(Columns);
    table->setHorizontalHeaderLabels({QStringLiteral("Инструмент"), QStringLiteral("Суток"),
                                      QStringLiteral("Тариф (руб./сут.)"), QStringLiteral("Аренда"),
                                      QStringLiteral("Суток просрочки"), QStringLiteral("За просрочку"),
                                      QStringLiteral("Оплачено"), QStringLiteral("К оплате")});
    table->horizontalHeader()->setSectionResizeMode(Tool, QHeaderView::Stretch);
    for (int c = Days; c < Columns; ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    ui->bbRtn->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Вернуть"));
    ui->bbRtn->button(QDialogButtonBox::Ok)->setDefault(true);
    ui->bbRtn->button(QDialogButtonBox::Ok)->setAutoDefault(true);
    ui->bbRtn->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(ui->bbRtn, &QDialogButtonBox::accepted, this, &TfrmReturn::accept);
    connect(ui->bbRtn, &QDialogButtonBox::rejected, this, &TfrmReturn::reject);
    connect(ui->deRtnMoment, &QDateTimeEdit::dateTimeChanged, this, [this] { recount(); });
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != Tool)
            return;
        m_return.setReturning(std::size_t(item->row()), item->checkState() == Qt::Checked);
        recount();
    });
    for (QLineEdit* edit : {ui->edRtnChrg, ui->edRtnChrgNote, ui->edRtnPay})
        connect(edit, &QLineEdit::textChanged, this, [this] { recount(); });
    connect(ui->cbRtnKeep, &QCheckBox::toggled, this, [this] { recount(); });
    connect(ui->cbRtnRefund, &QCheckBox::toggled, this, [this] { recount(); });
}

TfrmReturn::~TfrmReturn() = default;

bool TfrmReturn::load(qint64 agreement, const QDateTime& moment)
{
    try {
        m_return.read(DM->DB, DM->rules(), agreement, moment);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return false;
    }
    const AgreementReturn& r = m_return;
    const QString number = r.number().trimmed().isEmpty() ? QStringLiteral("Договор без номера")
                                                          : QStringLiteral("Договор № ") + r.number();
    QStringList parts = {number};
    if (r.date().isValid())
        parts.first() += QStringLiteral(" от ") + r.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (!r.client().isEmpty())
        parts << r.client();
    parts << QStringLiteral("выдан ") + momentText(r.handedOut());
    if (r.returnDue().isValid())
        parts << QStringLiteral("возврат по договору ") + momentText(r.returnDue());
    ui->lbRtnAgr->setText(parts.join(QStringLiteral(" · ")));
    setWindowTitle(QStringLiteral("Возврат инструмента: ") + number);
    m_filling = true;
    ui->deRtnMoment->setDateTime(moment);
    ui->cbRtnRefund->setChecked(true);
    m_filling = false;
    fillPositions();
    recount();
    // A debt is settled from the deposit unless the clerk says otherwise.
    if (m_totals.owed > Money() && m_totals.depositHeld > Money())
        ui->cbRtnKeep->setChecked(true);
    return true;
}

void TfrmReturn::fillPositions()
{
    m_filling = true;
    QTableWidget* table = ui->tblRtnObj;
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(m_return.positions().size()));
    int row = 0;
    for (const AgreementReturn::Position& p : m_return.positions()) {
        auto* tool = new QTableWidgetItem(
            AgreementTexts::positionDescription(p.type, p.brand, p.model, p.serialNumber));
        tool->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tool->setCheckState(p.returning ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, Tool, tool);
        for (int c = Days; c < Columns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
        ++row;
    }
    table->setUpdatesEnabled(true);
    m_filling = false;
}

std::optional<Money> TfrmReturn::typedAmount(const QLineEdit* edit, const QString& what)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return Money();
    bool tooLarge = false;
    const std::optional<Money> amount = Money::parse(text, programLocale(), &tooLarge);
    if (!amount) {
        if (m_fault.isEmpty())
            m_fault =
                tooLarge ? Money::tooLargeText(what) : QStringLiteral("%1 — не число: «%2».").arg(what, text);
        return std::nullopt;
    }
    return amount;
}

void TfrmReturn::recount()
{
    if (m_filling)
        return;
    m_fault.clear();
    m_return.setMoment(ui->deRtnMoment->dateTime());
    const std::optional<Money> charge = typedAmount(ui->edRtnChrg, QStringLiteral("Ущерб и прочее"));
    const std::optional<Money> payment = typedAmount(ui->edRtnPay, QStringLiteral("Принято от клиента"));
    m_return.setOtherCharge(charge.value_or(Money()), ui->edRtnChrgNote->text().trimmed());
    m_return.setPayment(payment.value_or(Money()));
    m_return.setKeepFromDeposit(ui->cbRtnKeep->isChecked());
    m_return.setRefundOverpayment(ui->cbRtnRefund->isChecked());
    try {
        m_totals = m_return.totals();
    } catch (const DatabaseError& e) {
        m_totals = AgreementReturn::Totals();
        if (m_fault.isEmpty())
            m_fault = e.message();
    }
    if (m_fault.isEmpty())
        m_fault = m_return.fault();
    showFigures();
}

void TfrmReturn::showFigures()
{
    QTableWidget* table = ui->tblRtnObj;
    m_filling = true;
    int row = 0;
    for (const AgreementReturn::Position& p : m_return.positions()) {
        const QString owed = [&p] {
            try {
                return money(p.owed());
            } catch (const DatabaseError&) {
                return QString();
            }
        }();
        const QStringList texts = {QString::number(p.charge.days),
                                   money(p.rate),
                                   money(p.charge.rent),
                                   QString::number(p.charge.lateDays),
                                   money(p.charge.lateFee),
                                   money(p.paid),
                                   owed};
        for (int c = Days; c < Columns; ++c)
            table->item(row, c)->setText(texts[c - Days]);
        ++row;
    }
    m_filling = false;
    const AgreementReturn::Totals& t = m_totals;
    ui->lbRtnCharged->setText(money(t.charged));
    ui->lbRtnPaid->setText(money(t.paid));
    // Paid beyond what was charged: the advance is shown, as on the agreement page.
    const Money advance = t.paid > t.charged ? t.paid.minus(t.charged, QStringLiteral("Оплачено")) : Money();
    ui->lbRtnOwed->setText(advance > Money()
                               ? QStringLiteral("%1 (переплата %2)").arg(money(t.owed), money(advance))
                               : money(t.owed));
    ui->lbRtnDpstHeld->setText(money(t.depositHeld));
    ui->lbRtnKept->setText(ui->cbRtnKeep->isChecked() ? money(t.kept) : QString());
    ui->lbRtnDpstBack->setText(t.last ? money(t.depositBack)
                                      : QStringLiteral("%1 (инструмент ещё у клиента)").arg(money(Money())));
    ui->lbRtnChange->setText(money(t.change));
    // An advance beyond what was charged is given back with the last position, unless kept.
    const bool overpaid = t.last && t.overpaid > Money();
    ui->cbRtnRefund->setEnabled(overpaid);
    ui->lbRtnRefund->setText(overpaid && ui->cbRtnRefund->isChecked() ? money(t.refund) : QString());
    ui->lbRtnLeft->setText(money(t.left));
    ui->lbRtnFault->setText(m_fault);
}

bool TfrmReturn::writeReturn()
{
    recount();
    if (!m_fault.isEmpty()) {
        showMessage(MessageType::Warning, m_fault);
        return false;
    }
    const qint64 agreement = m_return.agreement();
    try {
        m_return.write(DM->DB, settings().Desk);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, rstr::rs015() + QLatin1Char('\r') + e.message());
        if (e.reason() == DatabaseError::Reason::Changed) {
            // Another desk changed the agreement: what it has now is read again, with the clerk's
            // values kept.
            QSet<qint64> leftOut;
            for (const AgreementReturn::Position& p : m_return.positions())
                if (!p.returning)
                    leftOut.insert(p.key);
            const bool keep = ui->cbRtnKeep->isChecked();
            const bool refund = ui->cbRtnRefund->isChecked();
            runHandler([agreement] { DM->moneyChanged(agreement, true); });
            if (!load(agreement, ui->deRtnMoment->dateTime())) {
                reject();
                return false;
            }
            ui->cbRtnKeep->setChecked(keep);
            ui->cbRtnRefund->setChecked(refund);
            for (std::size_t i = 0; i < m_return.positions().size(); ++i)
                if (leftOut.contains(m_return.positions()[i].key)) {
                    m_return.setReturning(i, false);
                    ui->tblRtnObj->item(int(i), Tool)->setCheckState(Qt::Unchecked);
                }
            recount();
        }
        return false;
    }
    runHandler([agreement, this] { DM->moneyChanged(agreement, m_totals.last); });
    if (ui->cbRtnPrint->isChecked() && RDM)
        runHandler([this] { RDM->PrintReceipt(m_return, m_totals); });
    return true;
}

void TfrmReturn::accept()
{
    if (writeReturn())
        QDialog::accept();
}

} // namespace arenda
