#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace arenda {

class DatabaseLocation;

// What `arenda-db check` reports about a database, line by line on `out`: the version, the
// engine's own checks where the engine does not keep its rules itself (its integrity check,
// every message it gives up to a limit, also when the check itself ends in an error; references
// to rows that do not exist), the storage rules that a hand edit or another program can break
// (StorageCheck: money that is not a whole number of ten-thousandths or beyond the range the
// program holds, texts over their length, with a NUL or not in UTF-8, dates not in the stored
// form or outside the years 0001–9999, positions without an agreement), the row count of each
// table, and on a database that announces its changes to the desks whether every table does.
// Returns one summary per kind of problem found; empty when the database is in order. Raises a
// ToolError when it cannot be opened or is of another version, and when a signal stops it.
class DatabaseCheck
{
public:
    // Lines of one kind printed at most; the rest are counted.
    static constexpr int MaxLines = 100;

    DatabaseCheck(const DatabaseLocation& location, QString password, QTextStream& out);
    QStringList run();

private:
    const DatabaseLocation& m_location;
    QString m_password;
    QTextStream& m_out;
};

} // namespace arenda
