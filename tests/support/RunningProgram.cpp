#include "tests/support/RunningProgram.h"

#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"

#include <QTest>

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

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace testsupport
