#include "dataset/postgres/PgDialect.h"

#include "dataset/SqlConnection.h"

namespace arenda {

QString PgDialect::insertRow(const QString& table, const QStringList& columns, const QString& keyColumn) const
{
    const QString insert = SqlDialect::insertRow(table, columns, keyColumn);
    if (keyColumn.isEmpty())
        return insert;
    return insert + QStringLiteral(" RETURNING ") + quoted(keyColumn);
}

QString PgDialect::selectRow(const QString& table, const QStringList& columns, const QString& keyColumn) const
{
    // Read inside the save's transaction: another desk's save of the same row waits until this
    // one ends, and then finds the row changed.
    return SqlDialect::selectRow(table, columns, keyColumn) + QStringLiteral(" FOR UPDATE");
}

QString PgDialect::primaryKey(SqlConnection& connection, const QString& table) const
{
    const std::unique_ptr<SqlStatement> st = connection.prepare(
        QStringLiteral("SELECT a.attname FROM pg_catalog.pg_index i "
                       "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                       "WHERE i.indisprimary AND i.indrelid = to_regclass(:tableName)"));
    st->bindAt(1, QVariant(quoted(table)));
    return st->next() ? st->text(0) : QString();
}

QStringList PgDialect::tableNames(SqlConnection& connection) const
{
    return connection.texts(QStringLiteral("SELECT relname FROM pg_catalog.pg_class WHERE relnamespace = "
                                           "to_regnamespace(current_schema()) AND relkind IN ('r', 'p') "
                                           "ORDER BY oid"));
}

void PgDialect::setKeysPast(SqlConnection& connection, const QString& table, const QString& keyColumn) const
{
    if (keyColumn.isEmpty())
        return;
    const std::unique_ptr<SqlStatement> st =
        connection.prepare(QStringLiteral("SELECT setval(pg_get_serial_sequence(:tableName, :keyName), "
                                          "coalesce((SELECT max(%1) FROM %2), 0) + 1, false)")
                               .arg(quoted(keyColumn), quoted(table)));
    st->bindAt(1, QVariant(quoted(table)));
    st->bindAt(2, QVariant(keyColumn));
    st->exec();
}

QString PgDialect::epochSeconds(const QString& expression) const
{
    // A timestamp without a time zone counts from 1970-01-01 00:00:00 of its own wall clock.
    return QStringLiteral("CAST(EXTRACT(EPOCH FROM ") + expression + QStringLiteral(") AS bigint)");
}

QString PgDialect::dateBucket(const QString& expression, DateUnit unit) const
{
    const char* field = unit == DateUnit::Day ? "day" : unit == DateUnit::Week ? "week" : "month";
    return QStringLiteral("to_char(date_trunc('%1', ").arg(QLatin1String(field)) + expression +
           QStringLiteral("), 'YYYY-MM-DD')");
}

QString PgDialect::greatest(const QString& a, const QString& b) const
{
    return QStringLiteral("GREATEST(") + a + QStringLiteral(", ") + b + QLatin1Char(')');
}

QString PgDialect::least(const QString& a, const QString& b) const
{
    return QStringLiteral("LEAST(") + a + QStringLiteral(", ") + b + QLatin1Char(')');
}

} // namespace arenda
