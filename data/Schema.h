#pragma once

#include <QString>
#include <QStringList>

namespace arenda {

class SqlConnection;
class SqlDialect;

// The version that the version record of a database file must carry for this program.
inline constexpr char RequiredDbVersion[] = "20191106";

// The highest numbered addition to the seed's schema that this program knows. The seed's tables,
// columns and version record stay as they are; what the program adds lives in new tables and in
// new columns that may be empty, one numbered addition after another (schema/VARIANT/addition-N
// .sql), and the database records the highest one applied in DBAdd.Ver.
inline constexpr int KnownAdditions = 3;

// The program's tables, in the order in which they can be filled (a table after those it
// refers to), the additions' tables after the seed's, the version records' tables last.
const QStringList& schemaTables();

// The statements of one part of the program's schema in the variant of SQL that the engine
// reads (SqlDialect::schemaName): "schema" makes the seed's tables, indexes and the version
// record (data/schema/VARIANT/schema.sql), "addition-N" makes addition N, "drop" takes
// everything away again. Each part is a resource schema/VARIANT/PART.sql, so that a further part (a
// numbered addition of tables and columns) is one more file for each variant. Raises a
// DatabaseError when the variant has no such part.
QString schemaSql(const SqlDialect& dialect, const QString& part = QStringLiteral("schema"));

// Creates the tables, indexes and the version record in a database without the program's
// tables, with every addition this program knows, in one transaction: either all of it is there
// afterwards or nothing. Raises a DatabaseError.
void createSchema(SqlConnection& connection);

// The additions version of the database: the highest addition applied, 0 when it has none (no
// DBAdd table, or an empty one). Raises a DatabaseError when it cannot be read.
int readAdditionsVersion(SqlConnection& connection);

// Applies the additions after `from` up to `to` (KnownAdditions unless a test makes a database
// of an earlier version) and records the version, inside the caller's write transaction (or one
// of its own when there is none). Raises a DatabaseError.
void applyAdditions(SqlConnection& connection, int from, int to = KnownAdditions);

// Takes the program's tables with their rows (and what the schema made beside them) out of the
// database again, in one transaction. Raises a DatabaseError.
void dropSchema(SqlConnection& connection);

// Whether the database holds the program's version table.
bool hasSchema(SqlConnection& connection);

// Field Ver of the first row of "SELECT * FROM DBInfo"; empty text when there is no row.
// Raises a DatabaseError when the table cannot be read.
QString readDbVersion(SqlConnection& connection);

} // namespace arenda
