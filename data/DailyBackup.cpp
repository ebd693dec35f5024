#include "data/DailyBackup.h"

#include "data/BackupFolder.h"
#include "data/DatabaseCreation.h"
#include "dataset/SqlConnection.h"

namespace arenda {

namespace {

bool backedUpByTheProgram(SqlConnection& db)
{
    return db.isConnected() && db.canBackUp() && !db.isReadOnly();
}

} // namespace

bool dailyBackupDue(SqlConnection& db, const QString& dbPath, const QString& folder, const QDateTime& now)
{
    return backedUpByTheProgram(db) && !BackupFolder::of(dbPath, folder).madeOnDayOf(now);
}

BackupResult makeDailyBackup(SqlConnection& db, const QString& dbPath, const QString& password,
                             const QString& folder, int keep, const QDateTime& now,
                             const BackupProgress& progress)
{
    const BackupFolder backups = BackupFolder::of(dbPath, folder);
    makeFolder(backups.folder());
    const BackupResult result = writeBackup(db, backups.pathFor(now), password, progress);
    backups.prune(keep);
    return result;
}

QString lastBackupText(SqlConnection& db, const QString& dbPath, const QString& folder)
{
    if (!backedUpByTheProgram(db))
        return QString();
    const std::optional<QDateTime> last = BackupFolder::of(dbPath, folder).lastMade();
    return QStringLiteral("Резервная копия: ") +
           (last ? last->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("нет"));
}

} // namespace arenda
