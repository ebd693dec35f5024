// arenda-db and the schema additions, on the engine of the run: upgrade, what check says of the
// additions and of the desk's money, and copy with the additions' tables.

#include "base/Secrets.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace arenda;
using namespace toolfixture;
using testsupport::DeskFile;
using testsupport::onServer;

namespace {

// Agreement 1 came back late and was settled, its deposit kept in part against the late fee;
// agreement 2 is out with its rent paid in advance; another charge for damage.
const QString SeedRows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.'), ('Петрова А.С.');
INSERT INTO RntObj (Mdl, RntPrc, Prc, Dpst) VALUES ('GBH 2-26', 5000000, 120000000, 40000000),
  ('DY6500L', 25000000, 520000000, 200000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 40000000, '2026-03-05 10:30:00'),
  ('2026-03-06 10:00:00', '2', 2, '2026-03-06 10:00:00', '2026-03-09 10:00:00', 200000000, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, Dpst) VALUES (1, 1, 5000000, 120000000, 10000000, 40000000),
  (2, 2, 25000000, 520000000, 75000000, 200000000);
)");

const QString MoneyRows = QStringLiteral(R"(
UPDATE ArgObj SET RtnDt = '2026-03-05 10:30:00', Days = 3, LateDays = 1, Chrg = 10000000, LateFee = 5000000
  WHERE ArgObjID = 1;
UPDATE CalcRule SET GraceMin = 90, LateFine = 1000000;
INSERT INTO AgrChrg (Agr, Dt, Amt, Note, Desk) VALUES (1, '2026-03-05 10:30:00', 3000000, 'Чистка', 'Касса 1');
INSERT INTO AgrPay (Agr, Dt, Kind, Amt, Note, Desk) VALUES
  (1, '2026-03-02 10:00:00', 4, 40000000, NULL, 'Касса 1'),
  (1, '2026-03-02 10:00:00', 1, 10000000, NULL, 'Касса 1'),
  (1, '2026-03-05 10:30:00', 2, 5000000, 'из залога', 'Касса 2'),
  (1, '2026-03-05 10:30:00', 3, 3000000, NULL, 'Касса 2'),
  (1, '2026-03-05 10:30:00', 6, 5000000, NULL, 'Касса 2'),
  (1, '2026-03-05 10:30:00', 5, 35000000, NULL, 'Касса 2'),
  (2, '2026-03-06 10:00:00', 4, 200000000, NULL, 'Касса 1'),
  (2, '2026-03-06 10:00:00', 1, 75000000, NULL, 'Касса 1');
)");

// check of the desk finds one rule of a kind broken: it ends with a non-zero status and the one
// error line that sums the kind up (SUMMARY: 1 (первое: FINDING)), prints the finding after the
// kind's prefix, and not the line that the kind (KIND: в порядке) is in order.
void verifyOneFinding(const DeskFile& desk, const QString& summary, const QString& prefix,
                      const QString& kind, const QString& finding)
{
    const Run check = runTool({QStringLiteral("check"), desk.path}, {desk.password});
    QCOMPARE(check.status, 1);
    VERIFY_ONE_ERROR_LINE(check, summary + QStringLiteral(": 1 (первое: ") + finding);
    QVERIFY2(check.out.contains(QLatin1Char('\n') + prefix + QStringLiteral(": ") + finding),
             qPrintable(check.out));
    QVERIFY(!check.out.contains(kind + QStringLiteral(": в порядке")));
}

} // namespace

class TestUpgradeTool : public QObject
{
    Q_OBJECT

private slots:
    void init() { forgetPasswords(); }
    void cleanup() { forgetPasswords(); }

    void upgrade();
    void upgradeRefusesNewerAdditions();
    void checkFindsBrokenMoneyRules_data();
    void checkFindsBrokenMoneyRules();
    void checkFindsBrokenToolLifeRules_data();
    void checkFindsBrokenToolLifeRules();
    void copyCarriesTheAdditions();
    void copyRefusesOtherAdditions_data();
    void copyRefusesOtherAdditions();
};

