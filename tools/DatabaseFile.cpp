/*
 * Opens and creates database files for the tool and turns engine failures into ToolErrors with a
 * readable reason. Opening first examines the path on disk, then connects, then compares the
 * version record if asked. Creation leaves the file handling to createDatabase() and supplies a
 * callback that builds the schema and fills it. In both, the engine's code and text must be taken
 * from a connection before another statement runs on it.
 */
#include "tools/DatabaseFile.h"

#include "data/DatabaseCreation.h"
#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "tools/EngineReasons.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>

namespace arenda {

namespace {

// The engine's messages are one line already; make sure of it.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString emptyFileMessage(const QString& path)
{
    return QStringLiteral("Файл «%1» пуст: это не база данных «Аренда».").arg(native(path));
}

std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password, bool checkVersion)
{
    const QString what = QStringLiteral("Не удалось открыть базу данных «%1»").arg(native(path));
    const QFileInfo info(path);
    // These cases are sorted out before connecting, as each has a clearer explanation than an
    // engine error. SQLite would accept a file of zero length as a new, empty database.
    if (!info.exists())
        throw ToolError(QStringLiteral("%1: файл не найден.").arg(what));
    if (info.isDir())
        throw ToolError(QStringLiteral("%1: это папка, а не файл.").arg(what));
    if (info.isFile() && info.size() == 0)
        throw ToolError(emptyFileMessage(path));

    auto connection = std::make_unique<Connection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    try {
        connection->connect();
    } catch (const DatabaseError& error) {
        QString engineText;
        // After the failed connect, probeOpen() supplies the engine's code and text for the same
        // path and password. A code of 0 gives no engine reason, so the exception's message is
        // used.
        const int code = probeOpen(path, password, &engineText);
        if (code == 0)
            throw ToolError(QStringLiteral("%1: %2").arg(what, oneLine(error.message())));
        throwEngineFailure(what, code, oneLine(engineText));
    }
    if (checkVersion) {
        QString version;
        try {
            version = readDbVersion(*connection);
        } catch (const DatabaseError& error) {
            // Saved before the query on sqlite_master below, which runs on the same connection and
            // would replace them.
            const int code = lastResultCode(*connection);
            const QString engineText = oneLine(lastEngineText(*connection));
            // Starts as true so that a file whose table list cannot be read either is reported
            // with the engine's error, not as a foreign database.
            bool versionTable = true;
            try {
                versionTable = connection
                                   ->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master "
                                                           "WHERE type = 'table' AND name = 'DBInfo'"))
                                   .toLongLong() > 0;
            } catch (const DatabaseError&) {
            }
            if (!versionTable)
                throw ToolError(
                    QStringLiteral(
                        "Файл «%1» не является базой данных «Аренда»: в нём нет записи версии (%2)")
                        .arg(native(path), engineText.isEmpty() ? oneLine(error.message()) : engineText));
            throwEngineFailure(QStringLiteral("Не удалось прочитать версию базы данных"), code,
                               engineText.isEmpty() ? oneLine(error.message()) : engineText);
        }
        if (version != QLatin1String(RequiredDbVersion))
            throw ToolError(QStringLiteral("Неверная версия БД."));
    }
    return connection;
}

void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill)
{
    // Translates errors while the connection still exists, since the code and text come from it.
    // The schema comes first because the callback writes into its tables.
    const auto build = [&fill](Connection& connection) {
        try {
            interruptOnSignal(connection);
            createSchema(connection);
            // A plain new database passes no callback, and calling an empty std::function would
            // throw.
            if (fill)
                fill(connection);
        } catch (const DatabaseError& error) {
            const int code = lastResultCode(connection);
            throwEngineFailure(QStringLiteral("Не удалось создать базу данных"), code,
                               code != 0 ? oneLine(lastEngineText(connection)) : oneLine(error.message()));
        }
    };
    try {
        // A DatabaseError that arrives here comes with no connection to ask, so its own message
        // has to do.
        createDatabase(path, password, build);
    } catch (const DatabaseError& error) {
        throw ToolError(oneLine(error.message()));
    }
}

} // namespace arenda
