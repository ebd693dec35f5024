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
    // Desk in the configuration file: the name of this desk, written beside every payment and
    // charge it takes (the machine's host name unless set).
    QString Desk = QSysInfo::machineHostName();
};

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
