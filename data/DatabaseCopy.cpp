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
        {QStringLiteral("Clnt"), {"ClntID", "Nm", "Psprt", "Adr", "Tel"}},
        {QStringLiteral("Brnd"), {"BrndID", "BrndNm"}},
        {QStringLiteral("Tp"), {"TpID", "TpNm"}},
        {QStringLiteral("RntObj"), {"RntObjID", "Tp", "Brnd", "Mdl", "SN", "RntPrc", "Prc", "Dpst"}},
        {QStringLiteral("RntAgr"), {"RntAgrID", "Dt", "N", "Clnt", "IssDt", "RtnDt", "Dpst", "FactRtnDt"}},
        {QStringLiteral("ArgObj"),
         {"ArgObjID", "Agr", "Obj", "RntPrc", "Prc", "Pay", "Dpst", "RtnDt", "Days", "LateDays", "Chrg",
          "LateFee"}},
        {QStringLiteral("AgrChrg"), {"AgrChrgID", "Agr", "Dt", "Amt", "Note", "Desk"}},
        {QStringLiteral("AgrPay"), {"AgrPayID", "Agr", "Dt", "Kind", "Amt", "Note", "Desk"}},
        {QStringLiteral("CalcRule"), {"CalcRuleID", "GraceMin", "MinDays", "LateK", "LateFine"}},
        {QStringLiteral("ChgLog"), {"ChgLogID", "Dt", "Desk", "Usr", "Tbl", "RecID", "Op", "Agr", "Chg"}},
        {QStringLiteral("DBAdd"), {"Ver"}},
        {QStringLiteral("DBInfo"), {"Ver"}},
    };
    return columns;
}

} // namespace

QStringList DatabaseCopy::columnsOf(const QString& table)
{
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
    transaction.commit();
}

std::vector<DatabaseCopy::TableResult> DatabaseCopy::verify(SqlConnection& source, SqlConnection& target)
{
    std::vector<TableResult> results;
    for (const QString& table : schemaTables()) {
        const QStringList columns = columnsOf(table);
        const QString order = keyOf(table).isEmpty() ? columns.first() : keyOf(table);
        results.push_back({table, TableCopy::summarize(source, table, columns, order),
                           TableCopy::summarize(target, table, columns, order)});
    }
    return results;
}

} // namespace arenda
