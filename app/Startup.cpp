#include "Startup.h"

#include "DatabaseError.h"
#include "Dialogs.h"
#include "MessageDialogs.h"
#include "Settings.h"
#include "TDM.h"
#include "TRDM.h"
#include "TfrmHdBk.h"
#include "TfrmMain.h"
#include "Waitfrm.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace arenda {

ArendaApplication::ArendaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ArendaApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {

bool askPassword(QString& password)
{
    bool ok = false;
    password = QInputDialog::getText(nullptr, QStringLiteral("Аренда"), QStringLiteral("Пароль базы данных:"),
                                     QLineEdit::Password, QString(), &ok);
    return ok;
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

} // namespace

bool startProgram(const QStringList& arguments)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Аренда"));
    try {
        settings() = loadSettings(QCoreApplication::applicationDirPath(), arguments);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Error, e.message());
        return false;
    }
    if (!settings().passwordGiven && !askPassword(settings().DBPassword))
        return false; // the user cancelled: end quietly

    Connection::setBusyHook(&busyCursor);
    DM = new TDM();
    QString errorText;
    DM->OpenDB(errorText);
    if (!errorText.isEmpty()) {
        showMessage(MessageType::Error, errorText);
        endProgram();
        return false;
    }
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
    Connection::setBusyHook(nullptr);
}

} // namespace arenda
