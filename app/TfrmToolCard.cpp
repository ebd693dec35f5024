#include "app/TfrmToolCard.h"

#include "app/TfrmMain.h"
#include "app/TfrmToolRepair.h"
#include "app/TfrmToolWriteOff.h"
#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "report/AgreementTexts.h"
#include "ui_TfrmToolCard.h"

#include <QHeaderView>
#include <QPushButton>

namespace arenda {

namespace {

QString momentText(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
}

QString dateText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy"));
}

QTableWidgetItem* cellItem(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

void setUpTable(QTableWidget* table, const QStringList& titles, int stretched)
{
    table->setColumnCount(int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < int(titles.size()); ++c)
        table->horizontalHeader()->setSectionResizeMode(c, c == stretched ? QHeaderView::Stretch
                                                                          : QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->verticalHeader()->hide();
}

} // namespace

TfrmToolCard::TfrmToolCard(QWidget* parent, qint64 tool)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmToolCard>()), m_tool(tool)
{
    ui->setupUi(this);
    setUpTable(ui->tblToolAgr,
               {QStringLiteral("Договор"), QStringLiteral("Клиент"), QStringLiteral("Выдан"),
                QStringLiteral("Возврат"), QStringLiteral("Суток"), QStringLiteral("Доход")},
               Client);
    setUpTable(
        ui->tblToolRpr,
        {QStringLiteral("С"), QStringLiteral("До"), QStringLiteral("Примечание"), QStringLiteral("Касса")},
        Note);
    connect(ui->btToolClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btToolRpr, &QPushButton::clicked, this, [this] { run(&TfrmToolCard::sendToRepair); });
    connect(ui->btToolRprEnd, &QPushButton::clicked, this, [this] { run(&TfrmToolCard::backFromRepair); });
    connect(ui->btToolWrOff, &QPushButton::clicked, this, [this] { run(&TfrmToolCard::writeOff); });
}

TfrmToolCard::~TfrmToolCard() = default;

QDateTime TfrmToolCard::deskMomentNow()
{
    if (frmMain)
        frmMain->setMoment(currentDateTime());
    else
        DM->deskDay().setMoment(currentDateTime());
    return DM->deskDay().moment();
}

bool TfrmToolCard::showCard(QWidget* parent, qint64 tool)
{
    TfrmToolCard dialog(parent, tool);
    if (!dialog.load())
        return false;
    dialog.exec();
    return dialog.lifeChanged();
}

bool TfrmToolCard::load()
{
    const QDateTime now = deskMomentNow();
    try {
        m_card = ToolCard::read(DM->DB, DM->toolLife(), DM->rules(), m_tool, now);
        m_inRepair = m_card && DM->toolLife().repairAt(m_tool, now).has_value();
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return false;
    }
    if (!m_card) {
        showMessage(MessageType::Warning, QStringLiteral("Этого инструмента больше нет в базе данных."));
        return false;
    }
    fill();
    return true;
}

QString TfrmToolCard::toolText(qint64 tool)
{
    const auto card = ToolCard::read(DM->DB, DM->toolLife(), DM->rules(), tool, DM->deskDay().moment());
    return card
               ? AgreementTexts::positionDescription(card->type, card->brand, card->model, card->serialNumber)
               : QString();
}

void TfrmToolCard::fill()
{
    const ToolCard& c = *m_card;
    const QString tool = AgreementTexts::positionDescription(c.type, c.brand, c.model, c.serialNumber);
    setWindowTitle(QStringLiteral("Карточка инструмента: ") + tool);
    ui->lbToolInf->setText(tool);
    ui->lbToolPrc->setText(QStringLiteral("Тариф: %1 руб./сут. · Залог: %2 руб. · Рын. стоимость: %3 руб.")
                               .arg(c.rate.format(), c.deposit.format(), c.value.format()));
    ui->lbToolState->setText(QStringLiteral("Состояние: ") + DM->deskDay().toolStateText(m_tool));
    ui->lbToolWrOff->setVisible(c.writeOff.has_value());
    if (c.writeOff)
        ui->lbToolWrOff->setText(
            QStringLiteral("Списан %1: %2").arg(dateText(c.writeOff->date), c.writeOff->reason));

    QTableWidget* rentals = ui->tblToolAgr;
    rentals->setUpdatesEnabled(false);
    rentals->clearContents();
    rentals->setRowCount(int(c.rentals.size()));
    int row = 0;
    for (const ToolCard::Rental& r : c.rentals) {
        QString number =
            r.number.trimmed().isEmpty() ? QStringLiteral("без номера") : QStringLiteral("№ ") + r.number;
        if (r.date.isValid())
            number += QStringLiteral(" от ") + dateText(r.date);
        const QString back = r.returned.isValid()    ? momentText(r.returned)
                             : r.returnDue.isValid() ? QStringLiteral("до ") + momentText(r.returnDue)
                                                     : QString();
        const bool handedOut = r.handedOut.isValid() && (r.out || r.returned.isValid() || r.settled);
        const QStringList texts = {number,
                                   r.client,
                                   momentText(r.handedOut),
                                   back,
                                   handedOut ? QString::number(r.days) : QString(),
                                   r.income ? r.income->format() : QStringLiteral("—")};
        for (int col = 0; col < RentalColumns; ++col) {
            QTableWidgetItem* item = cellItem(texts[col], col == Days || col == Income);
            if (col == Returned && !r.returned.isValid() && r.returnDue.isValid())
                item->setToolTip(QStringLiteral("Не возвращён; возврат по договору ") +
                                 momentText(r.returnDue));
            if (r.out) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            rentals->setItem(row, col, item);
        }
        ++row;
    }
    rentals->setUpdatesEnabled(true);
    ui->lbToolYear->setText(QStringLiteral("Дней в аренде за год: %1").arg(c.daysOutInYear));
    ui->lbToolIncome->setText(QStringLiteral("Доход: %1 руб.").arg(c.income.format()));

    QTableWidget* repairs = ui->tblToolRpr;
    repairs->clearContents();
    repairs->setRowCount(int(c.repairs.size()));
    row = 0;
    for (const ToolLife::Repair& r : c.repairs) {
        const QStringList texts = {
            momentText(r.from), r.until.isValid() ? momentText(r.until) : QStringLiteral("срок неизвестен"),
            r.note, r.desk};
        for (int col = 0; col < RepairColumns; ++col)
            repairs->setItem(row, col, cellItem(texts[col]));
        ++row;
    }
    ui->gbToolRpr->setTitle(c.repairs.empty() ? QStringLiteral("Ремонты: не было")
                                              : QStringLiteral("Ремонты"));
    updateCommands();
}

void TfrmToolCard::updateCommands()
{
    const bool writable = !DM->isReadOnly();
    const bool inInventory = m_card && !m_card->writeOff;
    ui->btToolRpr->setEnabled(writable && inInventory);
    ui->btToolRprEnd->setEnabled(writable && inInventory && m_inRepair);
    ui->btToolWrOff->setEnabled(writable && inInventory);
    const QString why = !writable ? QStringLiteral("База данных открыта только для чтения.")
                        : !inInventory ? QStringLiteral("Инструмент списан.")
                                       : QString();
    for (QPushButton* b : {ui->btToolRpr, ui->btToolRprEnd, ui->btToolWrOff})
        b->setToolTip(why);
    if (writable && inInventory && !m_inRepair)
        ui->btToolRprEnd->setToolTip(QStringLiteral("Инструмент сейчас не в ремонте."));
}

void TfrmToolCard::run(bool (*command)(QWidget*, qint64))
{
    if (!command(this, m_tool))
        return;
    m_changed = true;
    if (!load())
        reject();
}

bool TfrmToolCard::sendToRepair(QWidget* parent, qint64 tool)
{
    if (DM->isReadOnly())
        return false;
    TfrmToolRepair dialog(parent, tool, toolText(tool));
    return dialog.exec() == QDialog::Accepted;
}

bool TfrmToolCard::backFromRepair(QWidget* parent, qint64 tool)
{
    (void)parent;
    if (DM->isReadOnly())
        return false;
    if (showMessage(MessageType::Confirmation,
                    QStringLiteral("Вернуть инструмент «%1» из ремонта сейчас?").arg(toolText(tool)),
                    MessageButtons::YesNo) != Answer::Yes)
        return false;
    try {
        DM->bringToolBackFromRepair(tool, currentDateTime());
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return false;
    }
}

bool TfrmToolCard::writeOff(QWidget* parent, qint64 tool)
{
    if (DM->isReadOnly())
        return false;
    TfrmToolWriteOff dialog(parent, tool, toolText(tool));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace arenda
