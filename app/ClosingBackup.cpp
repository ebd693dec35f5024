#include "app/ClosingBackup.h"

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "controls/Waitfrm.h"
#include "data/DailyBackup.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

namespace arenda {

ClosingBackup backUpOnClosing(TDM& dm, const QDateTime& now)
{
    const Settings& s = settings();
    if (!dailyBackupDue(dm.DB, s.DBPath, s.BackupDir, now))
        return ClosingBackup::NotDue;
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (windows) {
        createWaitWindow();
        ShowWait(QStringLiteral("Резервная копия базы данных..."));
        BringWaitToFront();
    }
    BackupProgress progress;
    progress.report = [windows](int percent) {
        if (!windows)
            return;
        if (frmWait)
            frmWait->SetProgress(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    ClosingBackup outcome = ClosingBackup::Made;
    try {
        makeDailyBackup(dm.DB, s.DBPath, s.DBPassword, s.BackupDir, s.BackupKeep, now, progress);
    } catch (const DatabaseError& error) {
        outcome = ClosingBackup::Failed;
        if (windows)
            HideWait(false);
        showMessage(MessageType::Warning,
                    QStringLiteral("Резервная копия базы данных не сделана: %1").arg(error.message()));
    }
    if (windows && outcome == ClosingBackup::Made)
        HideWait(false);
    return outcome;
}

void showLastBackup(QStatusBar& bar, TDM& dm)
{
    const QString text = lastBackupText(dm.DB, settings().DBPath, settings().BackupDir);
    if (text.isEmpty())
        return;
    auto* label = new QLabel(text, &bar);
    label->setObjectName(QStringLiteral("lbLastBackup"));
    bar.addPermanentWidget(label);
}

} // namespace arenda
