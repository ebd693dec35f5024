#include "dataset/sqlite/SqliteDialect.h"

#include "dataset/SqlConnection.h"

namespace arenda {

QString SqliteDialect::primaryKey(SqlConnection& connection, const QString& table) const
{
    // Columns: cid, name, type, notnull, dflt_value, pk (the column's place in the key, from 1).
    const std::unique_ptr<SqlStatement> info =
        connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (info->next())
        if (info->int64(5) == 1)
            return info->text(1);
    return QString();
}

QStringList SqliteDialect::tableNames(SqlConnection& connection) const
{
    return connection.texts(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                           "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
}

QString SqliteDialect::epochSeconds(const QString& expression) const
{
    return QStringLiteral("CAST(strftime('%s', ") + expression + QStringLiteral(") AS INTEGER)");
}

QString SqliteDialect::dateBucket(const QString& expression, DateUnit unit) const
{
    switch (unit) {
    case DateUnit::Day:
        return QStringLiteral("date(") + expression + QLatin1Char(')');
    case DateUnit::Week:
        // The Sunday that ends the week, then back to its Monday.
        return QStringLiteral("date(") + expression + QStringLiteral(", 'weekday 0', '-6 days')");
    case DateUnit::Month:
        return QStringLiteral("date(") + expression + QStringLiteral(", 'start of month')");
    }
    return QString();
}

QString SqliteDialect::greatest(const QString& a, const QString& b) const
{
    return QStringLiteral("max(") + a + QStringLiteral(", ") + b + QLatin1Char(')');
}

QString SqliteDialect::least(const QString& a, const QString& b) const
{
    return QStringLiteral("min(") + a + QStringLiteral(", ") + b + QLatin1Char(')');
}

} // namespace arenda
