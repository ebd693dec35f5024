#pragma once

#include <QDateTime>

class QStatusBar;

namespace arenda {

class TDM;

// The day's backup of the database file when the program closes (DailyBackup), with the wait
// window's progress, kept painted while it runs.
enum class ClosingBackup
{
    Made,
    NotDue, // made today already, or a database the program does not back up
    Failed, // told once in a warning; closing goes on
};
ClosingBackup backUpOnClosing(TDM& dm, const QDateTime& now);

// Shows in the window's status bar when the last backup was made ("Резервная копия: …"), for a
// database the program backs up.
void showLastBackup(QStatusBar& bar, TDM& dm);

} // namespace arenda
