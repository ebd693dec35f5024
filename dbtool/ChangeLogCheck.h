#pragma once

#include <QString>
#include <QTextStream>
#include <optional>

namespace arenda {

class SqlConnection;

// The change log's part of `arenda-db check`: every row of the log well formed (a moment, a
// table of the program and a text of fields that reads back; the operation is the schema's own
// rule; a log row
// another program wrote by hand may lack them). Prints its lines on `out`; returns the summary
// of what is wrong, nothing when the log is in order or the database has none.
std::optional<QString> checkChangeLog(SqlConnection& connection, QTextStream& out);

} // namespace arenda
