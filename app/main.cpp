#include "app/ClosingBackup.h"
#include "app/Startup.h"
#include "base/Dialogs.h"
#include "base/Secrets.h"
#include "base/Settings.h"
#include "controls/MessageDialogs.h"
#include "data/DatabaseFileLock.h"
#include "data/TDM.h"

#include <QDateTime>

int main(int argc, char** argv)
{
    // Before anything holds a secret: no core file with the password or the clients' data, and
    // the passwords out of the environment before other threads start.
    arenda::makeProcessNonDumpable();
    arenda::stashEnvironmentVariable(arenda::PasswordVariable);
    arenda::takeEnvironmentVariable(arenda::NewPasswordVariable); // arenda-db's; never used here
    arenda::takeEnvironmentVariable(arenda::TargetPasswordVariable);

    arenda::ArendaApplication app(argc, argv);
    arenda::installRussianTranslations(app);
    arenda::WidgetDialogs dialogs;
    arenda::setDialogs(&dialogs);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!arenda::startProgram(arguments))
        return 0;
    // While the program runs on its database, arenda-db passwd refuses to re-key the file.
    const arenda::DatabaseFileLock inUse(arenda::settings().DBPath, arenda::DatabaseFileLock::Mode::Shared);
    const int code = QApplication::exec();
    // The day's backup of the file, once the window is closed; a failure is told and does not
    // keep the program open.
    arenda::backUpOnClosing(*arenda::DM, QDateTime::currentDateTime());
    arenda::endProgram();
    arenda::setDialogs(nullptr);
    return code;
}
