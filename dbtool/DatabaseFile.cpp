#include "dbtool/DatabaseFile.h"

#include "data/DatabaseCreation.h"
#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/EngineReasons.h"
#include "dbtool/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

void requireDatabaseFile(const QString& path)
{
    const QString what = QStringLiteral("Не удалось открыть базу данных «%1»").arg(native(path));
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ToolError(QStringLiteral("%1: файл не найден.").arg(what));
        throw ToolError(QStringLiteral("%1: %2.").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISDIR(status.st_mode))
        throw ToolError(QStringLiteral("%1: это папка, а не файл.").arg(what));
    if (S_ISFIFO(status.st_mode))
        throw ToolError(QStringLiteral("%1: это именованный канал, а не файл.").arg(what));
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        throw ToolError(QStringLiteral("%1: это устройство, а не файл.").arg(what));
    if (!S_ISREG(status.st_mode))
        throw ToolError(QStringLiteral("%1: это не обычный файл.").arg(what));
    if (status.st_size == 0)
        throw ToolError(emptyFileMessage(path));
}

std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password, bool checkVersion)
{
    const QString what = QStringLiteral("Не удалось открыть базу данных «%1»").arg(native(path));
    requireDatabaseFile(path);

    auto connection = std::make_unique<Connection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    try {
        connection->connect();
    } catch (const DatabaseError& error) {
        QString engineText;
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
            const int code = lastResultCode(*connection);
            const QString engineText = oneLine(lastEngineText(*connection));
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

QStringList createDatabaseFile(const QString& path, const QString& password,
                               const std::function<void(Connection&)>& fill)
{
    const auto build = [&fill](Connection& connection) {
        try {
            interruptOnSignal(connection);
            createSchema(connection);
            if (fill)
                fill(connection);
        } catch (const DatabaseError& error) {
            // The error's own code: the connection's last one may be of a later statement.
            const int code = error.resultCode() != 0 ? error.resultCode() : lastResultCode(connection);
            QString engineText =
                oneLine(error.resultCode() != 0 ? error.engineText() : lastEngineText(connection));
            throwEngineFailure(QStringLiteral("Не удалось создать базу данных"), code,
                               code != 0 && !engineText.isEmpty() ? engineText : oneLine(error.message()));
        }
    };
    QStringList folders;
    try {
        folders = makeFolder(QFileInfo(path).absolutePath());
        createDatabase(path, password, build);
    } catch (const DatabaseError& error) {
        removeFolders(folders);
        throw ToolError(oneLine(error.message()));
    } catch (...) {
        removeFolders(folders);
        throw;
    }
    return folders;
}

} // namespace arenda
