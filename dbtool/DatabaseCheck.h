#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace arenda {

class SqlConnection;

// What `arenda-db check` reports about a database file, line by line on `out`: the version, the
// engine's integrity check (every message it gives, up to a limit, also when the check itself
// ends in an error), references to rows that do not exist, the storage rules that a hand edit
// can break (money that is not a whole number of ten-thousandths or beyond the range the program
// holds, texts over their length, with a NUL or not in UTF-8, dates not in the stored form or
// of the year 0, positions without an agreement) and the row count of each table. Returns one summary per
// kind of problem found; empty when the file is in order. Raises a ToolError when the file cannot be opened
// or is of another version.
class DatabaseCheck
{
public:
    // Lines of one kind printed at most; the rest are counted.
    static constexpr int MaxLines = 100;

    DatabaseCheck(QString path, QString password, QTextStream& out);
    QStringList run();

    // The findings in one row of the engine's integrity check, one line each: none for "ok",
    // and without the heading that names the database.
    static QStringList integrityFindings(const QString& row);

    // The storage rules a database on a server keeps only by its column types, which allow
    // more than the program holds: money (numeric) beyond ±922 337 203 685 477,5807, NaN or
    // infinite; dates outside the years 0001–9999 or infinite. Prints the rows that break
    // them as the file's check does; returns the summary of what was found, nothing when all is
    // in order.
    static std::optional<QString> checkServerValues(SqlConnection& connection, QTextStream& out);

private:
    QString m_path;
    QString m_password;
    QTextStream& m_out;
};

} // namespace arenda
