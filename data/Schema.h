#pragma once

#include <QString>
#include <QStringList>

namespace arenda {

class SqlConnection;

// The version that the version record of a database file must carry for this program.
inline constexpr char RequiredDbVersion[] = "20191106";

// The program's tables, in the order in which they can be filled (a table after those it
// refers to), the version record's table last.
const QStringList& schemaTables();

// Creates the tables, indexes and the version record in an empty database, in one
// transaction: either all of it is there afterwards or nothing. On a server the database must
// not hold the program's tables yet. Raises a DatabaseError.
void createSchema(SqlConnection& connection);

// The statements that createSchema runs: for the file, or for a server.
QString schemaSql(bool server = false);

// Whether the database holds the program's version table.
bool hasSchema(SqlConnection& connection);

// Field Ver of the first row of "SELECT * FROM DBInfo"; empty text when there is no row.
// Raises a DatabaseError when the table cannot be read.
QString readDbVersion(SqlConnection& connection);

} // namespace arenda
