#include "app/TfrmClientCard.h"

#include "app/TfrmClientStop.h"
#include "app/TfrmToolCard.h"
#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "ui_TfrmClientCard.h"

#include <QHeaderView>
#include <QPushButton>

namespace arenda {

namespace {

// The colour of an overdue agreement, as the agreements list draws it.
const QColor OverdueColor(0x8b, 0x00, 0x00);

QString momentText(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

QString moneyText(const std::optional<Money>& amount)
{
    return amount ? amount->format() : QStringLiteral("—");
}

// What an agreement owes; an advance reads "0,00 (переплата …)".
QString owedText(const std::optional<Money>& owed)
{
    if (!owed)
        return QStringLiteral("—");
    if (*owed < Money())
        return QStringLiteral("%1 (переплата %2)")
            .arg(Money().format(), Money::fromUnits(-owed->units()).format());
    return owed->format();
}

} // namespace

TfrmClientCard::TfrmClientCard(QWidget* parent, qint64 client)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmClientCard>()), m_client(client)
{
    ui->setupUi(this);
    QTableWidget* table = ui->tblClntAgr;
    table->setColumnCount(Columns);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Выдан"), QStringLiteral("Возврат"),
         QStringLiteral("Возвращен"), QStringLiteral("Позиций"), QStringLiteral("Начислено"),
         QStringLiteral("Оплачено"), QStringLiteral("К оплате")});
    for (int c = 0; c < Columns; ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->verticalHeader()->hide();
    connect(ui->btClntClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btClntStop, &QPushButton::clicked, this, [this] { putOnStopList(); });
    connect(ui->btClntUnstop, &QPushButton::clicked, this, [this] { takeOffStopList(); });
}

TfrmClientCard::~TfrmClientCard() = default;

bool TfrmClientCard::showCard(QWidget* parent, qint64 client)
{
    TfrmClientCard dialog(parent, client);
    if (!dialog.load())
        return false;
    dialog.exec();
    return dialog.stopChanged();
}

bool TfrmClientCard::load()
{
    m_moment = TfrmToolCard::deskMomentNow();
    try {
        if (!DM->balances().isRead())
            DM->readMoney();
        m_card = ClientCard::read(DM->DB, DM->balances(), DM->rules(), m_client, m_moment);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return false;
    }
    if (!m_card) {
        showMessage(MessageType::Warning, QStringLiteral("Этого клиента больше нет в базе данных."));
        return false;
    }
    fill();
    return true;
}

QString TfrmClientCard::totalsText(const ClientCard& card)
{
    return QStringLiteral("Начислено: %1 · Оплачено: %2 · Долг: %3")
        .arg(card.charged.format(), card.paid.format(), card.owed.format());
}

QString TfrmClientCard::stopText(const ClientCard& card)
{
    if (!card.isStopped())
        return QString();
    const QString since =
        QStringLiteral("В стоп-листе с ") + card.stopDate.toString(QStringLiteral("dd.MM.yyyy"));
    return card.stopReason.trimmed().isEmpty() ? since
                                               : since + QStringLiteral(": ") + card.stopReason.trimmed();
}

void TfrmClientCard::fill()
{
    const ClientCard& c = *m_card;
    setWindowTitle(QStringLiteral("Карточка клиента: ") + c.name);
    ui->lbClntNm->setText(c.name);
    ui->lbClntPsprt->setText(c.passport);
    ui->lbClntAdr->setText(c.address);
    ui->lbClntTel->setText(c.telephone);
    ui->lbClntStop->setText(stopText(c));
    ui->lbClntStop->setVisible(c.isStopped());

    QTableWidget* table = ui->tblClntAgr;
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(c.agreements.size()));
    int row = 0;
    for (const ClientCard::Agreement& a : c.agreements) {

        const QStringList texts = {a.number,
                                   momentText(a.date),
                                   momentText(a.handedOut),
                                   momentText(a.returnDue),
                                   momentText(a.returned),
                                   QString::number(a.positions),
                                   moneyText(a.charged),
                                   moneyText(a.paid),
                                   owedText(a.owed)};
        for (int col = 0; col < Columns; ++col) {
            auto* item = new QTableWidgetItem(texts[col]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (col >= Positions)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (a.overdue) {
                item->setForeground(OverdueColor);
                item->setToolTip(QStringLiteral("Просрочен"));
            } else if (a.dueToday) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            table->setItem(row, col, item);
        }
        ++row;
    }
    table->setUpdatesEnabled(true);
    ui->lbClntTotals->setText(totalsText(c));

    const bool writable = !DM->isReadOnly();
    ui->btClntStop->setVisible(writable && !c.isStopped());
    ui->btClntUnstop->setVisible(writable && c.isStopped());
}

bool TfrmClientCard::putOnStopList()
{
    if (DM->isReadOnly() || !m_card || m_card->isStopped())
        return false;
    TfrmClientStop dialog(this, m_client, m_card->name);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_changed = true;
    if (!load())
        reject();
    return true;
}

bool TfrmClientCard::takeOffStopList()
{
    if (DM->isReadOnly() || !m_card || !m_card->isStopped())
        return false;
    if (showMessage(MessageType::Confirmation,
                    QStringLiteral("Убрать клиента «%1» из стоп-листа?").arg(m_card->name),
                    MessageButtons::YesNo) != Answer::Yes)
        return false;
    try {
        DM->clearClientStop(m_client);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return false;
    }
    m_changed = true;
    if (!load())
        reject();
    return true;
}

} // namespace arenda
