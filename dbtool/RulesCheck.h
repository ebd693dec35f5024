#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace arenda {

class SqlConnection;

// What `arenda-db check` reports about the desk's money, on either engine, once a database has
// the return desk's addition: payments of more than zero and of a known kind, other charges of
// more than zero, the one row of the desk's rules within the bounds the program keeps, settled
// positions with all four figures (days, late days, rent, late fee) of no negative money, and no
// position back before its agreement was handed out. Prints each finding (up to a limit of a
// kind, the rest counted) or that all is in order; returns one summary per kind found. Raises a
// DatabaseError when the engine fails.
QStringList checkMoneyRules(SqlConnection& connection, QTextStream& out);

// What `arenda-db check` reports about the tools' repairs and write-offs once a database has
// schema addition 3, as checkMoneyRules does for the money: a repair without a start, one whose
// end is not after its start, repairs of one tool that overlap, a write-off without a reason.
QStringList checkToolLifeRules(SqlConnection& connection, QTextStream& out);

} // namespace arenda
