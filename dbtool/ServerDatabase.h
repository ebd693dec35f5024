#pragma once

#include <QString>
#include <QTextStream>
#include <memory>

namespace arenda {

class PgConnection;
class SqlConnection;

// Whether arenda-db's database argument names a server (a postgresql:// URI) rather than a file.
bool isServerLocation(const QString& location);

// Connects to the database on a server with the role's password; with `checkVersion` the
// program's tables must be there with the version this program requires. Raises a ToolError
// with a Russian sentence (the server's words in parentheses).
std::unique_ptr<PgConnection> openServerDatabase(const QString& uri, const QString& password,
                                                 bool checkVersion = true);

// A file or a server database, opened as openDatabaseFile or openServerDatabase do.
std::unique_ptr<SqlConnection> openDatabase(const QString& location, const QString& password,
                                            bool checkVersion = true);

// Creates the program's tables in a server database that has none of them yet.
void createServerSchema(PgConnection& connection);
// Removes the program's tables (with their rows, triggers and notifying function) from a server
// database, in one transaction. Raises a DatabaseError.
void dropServerSchema(PgConnection& connection);

// What arenda-db check says of a server database: the version, the row counts of the tables.
// The server itself keeps the references and the types; returns false when something is wrong.
bool checkServerDatabase(PgConnection& connection, QTextStream& out);

} // namespace arenda
