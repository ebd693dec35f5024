#include "data/Schema.h"

#include "data/ChangeLog.h"
#include "data/Settlement.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

// The schema lives in the library's resources, which a static library must register itself.
static void initSchemaResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // arenda.
    Q_INIT_RESOURCE(schema);
}

namespace arenda {

const QStringList& schemaTables()
{
    static const QStringList tables{
        QStringLiteral("Clnt"),    QStringLiteral("Brnd"),   QStringLiteral("Tp"),
        QStringLiteral("RntObj"),  QStringLiteral("RntAgr"), QStringLiteral("ArgObj"),
        QStringLiteral("AgrChrg"), QStringLiteral("AgrPay"), QStringLiteral("CalcRule"),
        QStringLiteral("ObjRpr"),  QStringLiteral("ChgLog"), QStringLiteral("DBAdd"),
        QStringLiteral("DBInfo")};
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
    applyAdditions(connection, 0);
    transaction.commit();
}

int readAdditionsVersion(SqlConnection& connection)
{
    if (!connection.dialect().hasTable(connection, QStringLiteral("DBAdd")))
        return 0;
    const QVariant version = connection.scalar(QStringLiteral("SELECT max(Ver) FROM DBAdd"));
    return version.isValid() ? int(version.toLongLong()) : 0;
}

void applyAdditions(SqlConnection& connection, int from, int to)
{
    if (from >= to)
        return;
    WriteTransaction transaction(connection);
    for (int addition = from + 1; addition <= to; ++addition) {
        connection.exec(schemaSql(connection.dialect(), QStringLiteral("addition-%1").arg(addition)));
        if (addition == 1) {
            // What came back before is charged by the default rules, as a return by hand would
            // be: only the positions still out are counted anew as time passes.
            settleReturnedPositions(connection, RentalRules());
        }
    }
    // The file's triggers are written from the columns, which a later addition may extend: they
    // are made (again) once every addition is there.
    if (to >= 2)
        ChangeLog::makeTriggers(connection);
    connection.exec(QStringLiteral("DELETE FROM DBAdd"));
    const std::unique_ptr<SqlStatement> record =
        connection.prepare(QStringLiteral("INSERT INTO DBAdd (Ver) VALUES (:Ver)"));
    record->bind(QStringLiteral("Ver"), qint64(to));
    record->exec();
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
    // The column is found by name in either case, so its position is free; without a Ver column
    // the result is empty, as with no row.
    for (int column = 0; column < query->columnCount(); ++column) {
        if (query->columnName(column).compare(QLatin1String("Ver"), Qt::CaseInsensitive) == 0)
            return query->text(column);
    }
    return QString();
}

} // namespace arenda
