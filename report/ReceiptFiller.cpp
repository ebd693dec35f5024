#include "report/ReceiptFiller.h"

#include "data/Payments.h"
#include "report/AgreementTexts.h"

#include <QList>
#include <utility>

namespace arenda {

using namespace AgreementTexts;

namespace {

QString money(Money amount)
{
    return moneyText(QVariant::fromValue(amount));
}

// Writes the rows into the table from its second row on, a row added below the last for each
// row after the first; a table of another shape is left as it is.
void fillTable(docx::Document& document, int table, int columns, const QList<QStringList>& rows)
{
    if (document.tableCount() < table || document.columnCount(table) != columns ||
        document.rowCount(table) != 2)
        return;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            document.insertRowBelow(table, document.rowCount(table));
        const int row = document.rowCount(table);
        for (int c = 0; c < columns && c < rows[i].size(); ++c)
            document.setCellText(table, row, c + 1, rows[i][c]);
    }
}

} // namespace

ReceiptFiller::ReceiptFiller(const AgreementReturn& ret, const AgreementReturn::Totals& totals)
    : m_return(ret), m_totals(totals)
{}

QString ReceiptFiller::fileName(const QString& number, const QDateTime& moment)
{
    // The agreement's file name rule, with the receipt's word and the return's time.
    QString name = documentFileName(number, QVariant(moment));
    name.replace(0, QStringLiteral("Договор").size(), QStringLiteral("Квитанция"));
    name.insert(name.size() - QStringLiteral(".docx").size(), moment.toString(QStringLiteral(" HH-mm")));
    return name;
}

QString ReceiptFiller::rulesText(const RentalRules& rules)
{
    return QStringLiteral("сутки по 24 ч от выдачи, начатые сутки длиннее %1 — полные, не менее %2 сут.; "
                          "сутки просрочки: тариф × %3 + %4 руб.")
        .arg(graceText(rules.graceMinutes))
        .arg(rules.minimumDays)
        .arg(rules.lateFactor.format(programLocale(), 2, false), money(rules.lateFine));
}

void ReceiptFiller::fillTables(docx::Document& document) const
{
    QList<QStringList> returned;
    for (const AgreementReturn::Position& p : m_return.positions()) {
        if (!p.returning)
            continue;
        returned.append({QString::number(returned.size() + 1),
                         positionDescription(p.type, p.brand, p.model, p.serialNumber),
                         QString::number(p.charge.days), money(p.rate), money(p.charge.rent),
                         QString::number(p.charge.lateDays), money(p.charge.lateFee)});
    }
    fillTable(document, 1, 7, returned);

    const AgreementReturn::Totals& t = m_totals;
    const QList<std::tuple<PaymentKind, Money, QString>> movements = {
        {PaymentKind::Rent, t.takenRent, QString()},
        {PaymentKind::LateFee, t.takenLate, QString()},
        {PaymentKind::Other, t.takenOther, QString()},
        {PaymentKind::Rent, t.keptRent, fromDepositNote()},
        {PaymentKind::LateFee, t.keptLate, fromDepositNote()},
        {PaymentKind::Other, t.keptOther, fromDepositNote()},
        {PaymentKind::DepositKept, t.kept, QString()},
        {PaymentKind::DepositReturned, t.depositBack, QString()},
        {PaymentKind::RentRefunded, t.refund, QString()},
    };
    QList<QStringList> payments;
    for (const auto& [kind, amount, note] : movements)
        if (amount > Money())
            payments.append(
                {QString::number(payments.size() + 1), paymentKindText(int(kind)), money(amount), note});
    if (payments.isEmpty())
        payments.append({QString(), QStringLiteral("нет"), QString(), QString()});
    fillTable(document, 2, 4, payments);
}

docx::Document ReceiptFiller::fill(const QString& templatePath) const
{
    docx::Document document = docx::Document::fromTemplate(templatePath);
    fillTables(document);
    const AgreementReturn& r = m_return;
    const AgreementReturn::Totals& t = m_totals;
    const QVariant handedOut(r.handedOut());
    const QVariant returnDue = r.returnDue().isValid() ? QVariant(r.returnDue()) : QVariant();
    const QVariant moment(r.moment());
    Money rent, late;
    int out = 0;
    for (const AgreementReturn::Position& p : r.positions()) {
        if (!p.returning) {
            ++out;
            continue;
        }
        rent = rent.plus(p.charge.rent, chargeLabel());
        late = late.plus(p.charge.lateFee, chargeLabel());
    }
    const QList<std::pair<QString, QString>> placeholders = {
        {QStringLiteral("[AgrN]"), numberText(r.number())},
        {QStringLiteral("[AgrDt]"), dateText(r.date().isValid() ? QVariant(r.date()) : QVariant())},
        {QStringLiteral("[ClntNm]"), r.client()},
        {QStringLiteral("[IssDt]"), dateText(handedOut)},
        {QStringLiteral("[IssTime]"), timeText(handedOut)},
        {QStringLiteral("[RtnDt]"), dateText(returnDue)},
        {QStringLiteral("[RtnTime]"), timeText(returnDue)},
        {QStringLiteral("[RetDt]"), dateText(moment)},
        {QStringLiteral("[RetTime]"), timeText(moment)},
        {QStringLiteral("[Rules]"), rulesText(r.rules())},
        {QStringLiteral("[RetRent]"), money(rent)},
        {QStringLiteral("[RetLate]"), money(late)},
        {QStringLiteral("[OthNote]"), r.otherNote()},
        {QStringLiteral("[OthChrg]"), money(r.otherCharge())},
        {QStringLiteral("[Charged]"), money(t.charged)},
        {QStringLiteral("[PaidBefore]"), money(t.paid)},
        {QStringLiteral("[Taken]"), money(t.taken.plus(t.change, QStringLiteral("Принято")))},
        {QStringLiteral("[Change]"), money(t.change)},
        {QStringLiteral("[DpstHeld]"), money(t.depositHeld)},
        {QStringLiteral("[DpstKept]"), money(t.kept)},
        {QStringLiteral("[DpstBack]"), money(t.depositBack)},
        {QStringLiteral("[Owed]"), money(t.left)},
        {QStringLiteral("[Refund]"), money(t.refund)},
        {QStringLiteral("[StillOut]"),
         out == 0 ? QStringLiteral("Инструмент по договору возвращён полностью.")
                  : QStringLiteral("У Арендатора остаётся инструмент по договору: %1 поз.").arg(out)},
    };
    document.replaceAll(placeholders);
    return document;
}

} // namespace arenda
