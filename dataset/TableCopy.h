#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace arenda {

class SqlConnection;

// Copies the rows of tables between two databases, whatever their engines, keys included, and
// tells whether two copies hold the same rows.
class TableCopy
{
public:
    // Called now and then with the table and the rows copied so far.
    using Progress = std::function<void(const QString& table, qint64 rows)>;

    // Copies every row of the table from source into the same table of target (which must
    // exist with at least the source's columns); returns the number of rows. Runs inside the
    // caller's transaction, if any. The keys are copied as they are; the target's
    // SqlDialect::setKeysPast makes its new keys go on past them.
    static qint64 copyRows(SqlConnection& source, SqlConnection& target, const QString& table,
                           const Progress& progress = {});

    // The number of rows and a checksum of their values (SHA-256 over the rows in key order,
    // every value in the form the dataset layer keeps it, a decimal the engine keeps beyond it
    // by its exact text), equal for equal rows on both engines.
    struct Summary
    {
        qint64 rows = 0;
        QByteArray checksum; // hex
        bool operator==(const Summary& other) const = default;
    };
    static Summary summarize(SqlConnection& connection, const QString& table, const QStringList& columns,
                             const QString& orderBy);
};

} // namespace arenda
