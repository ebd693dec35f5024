#include "analytics/ClientsReport.h"

#include "analytics/IncomeReport.h"
#include "data/AgreementBalances.h"
#include "data/Settlement.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <QHash>
#include <algorithm>

namespace arenda {

ClientsReport ClientsReport::compute(SqlConnection& connection, const ReportPeriod& period,
                                     const QDateTime& now)
{
    ClientsReport report;
    report.period = period;
    report.now = now;
    QHash<qint64, Client> byKey;
    const QString label = QStringLiteral("Доход");
    const QString from = dateTimeToStorage(period.start());
    const QString to = dateTimeToStorage(period.end());
    // Each agreement's client (agreements without one count for nobody).
    QHash<qint64, qint64> clientOf;
    {
        const auto query =
            connection.prepare(QStringLiteral("SELECT RntAgrID, Clnt FROM RntAgr WHERE Clnt IS NOT NULL"));
        while (query->next())
            clientOf.insert(query->int64(0), query->int64(1));
    }
    // Debts: every agreement's balance as the desk keeps it, by the desk's rules now, of the
    // agreements handed out by now (a booking owes nothing yet). Read before the income, whose
    // movements are then mostly among the pages the engine has just read.
    const RentalRules rules = readRentalRules(connection);
    AgreementBalances balances;
    balances.read(connection, rules);
    const QString debtLabel = QStringLiteral("Долг");
    for (auto it = clientOf.constBegin(); it != clientOf.constEnd(); ++it) {
        if (balances.isBeyondRange(it.key()))
            throw DatabaseError(Money::tooLargeText(chargeLabel()));
        const AgreementBalance* balance = balances.find(it.key());
        if (!balance || !balance->handedOut.isValid() || balance->handedOut > now)
            continue;
        const Money owed = balance->owed(rules, now);
        if (owed.units() <= 0)
            continue;
        Client& client = byKey[it.value()];
        client.debt = client.debt.plus(owed, debtLabel);
        ++client.agreementsOwing;
    }
    const auto addIncome = [&](SqlStatement& query) {
        query.bind(QStringLiteral("from"), from);
        query.bind(QStringLiteral("to"), to);
        while (query.next()) {
            if (query.isNull(1))
                continue;
            const auto client = clientOf.constFind(query.int64(0));
            if (client == clientOf.constEnd())
                continue;
            Client& c = byKey[*client];
            c.income = c.income.plus(Money::fromUnits(query.int64(1)), label);
        }
    };
    // The money movements of the period that are income, one by one, given to the agreement's
    // client here: joining each to its agreement costs the engine more than the whole pass.
    {
        const auto query =
            connection.prepare(QStringLiteral("SELECT y.Agr, ") + IncomeReport::signedAmount() +
                               QStringLiteral(" FROM AgrPay y WHERE y.Dt >= :from AND y.Dt < :to AND ") +
                               IncomeReport::paymentCondition());
        IncomeReport::bindPaymentCondition(*query);
        addIncome(*query);
    }
    // The rent paid on agreements of the period without money movements.
    addIncome(*connection.prepare(QStringLiteral(
        "SELECT p.Agr, sum(p.Pay) FROM ArgObj p WHERE p.Agr IN (SELECT a.RntAgrID FROM RntAgr a WHERE "
        "a.Dt >= :from AND a.Dt < :to AND NOT EXISTS (SELECT 1 FROM AgrPay y WHERE y.Agr = a.RntAgrID)) "
        "GROUP BY p.Agr")));
    {
        const auto query = connection.prepare(QStringLiteral("SELECT ClntID, Nm, Tel FROM Clnt"));
        while (query->next()) {
            const auto found = byKey.find(query->int64(0));
            if (found == byKey.end())
                continue;
            found->key = query->int64(0);
            found->name = query->text(1);
            found->telephone = query->text(2);
        }
    }
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        if (it->income.units() == 0 && it->debt.units() == 0)
            continue;
        it->key = it.key();
        report.totalIncome = report.totalIncome.plus(it->income, label);
        report.totalDebt = report.totalDebt.plus(it->debt, debtLabel);
        report.clients.push_back(*it);
    }
    std::sort(report.clients.begin(), report.clients.end(), [](const Client& a, const Client& b) {
        if (a.income != b.income)
            return a.income > b.income;
        if (a.debt != b.debt)
            return a.debt > b.debt;
        const int byName = QString::localeAwareCompare(a.name, b.name);
        return byName != 0 ? byName < 0 : a.key < b.key;
    });
    for (size_t i = 0; i < report.clients.size() && report.top.size() < size_t(TopCount); ++i)
        if (report.clients[i].income.units() > 0)
            report.top.push_back(i);
    return report;
}

ReportTable ClientsReport::table() const
{
    ReportTable t;
    t.title = QStringLiteral("Клиенты");
    t.addColumn(QStringLiteral("Клиент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Телефон"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Доход за период"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Долг"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Договоров с долгом"), ReportTable::Kind::Integer);
    for (const Client& c : clients)
        t.rows.push_back({c.name, c.telephone, QVariant::fromValue(c.income), QVariant::fromValue(c.debt),
                          qint64(c.agreementsOwing)});
    return t;
}

} // namespace arenda
