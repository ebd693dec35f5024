#pragma once

#include "data/DatabaseBackup.h"

#include <QString>

namespace arenda {

class SqlConnection;

// Bringing a database made by an earlier version of the program up to the additions this one
// knows (KnownAdditions), and the sentences that go with it.
struct UpgradeResult
{
    int from = 0;   // the additions version the database had
    int to = 0;     // the one it has now
    QString backup; // the backup made before (a file's); empty when nothing was done
    bool upgraded() const { return to > from; }
};

// The refusal of a database whose additions are newer than this program knows.
QString newerAdditionsMessage(int additions);
// The refusal of a server database whose additions are older: the program does not upgrade a
// server itself, and names the command that does.
QString serverNotUpgradedMessage(const QString& address);
// The refusal of a file with older additions that cannot be written.
QString readOnlyNotUpgradedMessage(const QString& path);
// What the program says once it upgraded the file it opened.
QString upgradedMessage(const UpgradeResult& result);

// Where the backup before an upgrade from `additions` goes: NAME.before-upgrade-N.db beside the
// file (NAME the file's name without its last suffix), or, when that is taken (an earlier
// upgrade that did not finish), NAME.before-upgrade-N (2).db and so on: never over a file.
QString upgradeBackupPath(const QString& path, int additions);

// Upgrades the open database to the program's additions. A file (a database whose engine backs
// it up itself): a verified backup beside it (writeBackup, the same key: `password`), then every
// missing addition in one write transaction, which begins only while the file is still as it was
// copied (when another program wrote in between, the backup is made again); `path` is the file. A server:
// every missing addition in one transaction. Nothing is done to a database that is up to date; one with newer
// additions, or a file that cannot be written, is refused untouched. Raises a DatabaseError saying why; the
// database is then as it was (a backup already written stays).
UpgradeResult upgradeDatabase(SqlConnection& connection, const QString& path, const QString& password,
                              const BackupProgress& progress = {});

} // namespace arenda
