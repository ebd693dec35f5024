#include "data/BackupFolder.h"
#include "data/DatabaseBackup.h"
#include "data/Schema.h"
#include "dataset/DatabaseError.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// The small desk with the deposit taken.
const QString Rows =
    OneAgreementRows +
    QStringLiteral("INSERT INTO AgrPay (Agr, Dt, Kind, Amt) VALUES (1, '2026-03-02 10:00:00', 4, 40000000);");

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void backupIsVerified();
    void backupWhileAnotherConnectionWrites();
    void datedBackupsInAFolder();
};

// A backup of either engine is a file that opens with its key, passes the engine's integrity
// check and holds every table as the source does.
void TestBackup::backupIsVerified()
{
    const DeskFile desk(Rows);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    const QString key = onServer() ? QStringLiteral("ключ копии") : desk.password;
    const auto db = desk.connect();
    QList<int> told;
    BackupProgress progress;
    progress.report = [&told](int percent) { told << percent; };
    const BackupResult result = writeBackup(*db, path, key, progress);
    QCOMPARE(result.path, path);
    QCOMPARE(qsizetype(result.tables.size()), schemaTables().size());
    for (const DatabaseCopy::TableResult& table : result.tables)
        QVERIFY2(table.matches(), qPrintable(table.table));
    QCOMPARE(told.first(), 0);
    QCOMPARE(told.last(), 100);
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    const auto copy = openCheckedBackup(path, key);
    QCOMPARE(copy->scalar(QStringLiteral("SELECT Amt FROM AgrPay")).toLongLong(), 40000000);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.db")});
    // Never over a file.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, writeBackup(*db, path, key));
}

// The file's backup goes in steps while another program writes between them: the writes go
// through at once, the backup starts again and holds them; a write after the copy, while it is
// compared, has the file copied again.
void TestBackup::backupWhileAnotherConnectionWrites()
{
    SKIP_ON_SERVER("the file engine's online backup");
    const DeskFile desk(Rows);
    const auto db = desk.connect();
    // Several steps' worth of pages.
    db->exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                       "INSERT INTO Clnt (Nm, Adr) SELECT 'Клиент ' || i, 'г. Москва, ул. Садовая, д. ' || i "
                       "|| ', кв. ' || (i % 300) FROM n"));
    const auto other = desk.connect();
    other->setBusyTimeout(0); // a write that has to wait fails at once
    int writes = 0;
    int afterCopy = 0;
    BackupProgress progress;
    progress.report = [&](int percent) {
        if ((percent > 0 && percent < 30 && writes < 2) || (percent == 30 && afterCopy++ == 0)) {
            other->exec(
                QStringLiteral("INSERT INTO Clnt (Nm) VALUES ('Клиент другой кассы %1')").arg(++writes));
        }
    };
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    const BackupResult result = writeBackup(*db, path, desk.password, progress);
    QCOMPARE(writes, 3);
    for (const DatabaseCopy::TableResult& table : result.tables)
        QVERIFY2(table.matches(), qPrintable(table.table));
    const auto copy = openCheckedBackup(path, desk.password);
    QCOMPARE(copy->scalar(QStringLiteral("SELECT count(*) FROM Clnt")).toLongLong(), 60004);
    QCOMPARE(copy->scalar(QStringLiteral("SELECT count(*) FROM Clnt WHERE Nm LIKE 'Клиент другой кассы %'"))
                 .toInt(),
             3);
}

// Backups are named with their moment, counted newest first, and pruned to the number kept; a
// second one in the same second gets a name of its own.
void TestBackup::datedBackupsInAFolder()
{
    if (onServer())
        QSKIP("names in a folder");
    const QTemporaryDir dir;
    const BackupFolder folder(dir.path(), QStringLiteral("agrstore"));
    QVERIFY(!folder.lastMade());
    const QDateTime moment(QDate(2026, 3, 5), QTime(18, 30, 15));
    const QString first = folder.pathFor(moment);
    QCOMPARE(first, dir.filePath(QStringLiteral("agrstore-2026-03-05-183015.db")));
    touch(first);
    const QString second = folder.pathFor(moment);
    QCOMPARE(second, dir.filePath(QStringLiteral("agrstore-2026-03-05-183015-2.db")));
    touch(second);
    touch(dir.filePath(QStringLiteral("agrstore-2026-03-04-090000.db")));
    touch(dir.filePath(QStringLiteral("agrstore-2026-02-30-090000.db"))); // no such day
    touch(dir.filePath(QStringLiteral("другая-2026-03-06-090000.db")));
    QCOMPARE(*folder.lastMade(), moment);
    QVERIFY(folder.madeOnDayOf(QDateTime(QDate(2026, 3, 5), QTime(23, 59))));
    QVERIFY(!folder.madeOnDayOf(QDateTime(QDate(2026, 3, 6), QTime(0, 0))));
    QCOMPARE(BackupFolder::of(QStringLiteral("/data/arenda/agrstore.db")).folder(),
             QStringLiteral("/data/arenda/backups"));
    QCOMPARE(BackupFolder::nameOf(QStringLiteral("postgresql://desk@server:5432/arenda?sslmode=require")),
             QStringLiteral("arenda"));

    QCOMPARE(folder.prune(2), QStringList{dir.filePath(QStringLiteral("agrstore-2026-03-04-090000.db"))});
    QCOMPARE(folder.backups().size(), std::size_t(2));
    QCOMPARE(folder.backups().front().path, second);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("другая-2026-03-06-090000.db"))));
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestBackup)
#include "tst_backup.moc"
