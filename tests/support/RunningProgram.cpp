#include "tests/support/RunningProgram.h"

#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"

namespace testsupport {

RunningProgram::RunningProgram(const DeskFile& desk)
{
    qputenv("ARENDA_DB_PASSWORD", desk.password.toUtf8());
    arenda::clearShownMessages();
    if (!arenda::startProgram({QStringLiteral("--db"), desk.path}))
        qFatal("start-up failed");
    arenda::frmMain->setMoment(deskMoment());
}

RunningProgram::~RunningProgram()
{
    arenda::endProgram();
}

} // namespace testsupport
