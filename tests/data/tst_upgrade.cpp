#include "base/Dialogs.h"
#include "base/Settings.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCopy.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlDialect.h"
#include "dataset/TableCopy.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WithoutWriteAccess.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// Two clients, two tools, an agreement back and one still out, with their positions.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt) VALUES ('Иванов И.И.', '4510 123456'), ('ООО "Мастер"', 'ИНН 7701234567');
INSERT INTO Brnd (BrndNm) VALUES ('Makita');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc, Prc, Dpst) VALUES (1, 1, 'HR2470', 5000000, 110000000, 40000000),
  (1, 1, 'HR4003C', 9000000, 480000000, 150000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 40000000, '2026-03-05 10:30:00'),
  ('2026-03-06 10:00:00', '2', 2, '2026-03-06 10:00:00', '2026-03-09 10:00:00', 0, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, Dpst) VALUES (1, 1, 5000000, 110000000, 10000000, 40000000),
  (2, 2, 9000000, 480000000, 27000000, NULL);
)");

// The seed's columns of each table, as a database before its additions has them.
std::vector<std::pair<QString, TableCopy::Summary>>
seedContents(SqlConnection& db, const std::vector<std::pair<QString, QStringList>>& columns)
{
    std::vector<std::pair<QString, TableCopy::Summary>> result;
    for (const auto& [table, names] : columns)
        result.emplace_back(table, TableCopy::summarize(db, table, names, names.first()));
    return result;
}

