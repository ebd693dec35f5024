#include "DatabaseFile.h"

#include "Connection.h"
#include "DatabaseError.h"
#include "DatabaseFileLock.h"
#include "EngineReasons.h"
#include "Schema.h"
#include "ToolError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace arenda {

namespace {

constexpr char TemporaryMark[] = ".arenda-db-";
constexpr char TemporarySuffix[] = ".tmp";
constexpr qint64 LeftoverAgeSeconds = 60;
const char* const Companions[] = {"-journal", "-wal", "-shm"};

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

bool pathTaken(const QString& path)
{
    // A dangling symbolic link counts as taken: renaming over it would replace it.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void removeWithCompanions(const QString& path)
{
    QFile::remove(path);
    for (const char* suffix : Companions)
        QFile::remove(path + QLatin1String(suffix));
}

// A temporary database file beside `path`, created empty and locked against removal by another
// run while it is being written.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString& path)
    {
        const QFileInfo target(path);
        static const QLatin1String letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QString name = target.fileName() + QLatin1String(TemporaryMark);
            for (int i = 0; i < 6; ++i)
                name += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
            name += QLatin1String(TemporarySuffix);
            m_path = target.dir().filePath(name);
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throw ToolError(
                QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                    .arg(native(target.absolutePath()), QString::fromLocal8Bit(std::strerror(errno))));
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            removeWithCompanions(m_path);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }

    // Flushes the file to the disk; the engine's connection to it must be closed.
    void flush() const
    {
        if (::fsync(m_fd) != 0)
            throw ToolError(QStringLiteral("Не удалось записать файл «%1» на диск: %2")
                                .arg(native(m_path), QString::fromLocal8Bit(std::strerror(errno))));
    }

    // Renames the file to `target`, which must not exist; the file is kept from then on.
    void renameTo(const QString& target)
    {
        if (pathTaken(target))
            throw ToolError(fileExistsMessage(target));
        // QFile::rename never replaces an existing file.
        QFile file(m_path);
        if (!file.rename(target)) {
            if (pathTaken(target))
                throw ToolError(fileExistsMessage(target));
            throw ToolError(
                QStringLiteral("Не удалось записать файл «%1»: %2").arg(native(target), file.errorString()));
        }
        m_kept = true;
        // The new name is on the disk only once the folder is.
        const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

QString fileExistsMessage(const QString& path)
{
    return QStringLiteral("Файл уже существует: %1").arg(native(path));
}

QString emptyFileMessage(const QString& path)
{
    return QStringLiteral("Файл «%1» пуст: это не база данных «Аренда».").arg(native(path));
}

std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password, bool checkVersion)
{
    const QString what = QStringLiteral("Не удалось открыть базу данных «%1»").arg(native(path));
    const QFileInfo info(path);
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

void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill)
{
    if (pathTaken(path))
        throw ToolError(fileExistsMessage(path));
    TemporaryFile temporary(path);
    {
        Connection connection;
        connection.setDatabase(temporary.path());
        connection.setPassword(password);
        try {
            // The empty file is a database that is encrypted as soon as it is written.
            connection.connect();
            interruptOnSignal(connection);
            createSchema(connection);
            if (fill)
                fill(connection);
        } catch (const DatabaseError& error) {
            const int code = lastResultCode(connection);
            throwEngineFailure(QStringLiteral("Не удалось создать базу данных"), code,
                               code != 0 ? oneLine(lastEngineText(connection)) : oneLine(error.message()));
        }
        connection.disconnect();
    }
    temporary.flush();
    temporary.renameTo(path);
}

QStringList removeLeftovers(const QString& path)
{
    static const QRegularExpression temporaryName(
        QStringLiteral("^.+\\.arenda-db-[A-Za-z0-9]{6}\\.tmp(-journal|-wal|-shm)?$"));
    const QDir folder = QFileInfo(path).absoluteDir();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-LeftoverAgeSeconds);
    QStringList removed;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = temporaryName.match(entry.fileName());
        if (!match.hasMatch() || entry.lastModified().toUTC() > before)
            continue;
        const QString file = entry.absoluteFilePath();
        if (match.capturedLength(1) > 0) {
            // A journal whose database is gone; with its database it goes below.
            const QString database = file.left(file.size() - match.capturedLength(1));
            if (!QFileInfo::exists(database) && QFile::remove(file))
                removed << file;
            continue;
        }
        // A run that is still writing the file holds its lock.
        const DatabaseFileLock lock(file, DatabaseFileLock::Mode::Exclusive);
        if (!lock.isLocked())
            continue;
        if (QFile::remove(file))
            removed << file;
        for (const char* suffix : Companions) {
            const QString companion = file + QLatin1String(suffix);
            if (QFileInfo::exists(companion) && QFile::remove(companion))
                removed << companion;
        }
    }
    return removed;
}

} // namespace arenda
