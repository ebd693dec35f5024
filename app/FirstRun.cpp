#include "app/FirstRun.h"

#include "base/Dialogs.h"
#include "base/ProgramPaths.h"
#include "base/Settings.h"
#include "data/DatabaseCreation.h"
#include "dataset/DatabaseError.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace arenda {

namespace {

// The wait cursor while the file is written.
class BusyCursor
{
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and upset Qt's stack of override cursors.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

bool offerNewDatabase(Settings& settings)
{
    const QString path = QDir::toNativeSeparators(settings.DBPath);
    const QString question =
        QStringLiteral("База данных не найдена: %1. Создать новую пустую базу данных?").arg(path);
    if (showMessage(MessageType::Confirmation, question, MessageButtons::YesNo) != Answer::Yes)
        return false;

    if (!settings.passwordGiven) {
        QString password;
        const QString prompt = QStringLiteral("Пароль новой базы данных «Аренда»: он шифрует файл и будет "
                                              "спрашиваться при каждом запуске программы. Забытый пароль "
                                              "восстановить нельзя.");
        if (!askNewPassword(prompt, password))
            return false;
        settings.DBPassword = password;
    }

    QStringList madeFolders;
    try {
        const BusyCursor busy;
        madeFolders = makeFolder(QFileInfo(settings.DBPath).absolutePath());
        removeCreationLeftovers(settings.DBPath);
        createDatabase(settings.DBPath, settings.DBPassword);
    } catch (const DatabaseError& error) {
        if (pathTaken(settings.DBPath)) {
            // Another start of the program answered the same question first.
            showMessage(MessageType::Information,
                        QStringLiteral("База данных %1 уже создана другим запуском программы. "
                                       "Она будет открыта.")
                            .arg(path));
            return true;
        }
        removeFolders(madeFolders);
        showMessage(MessageType::Error, error.message());
        return false;
    }
    return true;
}

} // namespace arenda
