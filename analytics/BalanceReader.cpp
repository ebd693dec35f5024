#include "analytics/BalanceReader.h"

#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

namespace arenda {

namespace {

Money moneyAt(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? Money() : Money::fromUnits(statement.int64(column));
}

QDateTime dateTimeAt(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? QDateTime() : dateTimeFromStorage(statement.text(column));
}

std::unique_ptr<SqlStatement> prepared(SqlConnection& connection, const QString& sql,
                                       const BalanceReader::Values& values)
{
    std::unique_ptr<SqlStatement> statement = connection.prepare(sql);
    for (const auto& [name, value] : values)
        statement->bind(name, value);
    return statement;
}

} // namespace

QHash<qint64, AgreementBalance> BalanceReader::read(SqlConnection& connection, const RentalRules& rules,
                                                    const QString& condition, const Values& values)
{
    QHash<qint64, AgreementBalance> balances;
    {
        const auto query = prepared(
            connection,
            QStringLiteral("SELECT a.RntAgrID, a.IssDt, a.RtnDt, a.FactRtnDt, a.Dpst FROM RntAgr a WHERE ") +
                condition,
            values);
        while (query->next()) {
            AgreementBalance& balance = balances[query->int64(0)];
            balance.handedOut = dateTimeAt(*query, 1);
            balance.returnDue = dateTimeAt(*query, 2);
            balance.returned = dateTimeAt(*query, 3);
            balance.depositHeld = moneyAt(*query, 4);
        }
    }
    // The other statements: by the condition through the agreements.
    const auto from = [&](const QString& table, const QString& alias) -> QString {
        return QStringLiteral(" FROM %1 %2 JOIN RntAgr a ON a.RntAgrID = %2.Agr WHERE ").arg(table, alias) +
               condition;
    };
    const QString paidLabel = QStringLiteral("Оплачено");
    const QString chargeText = chargeLabel();
    {
        // Settled positions in one group per agreement; those still counting by their rate.
        const auto query = prepared(
            connection,
            QStringLiteral("SELECT p.Agr, CASE WHEN p.Chrg IS NULL THEN 1 ELSE 0 END AS Counting, "
                           "CASE WHEN p.Chrg IS NULL THEN p.RntPrc END AS Rate, count(*), sum(p.Chrg), "
                           "sum(p.LateFee), sum(p.Pay)") +
                from(QStringLiteral("ArgObj"), QStringLiteral("p")) +
                QStringLiteral(" GROUP BY p.Agr, Counting, Rate"),
            values);
        while (query->next()) {
            const auto found = balances.find(query->int64(0));
            if (found == balances.end())
                continue;
            AgreementBalance& balance = *found;
            if (query->int64(1) == 1) {
                const Money rate = moneyAt(*query, 2);
                for (qint64 n = query->int64(3); n > 0; --n)
                    balance.addCounting(rules, rate);
            } else {
                balance.settledCharge = balance.settledCharge.plus(moneyAt(*query, 4), chargeText)
                                            .plus(moneyAt(*query, 5), chargeText);
            }
            balance.paid = balance.paid.plus(moneyAt(*query, 6), paidLabel);
        }
    }
    {
        const auto query = prepared(connection,
                                    QStringLiteral("SELECT c.Agr, sum(c.Amt)") +
                                        from(QStringLiteral("AgrChrg"), QStringLiteral("c")) +
                                        QStringLiteral(" GROUP BY c.Agr"),
                                    values);
        while (query->next()) {
            const auto found = balances.find(query->int64(0));
            if (found != balances.end())
                found->settledCharge = found->settledCharge.plus(moneyAt(*query, 1), chargeText);
        }
    }
    {
        // Late fees and other charges paid count as paid (rent paid is in the positions' Pay);
        // a deposit returned or kept is no longer held.
        const auto query = prepared(
            connection,
            QStringLiteral("SELECT y.Agr, sum(CASE WHEN y.Kind IN (2, 3) THEN y.Amt END), "
                           "sum(CASE WHEN y.Kind IN (5, 6) THEN y.Amt END)") +
                from(QStringLiteral("AgrPay"), QStringLiteral("y")) + QStringLiteral(" GROUP BY y.Agr"),
            values);
        while (query->next()) {
            const auto found = balances.find(query->int64(0));
            if (found == balances.end())
                continue;
            found->paid = found->paid.plus(moneyAt(*query, 1), paidLabel);
            found->depositHeld = found->depositHeld.minus(moneyAt(*query, 2), QStringLiteral("Залог"));
        }
    }
    return balances;
}

} // namespace arenda
