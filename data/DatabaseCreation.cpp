#include "data/DatabaseCreation.h"

#include "base/ProgramPaths.h"
#include "data/DatabaseFileLock.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace arenda {

namespace {

constexpr char TemporaryMark[] = ".arenda-db-";
constexpr char TemporarySuffix[] = ".tmp";
constexpr qint64 LeftoverAgeSeconds = 60;
const char* const Companions[] = {"-journal", "-wal", "-shm"};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Also called when some or all of the files do not exist; failed removals are ignored.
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
        // O_EXCL makes open fail when the name exists, and only then is another name tried; any
        // other error would likely recur and ends the loop.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QString name = target.fileName() + QLatin1String(TemporaryMark);
            // For "a.db" the name becomes something like "a.db.arenda-db-Xy12Zq.tmp"; the cleanup
            // pattern expects exactly six such characters.
            for (int i = 0; i < 6; ++i)
                name += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
            name += QLatin1String(TemporarySuffix);
            // In the target's own folder, so that the final rename stays within one directory.
            m_path = target.dir().filePath(name);
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throw DatabaseError(QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                                    .arg(native(target.absolutePath()), systemError(errno)));
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~TemporaryFile()
    {
        // Runs on failure as well; the connection, declared in an inner block of createDatabase(),
        // is gone by then.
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
        // fsync covers the file, not just what went through this descriptor, so it includes the
        // engine's writes.
        if (::fsync(m_fd) != 0)
            throw DatabaseError(QStringLiteral("Не удалось записать файл «%1» на диск: %2")
                                    .arg(native(m_path), systemError(errno)));
    }

    // Renames the file to `target`, which must not exist; the file is kept from then on.
    void renameTo(const QString& target)
    {
        if (pathTaken(target))
            throw DatabaseError(fileExistsMessage(target));
        // QFile::rename never replaces an existing file.
        QFile file(m_path);
        if (!file.rename(target)) {
            // The target may have appeared since the check above; this tells that case from other
            // failures.
            if (pathTaken(target))
                throw DatabaseError(fileExistsMessage(target));
            throw DatabaseError(
                QStringLiteral("Не удалось записать файл «%1»: %2").arg(native(target), file.errorString()));
        }
        // Set before the folder is synced, so that nothing after the rename can make the
        // destructor delete files.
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
    // Once true, the destructor only closes the descriptor.
    bool m_kept = false;
};

} // namespace

QString fileExistsMessage(const QString& path)
{
    return QStringLiteral("Файл уже существует: %1").arg(native(path));
}

void writeNewFile(const QString& path, const std::function<void(const QString& temporaryPath)>& write)
{
    if (pathTaken(path))
        throw DatabaseError(fileExistsMessage(path));
    TemporaryFile temporary(path);
    write(temporary.path());
    temporary.flush();
    temporary.renameTo(path);
}

void createDatabase(const QString& path, const QString& password,
                    const std::function<void(SqlConnection&)>& build)
{
    writeNewFile(path, [&](const QString& temporaryPath) {
        DatabaseConnection connection;
        connection.setDatabase(temporaryPath);
        connection.setPassword(password);
        try {
            // The empty file is a database that is encrypted as soon as it is written.
            connection.connect();
            if (build)
                build(connection);
            else
                createSchema(connection);
        } catch (const DatabaseError& error) {
            throw DatabaseError(QStringLiteral("Не удалось создать базу данных: %1").arg(error.message()));
        }
        connection.disconnect();
    });
}

QStringList removeCreationLeftovers(const QString& path)
{
    // Group 1 is the companion suffix: empty for a database, "-wal" for
    // "a.db.arenda-db-Ab12Cd.tmp-wal".
    static const QRegularExpression temporaryName(
        QStringLiteral("^.+\\.arenda-db-[A-Za-z0-9]{6}\\.tmp(-journal|-wal|-shm)?$"));
    const QDir folder = QFileInfo(path).absoluteDir();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-LeftoverAgeSeconds);
    QStringList removed;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = temporaryName.match(entry.fileName());
        // The age limit also spares a file that another run has just created but not yet locked.
        if (!match.hasMatch() || entry.lastModified().toUTC() > before)
            continue;
        const QString file = entry.absoluteFilePath();
        if (match.capturedLength(1) > 0) {
            // A journal whose database is gone; with its database it goes below.
            const QString database = file.left(file.size() - match.capturedLength(1));
            // If the database had its journals removed below, this removal fails for them later in
            // the list and they are not reported twice.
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

void removeFolders(const QStringList& folders)
{
    // Deepest first, since rmdir refuses a folder that still holds another; its failures are
    // ignored.
    for (qsizetype i = folders.size() - 1; i >= 0; --i)
        ::rmdir(QFile::encodeName(folders.at(i)).constData());
}

QStringList makeFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const auto refuse = [](const QString& f, int error) {
        return DatabaseError(
            QStringLiteral("Не удалось создать папку «%1»: %2").arg(native(f), systemError(error)));
    };
    // The missing folders, from the top down.
    QStringList missing;
    for (QString f = clean; !pathTaken(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (f == QFileInfo(f).path())
            break;
    }
    QStringList created;
    const auto fail = [&created, &refuse](const QString& f, int error) {
        removeFolders(created);
        return refuse(f, error);
    };
    for (const QString& f : missing) {
        if (::mkdir(QFile::encodeName(f).constData(), 0700) == 0)
            created << f;
        else if (errno != EEXIST)
            throw fail(f, errno);
    }
    if (!QFileInfo(clean).isDir())
        throw fail(clean, ENOTDIR);
    return created;
}

} // namespace arenda
