#include "data/Schema.h"

#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QFile>
#include <QStringList>

// The schema lives in the library's resources, which a static library must register itself.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace arenda {

const QStringList& schemaTables()
{
    static const QStringList tables{
        QStringLiteral("Clnt"),   QStringLiteral("Brnd"),   QStringLiteral("Tp"),    QStringLiteral("RntObj"),
        QStringLiteral("RntAgr"), QStringLiteral("ArgObj"), QStringLiteral("DBInfo")};
    return tables;
}

QString schemaSql(const SqlDialect& dialect, const QString& part)
{
    initSchemaResource();
    QFile file(QStringLiteral(":/arenda/schema/%1/%2.sql").arg(dialect.schemaName(), part));
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Не найдено описание структуры базы данных."));
    return QString::fromUtf8(file.readAll());
}

bool hasSchema(SqlConnection& connection)
{
    return connection.dialect().hasTable(connection, QStringLiteral("DBInfo"));
}

void createSchema(SqlConnection& connection)
{
    const QString sql = schemaSql(connection.dialect());
    if (hasSchema(connection))
        throw DatabaseError(QStringLiteral("В базе данных уже есть таблицы «Аренды»: новые не созданы."));
    WriteTransaction transaction(connection);
    connection.exec(sql);
    transaction.commit();
}

void dropSchema(SqlConnection& connection)
{
    const QString sql = schemaSql(connection.dialect(), QStringLiteral("drop"));
    WriteTransaction transaction(connection);
    connection.exec(sql);
    transaction.commit();
}

QString readDbVersion(SqlConnection& connection)
{
    const std::unique_ptr<SqlStatement> query = connection.prepare(QStringLiteral("SELECT * FROM DBInfo"));
    if (!query->next())
        return QString();
    for (int column = 0; column < query->columnCount(); ++column) {
        if (query->columnName(column).compare(QLatin1String("Ver"), Qt::CaseInsensitive) == 0)
            return query->text(column);
    }
    return QString();
}

} // namespace arenda
