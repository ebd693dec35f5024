#include "app/Startup.h"

#include "app/FirstRun.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "base/ProgramPaths.h"
#include "base/Settings.h"
#include "controls/MessageDialogs.h"
#include "controls/Waitfrm.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "refbook/TfrmHdBk.h"
#include "report/TRDM.h"

#include <QGuiApplication>

namespace arenda {

ArendaApplication::ArendaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ArendaApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {

// How many times a password that does not open the file is asked for before the error is shown.
constexpr int PasswordTries = 3;

QString passwordPrompt(int triesLeft)
{
    const QString prompt = QStringLiteral("Пароль базы данных:");
    if (triesLeft == PasswordTries)
        return prompt;
    return QStringLiteral("Неверный пароль. Осталось попыток: %1.\n\n").arg(triesLeft) + prompt;
}

void busyCursor(bool busy)
{
    static int depth = 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (busy) {
        if (depth++ == 0)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (depth > 0 && --depth == 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

// The wait window while a file is upgraded on opening, with the upgrade's progress, kept painted.
bool upgradeShown = false;

void showUpgradeProgress(int percent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!upgradeShown) {
        upgradeShown = true;
        createWaitWindow();
        ShowWait(QStringLiteral("Обновление базы данных..."));
        BringWaitToFront();
    }
    if (frmWait)
        frmWait->SetProgress(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void endUpgradeProgress()
{
    if (upgradeShown) {
        upgradeShown = false;
        HideWait(false);
    }
}

} // namespace

bool startProgram(const QStringList& arguments, const QString& appDir)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Аренда"));
    try {
        settings() =
            loadSettings(appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir, arguments);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Error, e.message());
        return false;
    }
    // The first run: a database that nobody named is offered to be made. A named one never is.
    bool passwordKnown = settings().passwordGiven;
    if (!settings().DBPathNamed && !pathTaken(settings().DBPath)) {
        if (!offerNewDatabase(settings()))
            return false;
        passwordKnown = true;
    }
    if (!passwordKnown && !askPassword(passwordPrompt(PasswordTries), settings().DBPassword))
        return false; // the user cancelled: end quietly

    SqlConnection::setBusyHook(&busyCursor);
    DM = new TDM();
    DM->upgradeProgress = &showUpgradeProgress;
    QString errorText;
    DM->OpenDB(errorText);
    // A typed password that does not open the file is asked for again, up to three tries in all.
    for (int tries = 1; !errorText.isEmpty() && DM->DB.isWrongPassword() && !settings().passwordGiven &&
                        tries < PasswordTries;
         ++tries) {
        if (!askPassword(passwordPrompt(PasswordTries - tries), settings().DBPassword)) {
            endProgram();
            return false;
        }
        DM->OpenDB(errorText);
    }
    endUpgradeProgress();
    if (!errorText.isEmpty()) {
        showMessage(MessageType::Error, errorText);
        endProgram();
        return false;
    }
    if (!DM->openingNotice().isEmpty())
        showMessage(MessageType::Information, DM->openingNotice());
    frmMain = new TfrmMain();
    frmHdBk = new TfrmHdBk(frmMain);
    RDM = new TRDM();
    createWaitWindow();
    frmMain->show();
    if (DM->isReadOnly())
        showMessage(MessageType::Warning, DatabaseError::describe(DatabaseError::Reason::ReadOnly));
    return true;
}

void endProgram()
{
    destroyWaitWindow();
    delete RDM;
    RDM = nullptr;
    delete frmHdBk;
    frmHdBk = nullptr;
    delete frmMain;
    frmMain = nullptr;
    delete DM;
    DM = nullptr;
    SqlConnection::setBusyHook(nullptr);
}

} // namespace arenda
