#include "Dialogs.h"
#include "MessageDialogs.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    arenda::ArendaApplication app(argc, argv);
    arenda::installRussianTranslations(app);
    arenda::WidgetDialogs dialogs;
    arenda::setDialogs(&dialogs);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!arenda::startProgram(arguments))
        return 0;
    const int code = QApplication::exec();
    arenda::endProgram();
    arenda::setDialogs(nullptr);
    return code;
}
