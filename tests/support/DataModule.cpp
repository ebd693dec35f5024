#include "tests/support/DataModule.h"

#include "base/Dialogs.h"
#include "base/Settings.h"

namespace testsupport {

std::unique_ptr<arenda::TDM> openDataModule(const DeskFile& desk)
{
    arenda::settings().DBPath = desk.path;
    arenda::settings().DBPassword = desk.password;
    arenda::clearShownMessages();
    auto dm = std::make_unique<arenda::TDM>();
    QString error;
    dm->OpenDB(error);
    if (!error.isEmpty())
        qFatal("OpenDB: %s", qPrintable(error));
    return dm;
}

} // namespace testsupport
