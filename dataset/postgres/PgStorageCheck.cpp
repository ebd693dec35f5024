#include "dataset/postgres/PgStorageCheck.h"

#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <memory>
#include <vector>

namespace arenda {

void PgStorageCheck::integrity(bool quick, const Found& found)
{
    Q_UNUSED(quick);
    Q_UNUSED(found);
}

void PgStorageCheck::references(const FoundReference& found)
{
    Q_UNUSED(found);
}

QStringList PgStorageCheck::tables()
{
    return m_connection.dialect().tableNames(m_connection);
}

void PgStorageCheck::storageRules(const QString& table, const QStringList& required, const FoundFault& found)
{
    const SqlDialect& d = m_connection.dialect();
    const QString key = d.primaryKey(m_connection, table);
    if (key.isEmpty())
        return;
    // The columns of money and of dates, by the types the server gives them.
    struct Column
    {
        QString name;
        StorageFault::Kind kind;
    };
    std::vector<Column> checked;
    {
        const std::unique_ptr<SqlStatement> columns =
            m_connection.prepare(QStringLiteral("SELECT * FROM %1 WHERE false").arg(d.quoted(table)));
        std::vector<Column> dates;
        std::vector<Column> missing;
        for (int c = 0; c < columns->columnCount(); ++c) {
            const QString type = columns->columnDeclType(c);
            const QString name = columns->columnName(c);
            if (type.startsWith(QLatin1String("NUMERIC")))
                checked.push_back({name, StorageFault::MoneyOutOfRange});
            else if (type.startsWith(QLatin1String("TIMESTAMP")) || type == QLatin1String("DATE"))
                dates.push_back({name, StorageFault::DateOutOfRange});
            if (required.contains(name))
                missing.push_back({name, StorageFault::Missing});
        }
        checked.insert(checked.end(), dates.begin(), dates.end());
        checked.insert(checked.end(), missing.begin(), missing.end());
    }
    if (checked.empty())
        return;
    const QString limit = QStringLiteral("922337203685477.5807");
    QStringList selected{d.quoted(key)};
    QStringList conditions;
    for (const Column& column : checked) {
        const QString c = d.quoted(column.name);
        switch (column.kind) {
        case StorageFault::MoneyOutOfRange: // NaN is greater than any number there; so is Infinity
            conditions << QStringLiteral("(%1 < -%2 OR %1 > %2)").arg(c, limit);
            selected << conditions.last() << QStringLiteral("left(%1::text, 40)").arg(c);
            break;
        case StorageFault::DateOutOfRange:
            conditions
                << QStringLiteral("(NOT isfinite(%1) OR %1 < '0001-01-01' OR %1 >= '10000-01-01')").arg(c);
            selected << conditions.last() << QStringLiteral("%1::text").arg(c);
            break;
        default:
            conditions << QStringLiteral("(%1 IS NULL)").arg(c);
            selected << conditions.last() << QStringLiteral("''");
            break;
        }
    }
    const std::unique_ptr<SqlStatement> rows =
        m_connection.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                 .arg(selected.join(QLatin1String(", ")), d.quoted(table),
                                      conditions.join(QLatin1String(" OR ")), d.quoted(key)));
    while (rows->next()) {
        for (std::size_t i = 0; i < checked.size(); ++i) {
            const int column = 1 + 2 * int(i);
            if (rows->int64(column) == 0)
                continue;
            StorageFault fault;
            fault.table = table;
            fault.row = rows->text(0);
            fault.column = checked[i].name;
            fault.kind = checked[i].kind;
            if (checked[i].kind != StorageFault::Missing)
                fault.value = rows->text(column + 1);
            found(fault);
        }
    }
}

std::optional<QStringList> PgStorageCheck::announcingTables()
{
    // A table announces its changes by a trigger whose function notifies the listeners.
    return m_connection.texts(QStringLiteral(
        "SELECT DISTINCT c.relname FROM pg_catalog.pg_trigger t "
        "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid JOIN pg_catalog.pg_proc p ON p.oid = t.tgfoid "
        "WHERE c.relnamespace = to_regnamespace(current_schema()) AND NOT t.tgisinternal "
        "AND p.prosrc LIKE '%pg_notify%' ORDER BY c.relname"));
}

} // namespace arenda
