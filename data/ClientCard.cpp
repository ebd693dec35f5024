#include "data/ClientCard.h"

#include "data/AgreementBalances.h"
#include "data/ColumnValues.h"
#include "data/DeskDay.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/FieldKind.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

namespace arenda {

namespace {

const QString ClientSql = QStringLiteral("SELECT Nm, Psprt, Adr, Tel FROM Clnt WHERE ClntID = :client");
const QString StopSql = QStringLiteral("SELECT StopDt, StopNote FROM Clnt WHERE ClntID = :client");
// The client's agreements (index ixRntAgrClnt) with their positions counted (index ixArgObjAgr).
const QString AgreementsSql = QStringLiteral(
    "SELECT RntAgrID, N, Dt, IssDt, RtnDt, FactRtnDt, (SELECT count(*) FROM ArgObj WHERE ArgObj.Agr = "
    "RntAgr.RntAgrID) FROM RntAgr WHERE Clnt = :client ORDER BY Dt DESC, RntAgrID DESC");
const QString SetStopSql =
    QStringLiteral("UPDATE Clnt SET StopDt = :StopDt, StopNote = :StopNote WHERE ClntID = :client");

// A date-time as the marks take it: nothing when there is none.
QVariant markValue(const QDateTime& value)
{
    return value.isValid() ? QVariant(value) : QVariant();
}

bool hasStopList(SqlConnection& connection)
{
    return connection.dialect().hasTable(connection, QStringLiteral("ObjRpr"));
}

void writeStop(SqlConnection& connection, qint64 client, const QVariant& at, const QVariant& reason)
{
    if (!hasStopList(connection))
        throw DatabaseError(
            QStringLiteral("В базе данных нет стоп-листа: обновите её для этой версии программы."));
    WriteTransaction transaction(connection);
    const std::unique_ptr<SqlStatement> update = connection.prepare(SetStopSql);
    update->bind(QStringLiteral("StopDt"), at);
    update->bind(QStringLiteral("StopNote"), reason);
    update->bind(QStringLiteral("client"), client);
    update->exec();
    transaction.commit();
}

} // namespace

std::optional<ClientCard> ClientCard::read(SqlConnection& connection, const AgreementBalances& balances,
                                           const RentalRules& rules, qint64 client, const QDateTime& now)
{
    ClientCard card;
    card.client = client;
    {
        const std::unique_ptr<SqlStatement> q = connection.prepare(ClientSql);
        q->bind(QStringLiteral("client"), client);
        if (!q->next())
            return std::nullopt;
        card.name = textOf(*q, 0);
        card.passport = textOf(*q, 1);
        card.address = textOf(*q, 2);
        card.telephone = textOf(*q, 3);
    }
    const Stop stop = readStop(connection, client);
    card.stopDate = stop.date;
    card.stopReason = stop.reason;
    const std::unique_ptr<SqlStatement> q = connection.prepare(AgreementsSql);
    q->bind(QStringLiteral("client"), client);
    while (q->next()) {
        Agreement a;
        a.key = q->int64(0);
        a.number = textOf(*q, 1);
        a.date = dateTimeOf(*q, 2);
        a.handedOut = dateTimeOf(*q, 3);
        a.returnDue = dateTimeOf(*q, 4);
        a.returned = dateTimeOf(*q, 5);
        a.positions = int(q->int64(6));
        const DeskDay::AgreementMark mark = DeskDay::agreementMark(
            markValue(a.handedOut), markValue(a.returnDue), markValue(a.returned), now);
        a.overdue = mark == DeskDay::AgreementMark::Overdue;
        a.dueToday = mark == DeskDay::AgreementMark::DueToday;
        if (const AgreementBalance* balance = balances.find(a.key)) {
            try {
                a.charged = balance->charged(rules, now);
                a.paid = balance->paid;
                a.owed = balance->owed(rules, now);
            } catch (const DatabaseError&) {
                a.charged.reset(); // beyond money's range: shown as such
                a.owed.reset();
            }
        }
        if (a.charged)
            card.charged = Money::sum(card.charged, *a.charged).value_or(card.charged);
        if (a.paid)
            card.paid = Money::sum(card.paid, *a.paid).value_or(card.paid);
        if (a.owed && *a.owed > Money())
            card.owed = Money::sum(card.owed, *a.owed).value_or(card.owed);
        card.agreements.push_back(std::move(a));
    }
    return card;
}

ClientCard::Stop ClientCard::readStop(SqlConnection& connection, qint64 client)
{
    Stop stop;
    if (!hasStopList(connection))
        return stop;
    const std::unique_ptr<SqlStatement> q = connection.prepare(StopSql);
    q->bind(QStringLiteral("client"), client);
    if (q->next()) {
        stop.date = dateTimeOf(*q, 0);
        stop.reason = textOf(*q, 1);
    }
    return stop;
}

void ClientCard::setStop(SqlConnection& connection, qint64 client, const QDateTime& at, const QString& reason)
{
    const QString text = reason.trimmed();
    if (text.isEmpty())
        throw DatabaseError(QStringLiteral("Укажите причину, по которой клиент в стоп-листе."));
    if (textLength(text) > MaxTextLength)
        throw DatabaseError(QStringLiteral("Причина стоп-листа длиннее 255 знаков."));
    writeStop(connection, client, dateTimeToStorage(at), text);
}

void ClientCard::clearStop(SqlConnection& connection, qint64 client)
{
    writeStop(connection, client, QVariant(), QVariant());
}

} // namespace arenda
