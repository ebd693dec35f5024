// The program and the care of its database: the upgrade of an older database at start-up, the
// day's backup when it closes, and the status bar's "Резервная копия: …".

#include "app/ClosingBackup.h"
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "base/Secrets.h"
#include "base/Settings.h"
#include "data/BackupFolder.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "data/TDM.h"
#include "tests/support/DataModule.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// The small desk, its agreement back (settled when the additions come).
const QString Rows =
    OneAgreementRows + QStringLiteral("UPDATE RntAgr SET FactRtnDt = '2026-03-04 09:00:00';");

QStringList textsOf(MessageType type)
{
    QStringList texts;
    for (const ShownMessage& m : shownMessages())
        if (m.type == type)
            texts << m.text;
    return texts;
}

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestDatabaseFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        clearShownMessages();
        qunsetenv(PasswordVariable);
    }

    void olderDatabaseAtStartUp();
    void dailyBackupOnClosing();
    void failedBackupIsToldOnce();
};

// A file made before the additions: one message that it was upgraded and where its backup is,
// then the main window. A server with older additions: one error that names the command.
void TestDatabaseFile::olderDatabaseAtStartUp()
{
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    qputenv(PasswordVariable, desk.password.toUtf8());
    const bool started = startProgram({QStringLiteral("--db"), desk.path});
    if (onServer()) {
        QVERIFY(!started);
        QCOMPARE(textsOf(MessageType::Error),
                 QStringList{QStringLiteral("База данных на сервере не обновлена для этой версии программы. "
                                            "Обновите её командой: arenda-db upgrade %1")
                                 .arg(desk.path)});
        QCOMPARE(readAdditionsVersion(*desk.connect()), 0);
        return;
    }
    QVERIFY(started);
    const QString backup = desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0.db"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(textsOf(MessageType::Information),
             QStringList{QStringLiteral("База данных обновлена для этой версии программы (версия дополнений "
                                        "%1). Резервная копия прежней базы: %2.")
                             .arg(KnownAdditions)
                             .arg(backup)});
    QVERIFY(frmMain && frmMain->isVisible());
    QCOMPARE(DM->qrRntAgrLst.recordCount(), 1);
    endProgram();
    QCOMPARE(readAdditionsVersion(*desk.connect()), KnownAdditions);
    QCOMPARE(readAdditionsVersion(*openCheckedBackup(backup, desk.password)), 0);
}

// The file is backed up when the program closes, once a day: a dated backup that holds the
// database as it is, the oldest beyond the number kept removed, and the status bar tells when the
// last one was made.
void TestDatabaseFile::dailyBackupOnClosing()
{
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    const auto dm = openDataModule(desk);
    settings().BackupDir = onServer() ? QString() : dir.filePath(QStringLiteral("копии"));
    settings().BackupKeep = 2;
    QStatusBar before;
    showLastBackup(before, *dm);
    const QDateTime monday(QDate(2026, 3, 2), QTime(19, 5, 30));
    if (onServer()) {
        // A server's backups are the server's own business.
        QVERIFY(!before.findChild<QLabel*>(QStringLiteral("lbLastBackup")));
        QCOMPARE(backUpOnClosing(*dm, monday), ClosingBackup::NotDue);
        return;
    }
    QCOMPARE(before.findChild<QLabel*>(QStringLiteral("lbLastBackup"))->text(),
             QStringLiteral("Резервная копия: нет"));

    QCOMPARE(backUpOnClosing(*dm, monday), ClosingBackup::Made);
    QCOMPARE(backupsIn(settings().BackupDir), QStringList{QStringLiteral("agrstore-2026-03-02-190530.db")});
    QCOMPARE(backUpOnClosing(*dm, monday.addSecs(3600)), ClosingBackup::NotDue);
    QCOMPARE(backupsIn(settings().BackupDir).size(), 1);
    QStatusBar after;
    showLastBackup(after, *dm);
    QCOMPARE(after.findChild<QLabel*>(QStringLiteral("lbLastBackup"))->text(),
             QStringLiteral("Резервная копия: 02.03.2026 19:05"));

    // The backup is the database: every table the same, under the same key.
    const QString made = QDir(settings().BackupDir).filePath(QStringLiteral("agrstore-2026-03-02-190530.db"));
    const auto copy = openCheckedBackup(made, desk.password);
    for (const DatabaseCopy::TableResult& table : DatabaseCopy::verify(dm->DB, *copy))
        QVERIFY2(table.matches(), qPrintable(table.table));

    QCOMPARE(backUpOnClosing(*dm, monday.addDays(1)), ClosingBackup::Made);
    QCOMPARE(backUpOnClosing(*dm, monday.addDays(2)), ClosingBackup::Made);
    QCOMPARE(backupsIn(settings().BackupDir), (QStringList{QStringLiteral("agrstore-2026-03-03-190530.db"),
                                                           QStringLiteral("agrstore-2026-03-04-190530.db")}));
    QVERIFY(shownMessages().isEmpty());
    settings().BackupDir.clear();
}

// A backup that cannot be made is told in one warning, and the program closes all the same.
void TestDatabaseFile::failedBackupIsToldOnce()
{
    SKIP_ON_SERVER("the file's backup");
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    const auto dm = openDataModule(desk);
    const QString notAFolder = dir.filePath(QStringLiteral("файл"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    settings().BackupDir = notAFolder + QStringLiteral("/копии");
    QCOMPARE(backUpOnClosing(*dm, QDateTime::currentDateTime()), ClosingBackup::Failed);
    QCOMPARE(shownMessages().size(), 1);
    QVERIFY2(
        textsOf(MessageType::Warning)
            .value(0)
            .startsWith(QStringLiteral("Резервная копия базы данных не сделана: Не удалось создать папку «%1")
                            .arg(settings().BackupDir)),
        qPrintable(textsOf(MessageType::Warning).value(0)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("файл")});
    settings().BackupDir.clear();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestDatabaseFile test;
    return runOnBothEngines(test, argc, argv);
}

#include "tst_databasefile.moc"
