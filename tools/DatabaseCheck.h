#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace arenda {

// What `arenda-db check` reports about a database file, line by line on `out`: the version, the
// engine's integrity check (every message it gives, up to a limit, also when the check itself
// ends in an error), references to rows that do not exist, the storage rules that a hand edit
// can break (money that is not a whole number of ten-thousandths, texts over their length,
// dates not in the stored form, positions without an agreement) and the row count of each
// table. Returns one summary per kind of problem found; empty when the file is in order.
// Raises a ToolError when the file cannot be opened or is of another version.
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

private:
    QString m_path;
    QString m_password;
    QTextStream& m_out;
};

} // namespace arenda
