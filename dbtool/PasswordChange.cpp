#include "dbtool/PasswordChange.h"

#include "data/DatabaseFileLock.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/StorageCheck.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace arenda {

namespace {

const QString Unchanged = QStringLiteral("Пароль не изменён.");

QString sizeText(qint64 bytes)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 КБ").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 МБ").arg(russian.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

// Why the file or folder cannot be written by this process; empty when it can. A file or folder
// that nobody may write counts as read-only also for the superuser.
QString whyNotWritable(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return folder ? QStringLiteral("она доступна только для чтения")
                      : QStringLiteral("он доступен только для чтения");
    if (::faccessat(AT_FDCWD, name.constData(), W_OK | (folder ? X_OK : 0), AT_EACCESS) == 0)
        return QString();
    switch (errno) {
    case EROFS:
        return QStringLiteral("диск смонтирован только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    default:
        return QString::fromLocal8Bit(std::strerror(errno));
    }
}

// The engine's reason for the statement that failed; a signal ends the command.
QString failureText(const DatabaseError& error)
{
    rethrowInterruption(error);
    return failureReason(error);
}

bool opensWith(const QString& path, const QString& password)
{
    try {
        openDatabaseFile(path, password, true);
        return true;
    } catch (const ToolError&) {
        return false;
    }
}

} // namespace

void checkRekeyable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ToolError(
            QStringLiteral("Не удалось открыть базу данных «%1»: файл не найден.").arg(shownPath(path)));
    if (!info.isFile())
        throw ToolError(QStringLiteral("«%1» — не файл базы данных. %2").arg(shownPath(path), Unchanged));
    if (info.size() == 0)
        throw ToolError(emptyFileMessage(path) + QLatin1Char(' ') + Unchanged);

    const QString file = info.canonicalFilePath();
    QString reason = whyNotWritable(file, false);
    if (!reason.isEmpty())
        throw ToolError(
            QStringLiteral("Файл «%1» нельзя изменить: %2. %3").arg(shownPath(path), reason, Unchanged));
    // The engine writes its journal beside the file (beside the link's target, or the link).
    QStringList folders{QFileInfo(file).absolutePath()};
    if (info.absolutePath() != folders.first())
        folders << info.absolutePath();
    for (const QString& folder : std::as_const(folders)) {
        reason = whyNotWritable(folder, true);
        if (!reason.isEmpty())
            throw ToolError(QStringLiteral("В папку «%1» нельзя записать журнал смены пароля: %2. %3")
                                .arg(shownPath(folder), reason, Unchanged));
    }

    // The journal holds a copy of every page before it is rewritten.
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folders.first()).constData(), &disk) == 0) {
        const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        const qint64 needed = info.size() + 64 * 1024;
        if (free < needed)
            throw ToolError(QStringLiteral("На диске не хватает места для смены пароля: нужно не меньше %1, "
                                           "свободно %2. %3")
                                .arg(sizeText(needed), sizeText(free), Unchanged));
    }
}

void rekeyDatabaseFile(std::unique_ptr<SqlConnection> connection, const QString& path, const QString& current,
                       const QString& chosen)
{
    // A damaged page would end the re-key half way; it is refused before anything is written.
    QString damage;
    try {
        connection->storageCheck()->integrity(true, [&damage](const QString& finding) {
            if (damage.isEmpty())
                damage = finding;
        });
    } catch (const DatabaseError& error) {
        damage = failureText(error);
    }
    if (!damage.isEmpty())
        throw ToolError(
            QStringLiteral("Файл базы данных повреждён (%1). %2 Подробности покажет arenda-db check.")
                .arg(damage, Unchanged));

    // The program holds a shared lock on its database while it runs.
    DatabaseFileLock programs(path, DatabaseFileLock::Mode::Exclusive);
    if (programs.isHeldElsewhere())
        throw ToolError(QStringLiteral("Файл базы данных открыт в программе «Аренда» или в другом arenda-db: "
                                       "закройте её и повторите. %1")
                            .arg(Unchanged));
    // The engine's lock keeps every other connection out until this one is closed.
    try {
        connection->lockExclusively();
    } catch (const DatabaseError& error) {
        const QString reason = failureText(error);
        if (error.reason() == DatabaseError::Reason::Busy)
            throw ToolError(QStringLiteral("Базу данных сейчас читает или пишет другая программа (%1): "
                                           "закройте её и повторите. %2")
                                .arg(oneLine(error.engineText()), Unchanged));
        throw ToolError(QStringLiteral("Не удалось сменить пароль: %1. %2").arg(reason, Unchanged));
    }
    connection->setInterruption(nullptr);
    Interruption::check(); // the last moment at which giving up changes nothing

    // The engine reports success even when it could not write; the file is opened afresh below.
    QString reason;
    try {
        connection->changePassword(chosen);
    } catch (const DatabaseError& error) {
        reason = failureText(error);
    }
    connection.reset();

    if (opensWith(path, chosen))
        return;
    // The engine says nothing when it could not write the new pages: it rolls back quietly.
    if (reason.isEmpty())
        reason = QStringLiteral("файл не удалось переписать: запись на диск не удалась");
    if (opensWith(path, current))
        throw ToolError(QStringLiteral("Не удалось сменить пароль: %1. Файл не изменён: он по-прежнему "
                                       "открывается прежним паролем.")
                            .arg(reason));
    throw ToolError(
        QStringLiteral("Не удалось сменить пароль: %1, и файл не открывается ни прежним, ни новым "
                       "паролем. Сохраните копию файла и не изменяйте его.")
            .arg(reason));
}

} // namespace arenda
