#pragma once

#include "base/Secrets.h"

#include <QString>
#include <QStringList>
#include <QSysInfo>

namespace arenda {

// Where the program finds its database and how it gets the password.
//   AppDir      the program's folder, with a trailing separator
//   DBPath      the configuration file's DBPath, else --db PATH on the command line (which
//               wins over the file), else the default: AppDir + "agrstore.db" in a build tree,
//               ~/.local/share/arenda/agrstore.db for an installed program (defaultDatabasePath)
//   DBPassword  never on the command line and never stored: asked for at start, or taken from
//               --password-file FILE or the environment variable ARENDA_DB_PASSWORD (which is
//               taken out of the environment whether it is used or not)
struct Settings
{
    QString AppDir;
    QString DBPath;
    QString DBPassword;
    bool passwordGiven = false; // from the environment or a file: no prompt
    bool DBPathNamed = false;   // named by the configuration file or --db, not the default
    QString configFile;         // the configuration file that was read
    // DBTimeout in the configuration file: how many seconds a database server may take to
    // answer a statement before the program gives up on it (15 unless set).
    int DBTimeout = DefaultDBTimeout;
    static constexpr int DefaultDBTimeout = 15;
    // BackupDir and BackupKeep in the configuration file: the folder of the database's dated
    // backups (empty: "backups" beside the database file) and how many of them are kept (14
    // unless set).
    QString BackupDir;
    int BackupKeep = DefaultBackupKeep;
    static constexpr int DefaultBackupKeep = 14;
    // Desk in the configuration file: the name of this desk, in the change log and beside every
    // payment and charge it takes (the machine's host name unless set); User: the user of the
    // operating system the program runs as.
    QString Desk = QSysInfo::machineHostName();
    QString User;
};

// The configuration file's BackupDir and BackupKeep (Settings), also for arenda-db.
QString configuredBackupDir();
int configuredBackupKeep();

// The user of the operating system the program runs as.
QString operatingSystemUser();

// The configuration file's DBTimeout (Settings::DBTimeout), also for arenda-db.
int configuredDBTimeout();

// The configuration file of the running program: the one its settings were read from, else the
// one they would be read from (~/.config/arenda/arenda.conf).
QString configurationFile();

// Reads the configuration file and the command line (arguments without the program name).
// Raises a DatabaseError with a Russian message for a bad argument or an unreadable password
// file.
Settings loadSettings(const QString& appDir, const QStringList& arguments);

// The settings of the running program (filled by the start-up).
Settings& settings();

} // namespace arenda
