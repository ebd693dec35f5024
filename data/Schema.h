#pragma once

#include <QString>

namespace arenda {

class Connection;

// The version that the version record of a database file must carry for this program.
inline constexpr char RequiredDbVersion[] = "20191106";

// Creates the tables, indexes and the version record in an empty database, in one
// transaction: either all of it is there afterwards or nothing. Raises a DatabaseError.
void createSchema(Connection& connection);

// The statements that createSchema runs.
QString schemaSql();

// Field Ver of the first row of "SELECT * FROM DBInfo"; empty text when there is no row.
// Raises a DatabaseError when the table cannot be read.
QString readDbVersion(Connection& connection);

} // namespace arenda