// A database of the seed's schema: check names the command, upgrade brings it up to the program's
// additions (a file after a backup that opens with the same key and passes check), once.
void TestUpgradeTool::upgrade()
{
    const DeskFile desk(SeedRows, DeskFile::BeforeAdditions);
    qputenv(PasswordVariable, desk.password.toUtf8());
    const auto seed = columnsOf(desk.path, desk.password);
    const QString before = dumpColumns(desk.path, desk.password, seed);

    const Run oldCheck = runTool({QStringLiteral("check"), desk.path});
    QVERIFY2(oldCheck.status == 0, qPrintable(oldCheck.err + oldCheck.out));
    const QString notice =
        QStringLiteral("Версия дополнений: 0 — база данных сделана прежней версией программы "
                       "(версия дополнений 0, эта версия знает %1). Обновите её командой: "
                       "arenda-db upgrade %2")
            .arg(KnownAdditions);
    QCOMPARE(linesOf(oldCheck.out).at(1), notice.arg(desk.path));
    QVERIFY(!oldCheck.out.contains(QStringLiteral("AgrPay")));

    const Run upgrade = runTool({QStringLiteral("upgrade"), desk.path});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.err));
    const QString backup = desk.dir.filePath(QStringLiteral("agrstore.before-upgrade-0.db"));
    QStringList said{QStringLiteral("База данных обновлена до версии дополнений %1.").arg(KnownAdditions)};
    if (!onServer())
        said.prepend(QStringLiteral("Резервная копия прежней базы: ") + backup);
    QCOMPARE(linesOf(upgrade.out), said);
    // Every row kept; what came back settled by the default rules, what is out not yet.
    QCOMPARE(dumpColumns(desk.path, desk.password, seed), before);
    QCOMPARE(dumpColumns(desk.path, desk.password,
                         {{QStringLiteral("ArgObj"),
                           {QStringLiteral("ArgObjID"), QStringLiteral("RtnDt"), QStringLiteral("Days"),
                            QStringLiteral("LateDays"), QStringLiteral("Chrg"), QStringLiteral("LateFee")}}}),
             QStringLiteral("ArgObj\n1|2026-03-05 10:30:00|3|1|10000000|5000000|\n2|∅|∅|∅|∅|∅|\n"));

    const Run check = runTool({QStringLiteral("check"), desk.path});
    QVERIFY2(check.status == 0, qPrintable(check.err + check.out));
    QCOMPARE(linesOf(check.out).at(1), QStringLiteral("Версия дополнений: %1").arg(KnownAdditions));
    QVERIFY(check.out.contains(QStringLiteral("Правила расчёта и платежи: в порядке\n")));
    QVERIFY(check.out.contains(QStringLiteral("AgrPay: 0\n")));

    if (!onServer()) {
        // The backup is the database as it was, under the same key, and passes check.
        QCOMPARE(dumpColumns(backup, desk.password, seed), before);
        const Run backupCheck = runTool({QStringLiteral("check"), backup});
        QVERIFY2(backupCheck.status == 0, qPrintable(backupCheck.err + backupCheck.out));
        QCOMPARE(linesOf(backupCheck.out).at(1), notice.arg(backup));
    }

    const Run again = runTool({QStringLiteral("upgrade"), desk.path});
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(again.out, QStringLiteral("Обновлять нечего: версия дополнений %1.\n").arg(KnownAdditions));
    QCOMPARE(QDir(desk.dir.path()).entryList({QStringLiteral("*.before-upgrade-*")}).size(),
             onServer() ? 0 : 1);
}

void TestUpgradeTool::upgradeRefusesNewerAdditions()
{
    const DeskFile desk(SeedRows);
    desk.exec(QStringLiteral("UPDATE DBAdd SET Ver = %1").arg(KnownAdditions + 1));
    qputenv(PasswordVariable, desk.password.toUtf8());
    const QString before = dumpAll(desk.path, desk.password);
    const Run upgrade = runTool({QStringLiteral("upgrade"), desk.path});
    VERIFY_ONE_ERROR_LINE(upgrade,
                          QStringLiteral("База данных создана более новой версией программы (дополнения "
                                         "%1, эта версия знает %2). Обновите программу.")
                              .arg(KnownAdditions + 1)
                              .arg(KnownAdditions));
    QCOMPARE(dumpAll(desk.path, desk.password), before);
    // check says so and counts it among its findings.
    const Run check = runTool({QStringLiteral("check"), desk.path});
    QCOMPARE(check.status, 1);
    QVERIFY(linesOf(check.out).at(1).startsWith(
        QStringLiteral("Версия дополнений: %1 — ").arg(KnownAdditions + 1)));
}

