#pragma once

namespace arenda {

struct DbToolContext;

// arenda-db backup SOURCE [FOLDER]: a verified, dated backup of a database into an encrypted
// file, the oldest beyond the number kept removed.
int runBackup(const DbToolContext& c);

// arenda-db restore BACKUP DEST: a backup checked and brought back into a new database (a file,
// or a server database without the program's tables), compared with the backup.
int runRestore(const DbToolContext& c);

} // namespace arenda
