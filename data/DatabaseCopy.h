#pragma once

#include "dataset/TableCopy.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace arenda {

class SqlConnection;

// Copies the program's whole database between two databases on either engine (a file onto a
// server to move a desk there, a server into a file for a backup or a laptop) and verifies the
// copy. The target already has the program's empty tables (createSchema) with their version
// record.
class DatabaseCopy
{
public:
    // A table compared after the copy.
    struct TableResult
    {
        QString table;
        TableCopy::Summary source;
        TableCopy::Summary target;
        bool matches() const { return source == target; }
    };

    // Copies the rows of every table but the version record in one transaction of the target,
    // keys kept, and makes the target's new keys go on past them. progress as TableCopy's.
    static void copy(SqlConnection& source, SqlConnection& target, const TableCopy::Progress& progress = {});
    // Told before each table is compared and at the end: how many of how many are done.
    using Progress = std::function<void(int done, int total)>;
    // Row counts and checksums on both sides of every table of the program that the source has
    // (a database of older additions has fewer), over the columns it has; progress tells of
    // the source's side.
    static std::vector<TableResult> verify(SqlConnection& source, SqlConnection& target,
                                           const Progress& progress = {});
    // The same in its steps, for sides read apart (one side on another thread): the tables and
    // columns of the source that are compared, the summaries of one side, and the results.
    struct Compared
    {
        QString table;
        QStringList columns;
        QString order;
    };
    static std::vector<Compared> compared(SqlConnection& source);
    static std::vector<TableCopy::Summary>
    summarize(SqlConnection& connection, const std::vector<Compared>& tables, const Progress& progress = {});
    static std::vector<TableResult> results(const std::vector<Compared>& tables,
                                            const std::vector<TableCopy::Summary>& source,
                                            const std::vector<TableCopy::Summary>& target);
    // The program's tables that the database has, in schemaTables()' order.
    static QStringList tablesIn(SqlConnection& connection);
    // The columns of a table of the program (columnsOf) that the database's table has.
    static QStringList columnsIn(SqlConnection& connection, const QString& table);
    // The columns of a table of the program, in the schema's order, and its key ("" for none).
    static QStringList columnsOf(const QString& table);
    static QString keyOf(const QString& table);
};

} // namespace arenda
