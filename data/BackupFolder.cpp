#include "data/BackupFolder.h"

#include "base/ProgramPaths.h"
#include "dataset/DatabaseConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace arenda {

namespace {

const QString MomentFormat = QStringLiteral("yyyy-MM-dd-HHmmss");

} // namespace

BackupFolder::BackupFolder(QString folder, QString name)
    : m_folder(std::move(folder)), m_name(std::move(name))
{}

QString BackupFolder::defaultFolder(const QString& database)
{
    if (DatabaseConnection::isServerAddress(database))
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("arenda/backups"));
    return QFileInfo(database).absoluteDir().filePath(QStringLiteral("backups"));
}

BackupFolder BackupFolder::of(const QString& database, const QString& configured)
{
    return BackupFolder(configured.isEmpty() ? defaultFolder(database) : configured, nameOf(database));
}

QString BackupFolder::nameOf(const QString& database)
{
    if (DatabaseConnection::isServerAddress(database)) {
        // The database's name: the address's path, else the server's default, the role's name.
        const QUrl url(database);
        QString name = url.path().mid(1);
        if (name.isEmpty())
            name = url.userName();
        name.replace(QRegularExpression(QStringLiteral("[^\\w.-]")), QStringLiteral("_"));
        return name.isEmpty() ? QStringLiteral("arenda") : name;
    }
    const QFileInfo file(database);
    return file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
}

std::vector<BackupFolder::Backup> BackupFolder::backups() const
{
    const QRegularExpression pattern(QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-(\\d+))?\\.db$")
                                         .arg(QRegularExpression::escape(m_name)));
    struct Found
    {
        Backup backup;
        int number;
    };
    std::vector<Found> found;
    const QDir dir(m_folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime made = QDateTime::fromString(match.captured(1), MomentFormat);
        if (!made.isValid())
            continue;
        found.push_back(
            {{entry.absoluteFilePath(), made}, match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.backup.made != b.backup.made ? a.backup.made > b.backup.made : a.number > b.number;
    });
    std::vector<Backup> list;
    for (const Found& f : found)
        list.push_back(f.backup);
    return list;
}

std::optional<QDateTime> BackupFolder::lastMade() const
{
    const std::vector<Backup> list = backups();
    if (list.empty())
        return std::nullopt;
    return list.front().made;
}

bool BackupFolder::madeOnDayOf(const QDateTime& now) const
{
    const std::optional<QDateTime> last = lastMade();
    return last && last->date() >= now.date();
}

QString BackupFolder::pathFor(const QDateTime& moment) const
{
    const QString stem = QStringLiteral("%1-%2").arg(m_name, moment.toString(MomentFormat));
    const QDir dir(m_folder);
    QString path = dir.filePath(stem + QStringLiteral(".db"));
    for (int n = 2; pathTaken(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.db").arg(stem).arg(n));
    return path;
}

QStringList BackupFolder::prune(int keep) const
{
    const std::vector<Backup> list = backups();
    QStringList removed;
    for (std::size_t i = std::size_t(std::max(1, keep)); i < list.size(); ++i)
        if (QFile::remove(list[i].path))
            removed << list[i].path;
    return removed;
}

} // namespace arenda
