#pragma once

#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace arenda {

class AgreementBalances;
class SqlConnection;
struct RentalRules;

// A client's life with the desk: their agreements with what each cost, what was paid and what
// is owed (from the balances kept for every agreement), and the stop-list mark with its reason
// (schema addition 3: Clnt.StopDt, Clnt.StopNote).
struct ClientCard
{
    struct Agreement
    {
        qint64 key = 0;
        QString number;
        QDateTime date;
        QDateTime handedOut;
        QDateTime returnDue;
        QDateTime returned;
        int positions = 0;
        std::optional<Money> charged; // nothing: beyond money's range
        std::optional<Money> paid;
        std::optional<Money> owed; // negative: paid in advance
        bool overdue = false;      // out beyond its planned return at the moment read
        bool dueToday = false;     // out, due back later that day
    };

    qint64 client = 0;
    QString name;
    QString passport;
    QString address;
    QString telephone;
    QDateTime stopDate; // invalid: not on the stop-list
    QString stopReason;
    std::vector<Agreement> agreements; // the latest first
    Money charged;                     // the sums of the agreements that could be counted
    Money paid;
    Money owed; // what the agreements owe where they owe more than nothing

    bool isStopped() const { return stopDate.isValid(); }

    // Reads the client's card at `now`: the client's row and agreements (index ixRntAgrClnt),
    // their positions counted by agreement, the money from the balances kept. Nothing when there
    // is no such client. Raises a DatabaseError.
    static std::optional<ClientCard> read(SqlConnection& connection, const AgreementBalances& balances,
                                          const RentalRules& rules, qint64 client, const QDateTime& now);

    // The client's stop-list mark alone (empty reason and invalid date when there is none, or
    // the database has no addition 3).
    struct Stop
    {
        QDateTime date;
        QString reason;
    };
    static Stop readStop(SqlConnection& connection, qint64 client);
    // Puts the client on the stop-list at `at` for the reason (not empty, at most 255
    // characters), or takes them off it; in a transaction of its own. Raises a DatabaseError with
    // the reason it is refused.
    static void setStop(SqlConnection& connection, qint64 client, const QDateTime& at, const QString& reason);
    static void clearStop(SqlConnection& connection, qint64 client);
};

} // namespace arenda