std::vector<std::pair<QString, QStringList>> seedColumns(SqlConnection& db)
{
    std::vector<std::pair<QString, QStringList>> columns;
    for (const QString& table : DatabaseCopy::tablesIn(db))
        columns.emplace_back(table, DatabaseCopy::columnsIn(db, table));
    return columns;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The data module opened on the database as the program opens it; the error it gives.
QString openProgram(const DeskFile& desk, std::unique_ptr<TDM>& dm)
{
    settings().DBPath = desk.path;
    settings().DBPassword = desk.password;
    clearShownMessages();
    dm = std::make_unique<TDM>();
    QString error;
    dm->OpenDB(error);
    return error;
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void fileIsUpgradedOnOpeningAfterABackup();
    void serverIsUpgradedOnlyByTheCommand();
    void refusedUntouched_data();
    void refusedUntouched();
    void failedUpgradeLeavesTheDatabaseAsItWas_data();
    void failedUpgradeLeavesTheDatabaseAsItWas();
    void backupOfAnUnfinishedUpgradeIsKept();
};

// The program opens a file of the seed's schema: a backup beside it under the same key, every
// addition, every row kept, one sentence to tell it.
void TestUpgrade::fileIsUpgradedOnOpeningAfterABackup()
{
    SKIP_ON_SERVER("a file is upgraded when the program opens it");
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    std::vector<std::pair<QString, QStringList>> columns;
    std::vector<std::pair<QString, TableCopy::Summary>> before;
    {
        const auto db = desk.connect();
        columns = seedColumns(*db);
        before = seedContents(*db, columns);
    }
    QList<int> progress;
    std::unique_ptr<TDM> dm;
    settings().DBPath = desk.path;
    settings().DBPassword = desk.password;
    clearShownMessages();
    dm = std::make_unique<TDM>();
    dm->upgradeProgress = [&progress](int percent) { progress << percent; };
    QString error;
    dm->OpenDB(error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString backup = desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0.db"));
    QCOMPARE(dm->openingNotice(), QStringLiteral("База данных обновлена для этой версии программы (версия "
                                                 "дополнений %1). Резервная копия прежней базы: %2.")
                                      .arg(KnownAdditions)
                                      .arg(backup));
    QVERIFY(shownMessages().isEmpty()); // the start-up shows it
    QVERIFY(!progress.isEmpty() && progress.last() == 100);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(dm->qrAgrObj.isActive(), true);
    QCOMPARE(dm->qrRntAgrLst.recordCount(), 2);
    dm.reset();

    const auto db = desk.connect();
    QCOMPARE(readAdditionsVersion(*db), KnownAdditions);
    QVERIFY(seedContents(*db, columns) == before);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM CalcRule")).toInt(), 1);
    // What came back was settled by the default rules; what is out was not.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Chrg IS NOT NULL")).toInt(), 1);
    // The backup opens with the same key and holds the database as it was.
    const auto old = openCheckedBackup(backup, desk.password);
    QCOMPARE(readAdditionsVersion(*old), 0);
    QVERIFY(!old->dialect().hasTable(*old, QStringLiteral("AgrPay")));
    QVERIFY(seedContents(*old, columns) == before);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connectTo(backup, QStringLiteral("другой")));

    // Opened again: nothing more to do, nothing said.
    QVERIFY(openProgram(desk, dm).isEmpty());
    QVERIFY(dm->openingNotice().isEmpty());
    QCOMPARE(QDir(desk.dir.path()).entryList({QStringLiteral("*.before-upgrade-*")}).size(), 1);
}

// The program does not upgrade a server; the command's way (upgradeDatabase) does, in one
// transaction and without a backup.
void TestUpgrade::serverIsUpgradedOnlyByTheCommand()
{
    if (!onServer())
        QSKIP("a server's upgrade");
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    std::unique_ptr<TDM> dm;
    QCOMPARE(openProgram(desk, dm), QStringLiteral("База данных на сервере не обновлена для этой версии "
                                                   "программы. Обновите её командой: arenda-db upgrade %1")
                                        .arg(desk.path));
    dm.reset();
    const auto db = desk.connect();
    QCOMPARE(readAdditionsVersion(*db), 0);
    QVERIFY(!db->dialect().hasTable(*db, QStringLiteral("CalcRule")));
    const auto columns = seedColumns(*db);
    const auto before = seedContents(*db, columns);

    const UpgradeResult result = upgradeDatabase(*db, desk.path, desk.password);
    QCOMPARE(result.from, 0);
    QCOMPARE(result.to, KnownAdditions);
    QVERIFY(result.backup.isEmpty());
    QCOMPARE(readAdditionsVersion(*desk.connect()), KnownAdditions);
    QVERIFY(seedContents(*desk.connect(), columns) == before);
    QCOMPARE(upgradeDatabase(*db, desk.path, desk.password).upgraded(), false);
    QVERIFY(openProgram(desk, dm).isEmpty());
    QVERIFY(dm->openingNotice().isEmpty());
}

void TestUpgrade::refusedUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // %1: the path
    QTest::newRow("newer additions") << "newer"
                                     << QStringLiteral(
                                            "База данных создана более новой версией программы "
                                            "(дополнения %1, эта версия знает %2). Обновите программу.")
                                            .arg(KnownAdditions + 1)
                                            .arg(KnownAdditions);
    QTest::newRow("older additions on a file that cannot be written")
        << "read-only"
        << QStringLiteral(
               "База данных «%1» сделана прежней версией программы и должна быть обновлена, но файл "
               "нельзя изменить: он открыт только для чтения. Откройте её с правом записи, и "
               "программа обновит её сама (или командой: arenda-db upgrade %1).");
}

// A database the program cannot bring up to its additions is refused with one sentence, and not
// a byte of the file changes.
void TestUpgrade::refusedUntouched()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    if (kind == QLatin1String("read-only") && onServer())
        QSKIP("a file that cannot be written");
    const bool newer = kind == QLatin1String("newer");
    const DeskFile desk(Rows, newer ? DeskFile::Now : DeskFile::BeforeAdditions);
    if (newer)
        desk.exec(QStringLiteral("UPDATE DBAdd SET Ver = %1").arg(KnownAdditions + 1));
    const QByteArray bytes = onServer() ? QByteArray() : bytesOf(desk.path);
    if (!onServer()) {
        QFile file(desk.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(desk.path).lastModified();
    QString said;
    {
        std::unique_ptr<TDM> dm;
        std::unique_ptr<WithoutWriteAccess> denied;
        if (kind == QLatin1String("read-only"))
            denied = std::make_unique<WithoutWriteAccess>(desk.path, WithoutWriteAccess::File);
        said = openProgram(desk, dm);
        dm.reset();
    }
    QCOMPARE(said, error.contains(QLatin1String("%1")) ? error.arg(desk.path) : error);
    if (!onServer()) {
        QCOMPARE(bytesOf(desk.path), bytes);
        QCOMPARE(QFileInfo(desk.path).lastModified(), modified);
        QCOMPARE(QDir(desk.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("agrstore.db")});
    }
    QCOMPARE(readAdditionsVersion(*desk.connect()), newer ? KnownAdditions + 1 : 0);
}

void TestUpgrade::failedUpgradeLeavesTheDatabaseAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // A table of the additions' name made by hand: the addition stops half-way.
    QTest::newRow("an addition fails half-way")
        << QStringLiteral("addition")
        << QStringLiteral("Не удалось обновить базу данных для этой версии программы: ");
    QTest::newRow("stopped during the backup") << QStringLiteral("stopped") << QString();
}

