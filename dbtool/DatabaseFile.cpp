#include "dbtool/DatabaseFile.h"

#include "base/ProgramPaths.h"
#include "data/DatabaseCreation.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace arenda {

QString emptyFileMessage(const QString& path)
{
    return QStringLiteral("Файл «%1» пуст: это не база данных «Аренда».").arg(shownPath(path));
}

void refuseExistingFile(const QString& path)
{
    if (pathTaken(path))
        throw ToolError(fileExistsMessage(path));
}

void requireDatabaseFile(const QString& path)
{
    const QString what = QStringLiteral("Не удалось открыть базу данных «%1»").arg(shownPath(path));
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

std::unique_ptr<SqlConnection> openDatabaseFile(const QString& path, const QString& password,
                                                bool checkVersion)
{
    requireDatabaseFile(path);
    auto connection = std::make_unique<DatabaseConnection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    connection->setInterruption(&Interruption::requested);
    try {
        connection->connect();
    } catch (const DatabaseError& error) {
        throwFailure(QStringLiteral("Не удалось открыть базу данных «%1»").arg(shownPath(path)), error);
    }
    if (!checkVersion)
        return connection;
    QString version;
    try {
        version = readDbVersion(*connection);
    } catch (const DatabaseError& error) {
        bool versionTable = true;
        try {
            versionTable = hasSchema(*connection);
        } catch (const DatabaseError&) {
        }
        if (!versionTable) {
            const QString engineText = oneLine(error.engineText());
            throw ToolError(
                QStringLiteral("Файл «%1» не является базой данных «Аренда»: в нём нет записи версии (%2)")
                    .arg(shownPath(path), engineText.isEmpty() ? oneLine(error.message()) : engineText));
        }
        throwFailure(QStringLiteral("Не удалось прочитать версию базы данных"), error);
    }
    if (version != QLatin1String(RequiredDbVersion))
        throw ToolError(QStringLiteral("Неверная версия БД."));
    return connection;
}

QStringList createDatabaseFile(const QString& path, const QString& password,
                               const std::function<void(SqlConnection&)>& fill)
{
    const auto build = [&fill](SqlConnection& connection) {
        try {
            connection.setInterruption(&Interruption::requested);
            createSchema(connection);
            if (fill)
                fill(connection);
        } catch (const DatabaseError& error) {
            throwFailure(QStringLiteral("Не удалось создать базу данных"), error);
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

QString removeDatabaseFile(const QString& path, const QStringList& folders)
{
    for (const QString& companion :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(path + companion);
        if (pathTaken(file.fileName()) && !file.remove())
            return QStringLiteral("Удалить созданный файл не удалось (%1): удалите его сами: %2")
                .arg(file.errorString(), shownPath(file.fileName()));
    }
    removeFolders(folders);
    return QStringLiteral("Созданный файл удалён: %1").arg(shownPath(path));
}

} // namespace arenda
