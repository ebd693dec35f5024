#include "dbtool/ServerDatabase.h"

#include "base/Settings.h"
#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "dataset/PgConnection.h"
#include "dataset/SqlDialect.h"
#include "dbtool/DatabaseCheck.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/EngineReasons.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"

namespace arenda {

bool isServerLocation(const QString& location)
{
    return PgConnection::isServerUri(location);
}

std::unique_ptr<PgConnection> openServerDatabase(const QString& uri, const QString& password,
                                                 bool checkVersion)
{
    auto connection = std::make_unique<PgConnection>();
    connection->setDatabase(uri);
    connection->setPassword(password);
    connection->setStatementTimeout(configuredDBTimeout() * 1000);
    connection->setInterruption(&Interruption::requested);
    try {
        connection->connect();
        if (!checkVersion)
            return connection;
        if (!hasSchema(*connection))
            throw ToolError(
                QStringLiteral("В базе данных на сервере нет таблиц «Аренды»: создайте их командой "
                               "arenda-db create или перенесите файл командой arenda-db copy."));
        if (readDbVersion(*connection) != QLatin1String(RequiredDbVersion))
            throw ToolError(QStringLiteral("Неверная версия БД."));
    } catch (const DatabaseError& error) {
        rethrowInterruption(error);
        throw ToolError(error.endingMessage());
    }
    return connection;
}

std::unique_ptr<SqlConnection> openDatabase(const QString& location, const QString& password,
                                            bool checkVersion)
{
    if (isServerLocation(location))
        return openServerDatabase(location, password, checkVersion);
    return openDatabaseFile(location, password, checkVersion);
}

void createServerSchema(PgConnection& connection)
{
    try {
        createSchema(connection);
    } catch (const DatabaseError& error) {
        rethrowInterruption(error);
        throw ToolError(
            QStringLiteral("Не удалось создать таблицы на сервере: %1").arg(error.endingMessage()));
    }
}

void dropServerSchema(PgConnection& connection)
{
    WriteTransaction transaction(connection);
    QStringList tables;
    for (const QString& table : schemaTables())
        tables << connection.dialect().quoted(table);
    connection.exec(QStringLiteral("DROP TABLE %1 CASCADE").arg(tables.join(QLatin1String(", "))));
    connection.exec(QStringLiteral("DROP FUNCTION \"ArendaNotifyChange\"()"));
    transaction.commit();
}

bool checkServerDatabase(PgConnection& connection, QTextStream& out)
{
    out << "Версия БД: " << RequiredDbVersion << Qt::endl;
    out << "Ссылки, типы и длина текстов: их соблюдает сервер" << Qt::endl;
    bool ok = true;
    if (DatabaseCheck::checkServerValues(connection, out))
        ok = false;
    for (const QString& table : schemaTables()) {
        try {
            out << table << ": "
                << connection.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong()
                << Qt::endl;
        } catch (const DatabaseError& error) {
            out << table << ": строки не подсчитаны: " << error.endingMessage() << Qt::endl;
            ok = false;
        }
    }
    // The notifications that keep the desks up to date.
    const qint64 triggers =
        connection
            .scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_trigger t "
                                   "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                                   "WHERE c.relnamespace = to_regnamespace(current_schema()) "
                                   "AND t.tgname LIKE '%Changed'"))
            .toLongLong();
    if (triggers < schemaTables().size() - 1) {
        out << "Уведомления об изменениях: не у всех таблиц (" << triggers << " из "
            << schemaTables().size() - 1 << ")" << Qt::endl;
        ok = false;
    } else {
        out << "Уведомления об изменениях: в порядке" << Qt::endl;
    }
    return ok;
}

} // namespace arenda