// An upgrade that fails after some of its statements, or is stopped, leaves every table as it
// was: the additions version, the seed's tables and their rows.
void TestUpgrade::failedUpgradeLeavesTheDatabaseAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    if (kind == QLatin1String("stopped") && onServer())
        QSKIP("a server takes no backup");
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    if (kind == QLatin1String("addition"))
        desk.exec(onServer() ? QStringLiteral("CREATE TABLE \"AgrPay\" (\"Note\" varchar(255))")
                             : QStringLiteral("CREATE TABLE AgrPay (Note VARCHAR(255))"));
    const auto db = desk.connect();
    const auto columns = seedColumns(*db);
    const auto before = seedContents(*db, columns);
    const QStringList tablesBefore = db->dialect().tableNames(*db);
    BackupProgress progress;
    if (kind == QLatin1String("stopped"))
        progress.stopRequested = [] { return true; };
    try {
        upgradeDatabase(*db, desk.path, desk.password, progress);
        QFAIL("the upgrade went through");
    } catch (const DatabaseError& e) {
        if (kind == QLatin1String("stopped"))
            QCOMPARE(e.reason(), DatabaseError::Reason::Interrupted);
        else
            QVERIFY2(e.message().startsWith(error) &&
                         e.message().contains(QStringLiteral("База данных не изменена.")),
                     qPrintable(e.message()));
    }
    QVERIFY(!db->inTransaction());
    const auto after = desk.connect();
    QCOMPARE(readAdditionsVersion(*after), 0);
    QCOMPARE(after->dialect().tableNames(*after), tablesBefore);
    QCOMPARE(DatabaseCopy::columnsIn(*after, QStringLiteral("ArgObj")),
             DatabaseCopy::columnsIn(*db, QStringLiteral("ArgObj")));
    QVERIFY(!DatabaseCopy::columnsIn(*after, QStringLiteral("ArgObj")).contains(QStringLiteral("Chrg")));
    QVERIFY(seedContents(*after, columns) == before);
    // The next opening upgrades it once the cause is gone.
    if (kind == QLatin1String("addition"))
        after->exec(onServer() ? QStringLiteral("DROP TABLE \"AgrPay\"")
                               : QStringLiteral("DROP TABLE AgrPay"));
    QVERIFY(upgradeDatabase(*after, desk.path, desk.password).upgraded());
}

// A backup that an earlier upgrade left (it did not finish) is never written over: the next one
// takes the next free name.
void TestUpgrade::backupOfAnUnfinishedUpgradeIsKept()
{
    SKIP_ON_SERVER("the backup of a file");
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    const QString first = desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0.db"));
    QFile left(first);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write("an earlier backup");
    left.close();
    QCOMPARE(upgradeBackupPath(desk.path, 0),
             desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0 (2).db")));
    const auto db = desk.connect();
    const UpgradeResult result = upgradeDatabase(*db, desk.path, desk.password);
    QCOMPARE(result.backup, desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0 (2).db")));
    QCOMPARE(bytesOf(first), QByteArray("an earlier backup"));
    QCOMPARE(readAdditionsVersion(*openCheckedBackup(result.backup, desk.password)), 0);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestUpgrade)
#include "tst_upgrade.moc"
