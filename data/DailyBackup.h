#pragma once

#include "data/DatabaseBackup.h"

#include <QDateTime>
#include <QString>

namespace arenda {

class SqlConnection;

// The day's backup of the program's database file, made when the program closes: a verified,
// dated backup (writeBackup) in the database's backup folder (`folder`: the configuration's
// BackupDir, empty for "backups" beside the file), the oldest beyond `keep` removed.

// Whether the day's backup is still to be made: the database is a file that can be written
// (a server's backups are the server's, and a file nobody may change needs none) and the folder
// holds no backup of the day of `now`.
bool dailyBackupDue(SqlConnection& db, const QString& dbPath, const QString& folder, const QDateTime& now);

// Makes it: the folder made when missing (readable by the user only), the backup named for
// `now`, the old ones pruned. Raises a DatabaseError saying why it was not made.
BackupResult makeDailyBackup(SqlConnection& db, const QString& dbPath, const QString& password,
                             const QString& folder, int keep, const QDateTime& now,
                             const BackupProgress& progress = {});

// The status line's "Резервная копия: dd.MM.yyyy HH:mm" of the newest backup ("Резервная копия:
// нет" before the first); empty for a database whose backups the program does not make.
QString lastBackupText(SqlConnection& db, const QString& dbPath, const QString& folder);

} // namespace arenda
