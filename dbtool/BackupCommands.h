#pragma once

#include "data/DatabaseBackup.h"

#include <QString>

namespace arenda {

struct DbToolContext;

// The progress of a long backup (or the backup of an upgrade) on the error stream, "STAGE: N%"
// a line a quarter once it takes longer than a second; a signal stops it.
BackupProgress toolProgress(const DbToolContext& c, const QString& stage);

// arenda-db backup SOURCE [FOLDER]: a verified, dated backup of a database into an encrypted
// file, the oldest beyond the number kept removed.
int runBackup(const DbToolContext& c);

// arenda-db restore BACKUP DEST: a backup checked and brought back into a new database (a file,
// or a server database without the program's tables), compared with the backup.
int runRestore(const DbToolContext& c);

} // namespace arenda
