#include "data/Schema.h"
#include "data/Settlement.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlDialect.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// Agreement 1 came back on the 5th after three days out, 1 day late, with two positions, one of
// which came back on its own on the 3rd; agreement 2 is still out; agreement 3 came back without
// ever being handed out.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 5000000), ('DY6500L', 25000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 0, '2026-03-05 10:30:00'),
  ('2026-03-02 10:00:00', '2', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 0, NULL),
  ('2026-03-02 10:00:00', '3', 1, NULL, NULL, 0, '2026-03-05 10:30:00');
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0), (1, 2, 25000000, 0), (2, 1, 5000000, 0),
  (3, 2, 25000000, 0);
)");

QVariantList row(SqlConnection& db, const QString& sql)
{
    const auto query = db.prepare(sql);
    QVariantList values;
    if (query->next())
        for (int column = 0; column < query->columnCount(); ++column)
            values << query->value(column);
    return values;
}

} // namespace

class TestSettlement : public QObject
{
    Q_OBJECT

private slots:
    void rulesKeptInTheDatabase();
    void rulesThatCannotBeKeptAreRefused_data();
    void rulesThatCannotBeKeptAreRefused();
    void returnedAgreementsAreSettled();
    void additionsOnASeedDatabase();
};

void TestSettlement::rulesKeptInTheDatabase()
{
    DeskFile desk;
    const auto db = desk.connect();
    QCOMPARE(readRentalRules(*db), RentalRules());
    RentalRules rules;
    rules.graceMinutes = 90;
    rules.minimumDays = 2;
    rules.lateFactor = Money::fromUnits(15000);
    rules.lateFine = Money::fromUnits(1000000);
    writeRentalRules(*db, rules);
    QCOMPARE(readRentalRules(*desk.connect()), rules);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM CalcRule")).toInt(), 1);
    // A database whose row went missing gets it back.
    db->exec(QStringLiteral("DELETE FROM CalcRule"));
    QCOMPARE(readRentalRules(*db), RentalRules());
    writeRentalRules(*db, rules);
    QCOMPARE(readRentalRules(*db), rules);
}

void TestSettlement::rulesThatCannotBeKeptAreRefused_data()
{
    QTest::addColumn<int>("grace");
    QTest::addColumn<qint64>("factor");
    QTest::addColumn<qint64>("fine");
    QTest::newRow("grace over a day") << 1441 << qint64(10000) << qint64(0);
    QTest::newRow("factor over 100") << 60 << qint64(1000001) << qint64(0);
    QTest::newRow("negative fine") << 60 << qint64(10000) << qint64(-1);
}

void TestSettlement::rulesThatCannotBeKeptAreRefused()
{
    QFETCH(int, grace);
    QFETCH(qint64, factor);
    QFETCH(qint64, fine);
    DeskFile desk;
    const auto db = desk.connect();
    RentalRules rules;
    rules.graceMinutes = grace;
    rules.lateFactor = Money::fromUnits(factor);
    rules.lateFine = Money::fromUnits(fine);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, writeRentalRules(*db, rules));
    QCOMPARE(readRentalRules(*db), RentalRules());
}

// Positions of agreements that came back are charged as a return would charge them; positions
// still out and those settled before are left alone.
void TestSettlement::returnedAgreementsAreSettled()
{
    DeskFile desk(Rows);
    const auto db = desk.connect();
    db->exec(QStringLiteral("UPDATE ArgObj SET RtnDt = '2026-03-03 09:00:00' WHERE ArgObjID = 1"));
    RentalRules rules;
    rules.lateFactor = Money::fromUnits(20000);
    rules.lateFine = Money::fromUnits(10000);
    QCOMPARE(settleReturnedPositions(*db, rules, 2), 0);
    QCOMPARE(settleReturnedPositions(*db, rules), 3);
    const QString columns =
        QStringLiteral("SELECT RtnDt, Days, LateDays, Chrg, LateFee FROM ArgObj WHERE ArgObjID = ");
    // Back on its own within the first day: one day.
    QCOMPARE(row(*db, columns + QStringLiteral("1")),
             (QVariantList{row(*db, QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 1")).first(), 1,
                           0, 5000000, 0}));
    // Back with the agreement: 3 days, 2 of them planned, one late at twice the rate plus 1 rouble.
    const QVariantList second = row(*db, columns + QStringLiteral("2"));
    QCOMPARE(second.mid(1), (QVariantList{3, 1, 50000000, 50010000}));
    QCOMPARE(second.first(),
             row(*db, QStringLiteral("SELECT FactRtnDt FROM RntAgr WHERE RntAgrID = 1")).first());
    // Still out: nothing yet.
    QCOMPARE(row(*db, columns + QStringLiteral("3")),
             (QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
    // Never handed out: nothing charged.
    QCOMPARE(row(*db, columns + QStringLiteral("4")).mid(1), (QVariantList{0, 0, 0, 0}));
    // Settled once: other rules later change nothing.
    QCOMPARE(settleReturnedPositions(*db, RentalRules()), 0);
    QCOMPARE(row(*db, columns + QStringLiteral("2")), second);
}

// A database made before the additions gets them in one go: every row kept, the rules at their
// defaults, what came back settled by them, the additions version recorded.
void TestSettlement::additionsOnASeedDatabase()
{
    const DeskFile desk(Rows, DeskFile::BeforeAdditions);
    const auto connection = desk.connect();
    SqlConnection& db = *connection;
    QCOMPARE(readAdditionsVersion(db), 0);
    applyAdditions(db, readAdditionsVersion(db));
    QCOMPARE(readAdditionsVersion(db), KnownAdditions);
    QCOMPARE(readRentalRules(db), RentalRules());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 4);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 3);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Chrg IS NOT NULL")).toInt(), 3);
    QCOMPARE(row(db, QStringLiteral("SELECT Days, LateDays, Chrg, LateFee FROM ArgObj WHERE ArgObjID = 2")),
             (QVariantList{3, 1, 50000000, 25000000}));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM AgrPay")).toInt(), 0);
    // Nothing more to apply.
    applyAdditions(db, readAdditionsVersion(db));
    QCOMPARE(readAdditionsVersion(db), KnownAdditions);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestSettlement)
#include "tst_settlement.moc"
