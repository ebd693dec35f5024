#include "data/Schema.h"

#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"

#include <QFile>

// The schema lives in the library's resources, which a static library must register itself.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace arenda {

QString schemaSql()
{
    initSchemaResource();
    QFile file(QStringLiteral(":/arenda/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Не найдено описание структуры базы данных."));
    return QString::fromUtf8(file.readAll());
}

void createSchema(Connection& connection)
{
    const QString sql = schemaSql();
    connection.beginTransaction();
    try {
        connection.exec(sql);
        connection.commit();
    } catch (...) {
        try {
            connection.rollback();
        } catch (const DatabaseError&) {
            // The failed statement may already have ended the transaction.
        }
        throw;
    }
}

QString readDbVersion(Connection& connection)
{
    Statement query(connection, QStringLiteral("SELECT * FROM DBInfo"));
    if (!query.next())
        return QString();
    for (int column = 0; column < query.columnCount(); ++column) {
        if (query.columnName(column).compare(QLatin1String("Ver"), Qt::CaseInsensitive) == 0)
            return query.text(column);
    }
    return QString();
}

} // namespace arenda
