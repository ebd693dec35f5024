#include "DatabaseFile.h"

#include "Connection.h"
#include "DatabaseError.h"
#include "Schema.h"
#include "ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace arenda {

namespace {

// The engine's messages are one line already; make sure of it.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

bool pathTaken(const QString& path)
{
    // A dangling symbolic link counts as taken: renaming over it would replace it.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void removeWithCompanions(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// A free name beside `path`: reserved by creating the file, then given back so that the
// engine can create its database there.
QString temporaryNameBeside(const QString& path)
{
    QTemporaryFile reservation(path + QStringLiteral(".tmp-XXXXXX"));
    if (!reservation.open())
        throw ToolError(
            QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), reservation.errorString()));
    return reservation.fileName(); // removed when the reservation goes out of scope
}

} // namespace

QString fileExistsMessage(const QString& path)
{
    return QStringLiteral("Файл уже существует: %1").arg(QDir::toNativeSeparators(path));
}

std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password, bool checkVersion)
{
    auto connection = std::make_unique<Connection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    try {
        connection->connect();
    } catch (const DatabaseError& error) {
        throw ToolError(QStringLiteral("Не удалось открыть базу данных «%1»: %2")
                            .arg(QDir::toNativeSeparators(path), oneLine(error.message())));
    }
    if (checkVersion) {
        QString version;
        try {
            version = readDbVersion(*connection);
        } catch (const DatabaseError& error) {
            throw ToolError(
                QStringLiteral("Не удалось прочитать версию базы данных: %1").arg(oneLine(error.message())));
        }
        if (version != QLatin1String(RequiredDbVersion))
            throw ToolError(QStringLiteral("Неверная версия БД."));
    }
    return connection;
}

void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill)
{
    if (pathTaken(path))
        throw ToolError(fileExistsMessage(path));
    const QString temporary = temporaryNameBeside(path);
    try {
        {
            Connection connection;
            try {
                connection.create(temporary, password);
                createSchema(connection);
            } catch (const DatabaseError& error) {
                throw ToolError(
                    QStringLiteral("Не удалось создать базу данных: %1").arg(oneLine(error.message())));
            }
            if (fill)
                fill(connection);
            connection.disconnect();
        }
        if (pathTaken(path))
            throw ToolError(fileExistsMessage(path));
        // QFile::rename never replaces an existing file.
        QFile file(temporary);
        if (!file.rename(path)) {
            if (pathTaken(path))
                throw ToolError(fileExistsMessage(path));
            throw ToolError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
    } catch (...) {
        removeWithCompanions(temporary);
        throw;
    }
}

} // namespace arenda