void TestUpgradeTool::checkFindsBrokenMoneyRules_data()
{
    QTest::addColumn<QString>("table"); // whose checks a hand edit goes past
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("finding");
    QTest::newRow("a payment of nothing") << "AgrPay"
                                          << "UPDATE AgrPay SET Amt = 0 WHERE AgrPayID = 2"
                                          << "AgrPay, строка 2: Amt — платёж не больше нуля (0";
    QTest::newRow("a payment of an unknown kind") << "AgrPay"
                                                  << "UPDATE AgrPay SET Kind = 9 WHERE AgrPayID = 3"
                                                  << "AgrPay, строка 3: Kind — неизвестный вид платежа (9)";
    QTest::newRow("another charge below zero") << "AgrChrg"
                                               << "UPDATE AgrChrg SET Amt = -10000"
                                               << "AgrChrg, строка 1: Amt — начисление не больше нуля (-";
    QTest::newRow("no rules") << "CalcRule"
                              << "DELETE FROM CalcRule"
                              << "CalcRule: нет строки с правилами расчёта";
    QTest::newRow("rules out of bounds")
        << "CalcRule"
        << "UPDATE CalcRule SET GraceMin = 2000"
        << "CalcRule, строка 1: Льготное время должно быть от 0 до 1440 минут.";
    QTest::newRow("a settled position without its late days")
        << "ArgObj"
        << "UPDATE ArgObj SET LateDays = NULL WHERE ArgObjID = 1"
        << "ArgObj, строка 1: рассчитанная позиция без всех четырёх величин";
    QTest::newRow("a position back before the hand-out")
        << "ArgObj"
        << "UPDATE ArgObj SET RtnDt = '2026-03-01 09:00:00' WHERE ArgObjID = 1"
        << "ArgObj, строка 1: RtnDt — позиция возвращена раньше выдачи по договору (2026-03-01";
    QTest::newRow("a charge below zero") << "ArgObj"
                                         << "UPDATE ArgObj SET LateFee = -50000 WHERE ArgObjID = 1"
                                         << "ArgObj, строка 1: начисление меньше нуля";
}

// What a hand edit can break in the desk's money is found on either engine, with the table and
// row, and ends check with a non-zero status.
void TestUpgradeTool::checkFindsBrokenMoneyRules()
{
    QFETCH(QString, table);
    QFETCH(QString, edit);
    QFETCH(QString, finding);
    const DeskFile desk(SeedRows + MoneyRows);
    {
        const auto db = desk.connect();
        if (onServer()) {
            // The server's own checks of the table are taken away, as another tool could.
            const QStringList checks = db->texts(
                QStringLiteral("SELECT conname FROM pg_catalog.pg_constraint WHERE contype = 'c' AND "
                               "conrelid = to_regclass('\"%1\"')")
                    .arg(table));
            for (const QString& check : checks)
                db->exec(QStringLiteral("ALTER TABLE \"%1\" DROP CONSTRAINT \"%2\"").arg(table, check));
        } else {
            db->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        }
        const Run clean = runTool({QStringLiteral("check"), desk.path}, {desk.password});
        QVERIFY2(clean.status == 0, qPrintable(clean.out + clean.err));
        db->exec(edit);
    }
    verifyOneFinding(desk, QStringLiteral("Нарушены правила расчёта и платежей"),
                     QStringLiteral("Нарушено правило расчёта"), QStringLiteral("Правила расчёта и платежи"),
                     finding);
}

void TestUpgradeTool::checkFindsBrokenToolLifeRules_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("finding");
    QTest::newRow("a repair ending at its start")
        << "UPDATE ObjRpr SET EndDt = BgnDt WHERE ObjRprID = 1"
        << "ObjRpr, строка 1: EndDt — ремонт кончается не позже своего "
           "начала (2026-03-10";
    QTest::newRow("a repair ending before its start")
        << "UPDATE ObjRpr SET EndDt = '2026-03-09 10:00:00' WHERE ObjRprID = 1"
        << "ObjRpr, строка 1: EndDt — ремонт кончается не позже своего начала (2026-03-09";
    QTest::newRow("repairs of a tool overlapping by a second")
        << "UPDATE ObjRpr SET EndDt = '2026-03-12 10:00:01' WHERE ObjRprID = 1"
        << "ObjRpr, строка 1: ремонт пересекается с другим ремонтом того же инструмента (строка 2)";
    QTest::newRow("two repairs of a tool without end")
        << "UPDATE ObjRpr SET EndDt = NULL WHERE ObjRprID = 1"
        << "ObjRpr, строка 1: ремонт пересекается с другим ремонтом того же инструмента (строка 2)";
    QTest::newRow("a repair without a start") << "UPDATE ObjRpr SET BgnDt = NULL WHERE ObjRprID = 2"
                                              << "ObjRpr, строка 2: BgnDt — ремонт инструмента 1 без начала";
    QTest::newRow("a write-off without a reason")
        << "UPDATE RntObj SET WrOffNote = NULL WHERE RntObjID = 2"
        << "RntObj, строка 2: WrOffNote — инструмент списан (2026-03-20";
    QTest::newRow("a write-off for a reason of blanks")
        << "UPDATE RntObj SET WrOffNote = '   ' WHERE RntObjID = 2"
        << "RntObj, строка 2: WrOffNote — инструмент списан (2026-03-20";
}

