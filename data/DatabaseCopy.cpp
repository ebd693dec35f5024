#include "data/DatabaseCopy.h"

#include "data/ChangeLog.h"
#include "data/Schema.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QHash>
#include <optional>

namespace arenda {

namespace {

const QHash<QString, QStringList>& tableColumns()
{
    static const QHash<QString, QStringList> columns{
        {QStringLiteral("Clnt"), {"ClntID", "Nm", "Psprt", "Adr", "Tel", "StopDt", "StopNote"}},
        {QStringLiteral("Brnd"), {"BrndID", "BrndNm"}},
        {QStringLiteral("Tp"), {"TpID", "TpNm"}},
        {QStringLiteral("RntObj"),
         {"RntObjID", "Tp", "Brnd", "Mdl", "SN", "RntPrc", "Prc", "Dpst", "WrOffDt", "WrOffNote"}},
        {QStringLiteral("RntAgr"), {"RntAgrID", "Dt", "N", "Clnt", "IssDt", "RtnDt", "Dpst", "FactRtnDt"}},
        {QStringLiteral("ArgObj"),
         {"ArgObjID", "Agr", "Obj", "RntPrc", "Prc", "Pay", "Dpst", "RtnDt", "Days", "LateDays", "Chrg",
          "LateFee"}},
        {QStringLiteral("AgrChrg"), {"AgrChrgID", "Agr", "Dt", "Amt", "Note", "Desk"}},
        {QStringLiteral("AgrPay"), {"AgrPayID", "Agr", "Dt", "Kind", "Amt", "Note", "Desk"}},
        {QStringLiteral("CalcRule"), {"CalcRuleID", "GraceMin", "MinDays", "LateK", "LateFine"}},
        {QStringLiteral("ObjRpr"), {"ObjRprID", "Obj", "BgnDt", "EndDt", "Note", "Desk"}},
        {QStringLiteral("ChgLog"), {"ChgLogID", "Dt", "Desk", "Usr", "Tbl", "RecID", "Op", "Agr", "Chg"}},
        {QStringLiteral("DBAdd"), {"Ver"}},
        {QStringLiteral("DBInfo"), {"Ver"}},
    };
    return columns;
}

} // namespace

QStringList DatabaseCopy::columnsOf(const QString& table)
{
    // An unknown table gives an empty list.
    return tableColumns().value(table);
}

QString DatabaseCopy::keyOf(const QString& table)
{
    return table == QLatin1String("DBInfo") || table == QLatin1String("DBAdd") ? QString()
                                                                               : table + QStringLiteral("ID");
}

void DatabaseCopy::copy(SqlConnection& source, SqlConnection& target, const TableCopy::Progress& progress)
{
    WriteTransaction transaction(target);
    // The rows copied are no changes at a desk: the target logs none of them, and gets the
    // source's log as it is.
    std::optional<ChangeLog::Paused> paused(std::in_place, target);
    // Row by row under the log's triggers a file writes several times slower: they are made
    // again once the rows are in.
    const bool logged = ChangeLog::exists(target);
    if (logged)
        ChangeLog::takeAwayTriggers(target);
    for (const QString& table : schemaTables()) {
        if (table == QLatin1String("DBInfo") || table == QLatin1String("DBAdd"))
            continue; // the target's schema wrote the version records
        if (table == QLatin1String("ChgLog"))
            paused.reset();
        if (table == QLatin1String("CalcRule"))
            target.exec(QStringLiteral("DELETE FROM CalcRule")); // the source's rules, not the defaults
        TableCopy::copyRows(source, target, table, progress);
        target.dialect().setKeysPast(target, table, keyOf(table));
    }
    if (logged)
        ChangeLog::makeTriggers(target);
    transaction.commit();
}

QStringList DatabaseCopy::tablesIn(SqlConnection& connection)
{
    QStringList tables;
    for (const QString& table : schemaTables())
        if (connection.dialect().hasTable(connection, table))
            tables << table;
    return tables;
}

QStringList DatabaseCopy::columnsIn(SqlConnection& connection, const QString& table)
{
    const std::unique_ptr<SqlStatement> query = connection.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(connection.dialect().quoted(table)));
    QStringList present;
    for (int column = 0; column < query->columnCount(); ++column)
        present << query->columnName(column);
    QStringList columns;
    for (const QString& column : columnsOf(table))
        if (present.contains(column, Qt::CaseInsensitive))
            columns << column;
    return columns;
}

std::vector<DatabaseCopy::Compared> DatabaseCopy::compared(SqlConnection& source)
{
    std::vector<Compared> tables;
    for (const QString& table : tablesIn(source)) {
        const QStringList columns = columnsIn(source, table);
        tables.push_back({table, columns, keyOf(table).isEmpty() ? columns.first() : keyOf(table)});
    }
    return tables;
}

std::vector<TableCopy::Summary> DatabaseCopy::summarize(SqlConnection& connection,
                                                        const std::vector<Compared>& tables,
                                                        const Progress& progress)
{
    std::vector<TableCopy::Summary> summaries;
    for (const Compared& table : tables) {
        if (progress)
            progress(int(summaries.size()), int(tables.size()));
        summaries.push_back(TableCopy::summarize(connection, table.table, table.columns, table.order));
    }
    if (progress)
        progress(int(summaries.size()), int(tables.size()));
    return summaries;
}

std::vector<DatabaseCopy::TableResult> DatabaseCopy::results(const std::vector<Compared>& tables,
                                                             const std::vector<TableCopy::Summary>& source,
                                                             const std::vector<TableCopy::Summary>& target)
{
    std::vector<TableResult> list;
    for (std::size_t i = 0; i < tables.size() && i < source.size() && i < target.size(); ++i)
        list.push_back({tables[i].table, source[i], target[i]});
    return list;
}

std::vector<DatabaseCopy::TableResult> DatabaseCopy::verify(SqlConnection& source, SqlConnection& target,
                                                            const Progress& progress)
{
    const std::vector<Compared> tables = compared(source);
    const auto sourceSide = summarize(source, tables, progress);
    return results(tables, sourceSide, summarize(target, tables));
}

} // namespace arenda
