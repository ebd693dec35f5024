#pragma once

#include "dataset/Money.h"

#include <QDateTime>
#include <QString>

namespace arenda {

class AgreementBalances;
class SqlConnection;

// How a client stands with the desk when a new agreement is made for them: the stop-list with
// its reason, an agreement of theirs that is overdue (the one overdue longest) and what their
// agreements owe.
struct ClientStanding
{
    bool stopped = false;
    QString stopReason;
    bool overdue = false;
    QString overdueNumber; // the number of the agreement overdue longest
    Money debt;            // the sum of what each of their agreements owes where it is above zero

    // Reads the client's standing at `now`: the agreements from the database (index
    // ixRntAgrClnt), what they owe from the balances kept. Raises a DatabaseError.
    static ClientStanding read(SqlConnection& connection, const AgreementBalances& balances, qint64 client,
                               const QDateTime& now);

    // "Клиент «NAME» в стоп-листе: REASON." on a line of its own, then "У клиента «NAME»
    // просрочен договор № N и долг X руб.", then "Продолжить?", without the parts that do not
    // apply; empty when none does.
    QString question(const QString& name) const;
};

} // namespace arenda