// What another tool can break in the tools' repairs and write-offs is found on either engine,
// with the table and row, and ends check with a non-zero status. Repairs that only touch, and a
// repair of another tool at the same time, are in order.
void TestUpgradeTool::checkFindsBrokenToolLifeRules()
{
    QFETCH(QString, edit);
    QFETCH(QString, finding);
    const DeskFile desk(SeedRows + QStringLiteral(R"(
INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note) VALUES (1, '2026-03-10 10:00:00', '2026-03-12 10:00:00', 'щётки'),
  (1, '2026-03-12 10:00:00', NULL, NULL), (2, '2026-03-11 10:00:00', '2026-03-15 10:00:00', NULL);
UPDATE RntObj SET WrOffDt = '2026-03-20 10:00:00', WrOffNote = 'сгорел' WHERE RntObjID = 2;
)"));
    {
        const Run clean = runTool({QStringLiteral("check"), desk.path}, {desk.password});
        QVERIFY2(clean.status == 0, qPrintable(clean.out + clean.err));
        QVERIFY2(clean.out.contains(QStringLiteral("\nРемонты и списания: в порядке\n")),
                 qPrintable(clean.out));
        desk.exec(edit);
    }
    verifyOneFinding(desk, QStringLiteral("Нарушены правила ремонтов и списаний"),
                     QStringLiteral("Нарушено правило ремонтов и списаний"),
                     QStringLiteral("Ремонты и списания"), finding);
}

// A database with payments, charges, settled positions and rules of its own goes from a file to a
// server and back into a new file, every table compared.
void TestUpgradeTool::copyCarriesTheAdditions()
{
    if (!onServer())
        QSKIP("a copy between the engines runs once, on the server's turn");
    const DeskFile desk(SeedRows + MoneyRows); // on the server
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("back.db"));
    qputenv(PasswordVariable, desk.password.toUtf8());
    qputenv(TargetPasswordVariable, "ключ копии");
    const Run toFile = runTool({QStringLiteral("copy"), desk.path, file});
    QVERIFY2(toFile.status == 0, qPrintable(toFile.err));
    for (const QString& table : schemaTables())
        QVERIFY2(
            toFile.out.contains(QRegularExpression(
                QStringLiteral("^%1: строк \\d+, контрольная сумма [0-9a-f]{64} — совпадает$").arg(table),
                QRegularExpression::MultilineOption)),
            qPrintable(table + QLatin1Char('\n') + toFile.out));
    QVERIFY(toFile.out.contains(QStringLiteral("AgrPay: строк 8, ")));
    const QString onTheServer = dumpAll(desk.path, desk.password);
    QCOMPARE(dumpAll(file, QStringLiteral("ключ копии")), onTheServer);

    const testsupport::ServerSchema other;
    qputenv(PasswordVariable, "ключ копии");
    qputenv(TargetPasswordVariable, other.password.toUtf8());
    const Run toServer = runTool({QStringLiteral("copy"), file, other.uri});
    QVERIFY2(toServer.status == 0, qPrintable(toServer.err));
    QCOMPARE(dumpAll(other.uri, other.password), onTheServer);
    // The server's keys go on past the copied ones in the new tables too.
    const auto db = testsupport::connectTo(other.uri, other.password);
    db->exec(QStringLiteral(
        "INSERT INTO AgrPay (Agr, Dt, Kind, Amt) VALUES (2, '2026-03-07 10:00:00', 2, 10000)"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT max(AgrPayID) FROM AgrPay")).toLongLong(), 9);
}

void TestUpgradeTool::copyRefusesOtherAdditions_data()
{
    QTest::addColumn<bool>("newer");
    QTest::newRow("older additions") << false;
    QTest::newRow("newer additions") << true;
}

// Only a database of the program's additions is copied: an older one is named with the command
// that upgrades it, a newer one refused; nothing is made.
void TestUpgradeTool::copyRefusesOtherAdditions()
{
    QFETCH(bool, newer);
    const DeskFile desk(SeedRows, newer ? DeskFile::Now : DeskFile::BeforeAdditions);
    if (newer)
        desk.exec(QStringLiteral("UPDATE DBAdd SET Ver = %1").arg(KnownAdditions + 1));
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.db"));
    qputenv(PasswordVariable, desk.password.toUtf8());
    qputenv(TargetPasswordVariable, "ключ копии");
    const Run copy = runTool({QStringLiteral("copy"), desk.path, target});
    if (newer)
        VERIFY_ONE_ERROR_LINE(copy, QStringLiteral("База данных создана более новой версией программы"));
    else
        VERIFY_ONE_ERROR_LINE(
            copy, QStringLiteral("База данных сделана прежней версией программы (версия дополнений "
                                 "0, эта версия знает %1). Обновите её командой: arenda-db "
                                 "upgrade %2")
                      .arg(KnownAdditions)
                      .arg(desk.path));
    QVERIFY(!QFileInfo::exists(target));
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestUpgradeTool)
#include "tst_upgrade.moc"
