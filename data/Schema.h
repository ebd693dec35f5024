#pragma once

#include <QString>
#include <QStringList>

namespace arenda {

class SqlConnection;
class SqlDialect;

// The version that the version record of a database file must carry for this program.
inline constexpr char RequiredDbVersion[] = "20191106";

// The program's tables, in the order in which they can be filled (a table after those it
// refers to), the version record's table last.
const QStringList& schemaTables();

// The statements of one part of the program's schema in the variant of SQL that the engine
// reads (SqlDialect::schemaName): "schema" makes the tables, indexes and the version record
// (data/schema.sql for the file, data/schema-postgresql.sql for a server), "drop" takes them
// away again. Each part is a resource schema/VARIANT/PART.sql, so that a further part (a
// numbered addition of tables and columns) is one more file for each variant. Raises a
// DatabaseError when the variant has no such part.
QString schemaSql(const SqlDialect& dialect, const QString& part = QStringLiteral("schema"));

// Creates the tables, indexes and the version record in a database without the program's
// tables, in one transaction: either all of it is there afterwards or nothing. Raises a
// DatabaseError.
void createSchema(SqlConnection& connection);

// Takes the program's tables with their rows (and what the schema made beside them) out of the
// database again, in one transaction. Raises a DatabaseError.
void dropSchema(SqlConnection& connection);

// Whether the database holds the program's version table.
bool hasSchema(SqlConnection& connection);

// Field Ver of the first row of "SELECT * FROM DBInfo"; empty text when there is no row.
// Raises a DatabaseError when the table cannot be read.
QString readDbVersion(SqlConnection& connection);

} // namespace arenda
