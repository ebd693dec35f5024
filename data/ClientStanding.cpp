#include "data/ClientStanding.h"

#include "data/AgreementBalances.h"
#include "data/ClientCard.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

namespace arenda {

namespace {

// The client's agreements (index ixRntAgrClnt), those overdue longest first.
const QString AgreementsSql =
    QStringLiteral("SELECT RntAgrID, N, IssDt, RtnDt, FactRtnDt FROM RntAgr WHERE Clnt = :client "
                   "ORDER BY RtnDt, RntAgrID");

} // namespace

ClientStanding ClientStanding::read(SqlConnection& connection, const AgreementBalances& balances,
                                    qint64 client, const QDateTime& now)
{
    ClientStanding standing;
    const ClientCard::Stop stop = ClientCard::readStop(connection, client);
    standing.stopped = stop.date.isValid();
    standing.stopReason = stop.reason;
    const std::unique_ptr<SqlStatement> query = connection.prepare(AgreementsSql);
    query->bind(QStringLiteral("client"), client);
    while (query->next()) {
        const qint64 key = query->int64(0);
        const bool out = !query->isNull(2) && query->isNull(4);
        if (out && !standing.overdue && !query->isNull(3)) {
            const QDateTime due = dateTimeFromStorage(query->text(3));
            if (due.isValid() && due < now) {
                standing.overdue = true;
                standing.overdueNumber = query->isNull(1) ? QString() : query->text(1);
            }
        }
        if (const std::optional<Money> owed = balances.owed(key, now); owed && *owed > Money()) {
            if (const std::optional<Money> sum = Money::sum(standing.debt, *owed))
                standing.debt = *sum;
        }
    }
    return standing;
}

QString ClientStanding::question(const QString& name) const
{
    const bool owes = debt > Money();
    if (!stopped && !overdue && !owes)
        return QString();
    QString stop;
    if (stopped)
        stop = (stopReason.trimmed().isEmpty()
                    ? QStringLiteral("Клиент «%1» в стоп-листе.").arg(name)
                    : QStringLiteral("Клиент «%1» в стоп-листе: %2").arg(name, stopReason.trimmed())) +
               QLatin1Char('\n');
    // A reason ended by its own mark keeps it.
    if (stopped && stop.size() >= 2 && !QStringLiteral(".!?…").contains(stop.at(stop.size() - 2)))
        stop.insert(stop.size() - 1, QLatin1Char('.'));
    if (!overdue && !owes)
        return stop + QStringLiteral("Продолжить?");
    QString text = stop + QStringLiteral("У клиента «%1»").arg(name);
    if (overdue)
        text += overdueNumber.trimmed().isEmpty()
                    ? QStringLiteral(" просрочен договор без номера")
                    : QStringLiteral(" просрочен договор № %1").arg(overdueNumber);
    if (overdue && owes)
        text += QStringLiteral(" и");
    if (owes)
        text += QStringLiteral(" долг %1 руб.").arg(debt.format());
    else
        text += QLatin1Char('.');
    return text + QStringLiteral(" Продолжить?");
}

} // namespace arenda
