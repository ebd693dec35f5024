#include "analytics/IncomeReport.h"
#include "analytics/ReportRunner.h"
#include "tests/analytics/ReportDesk.h"
#include "tests/support/DeskFile.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// A statement that runs for minutes on either engine unless it is stopped.
const QString Endless = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                       "i < 2000000000) SELECT count(*) FROM n");

} // namespace

// Reports computed on a reading connection of the runner's own, off the test's thread.
class TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void computesOffTheThread();
    void cancelMidReport();
    void aNewReportCancelsTheRunningOne();
    void failureIsTold();
};

void TestRunner::computesOffTheThread()
{
    DeskFile desk(reportdesk::Rows);
    const auto db = desk.connect();
    ReportRunner runner(*db);
    QSignalSpy ended(&runner, &ReportRunner::ended);
    QThread* worker = nullptr;
    IncomeReport report;
    bool done = false;
    runner.run(
        [&](SqlConnection& c) {
            worker = QThread::currentThread();
            QVERIFY(&c != db.get());
            report =
                IncomeReport::compute(c, {QDate(2026, 3, 1), QDate(2026, 3, 31)}, IncomeReport::Unit::Month);
        },
        [&] { done = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    QVERIFY(runner.isRunning());
    QVERIFY(ended.wait(10000));
    QVERIFY(done);
    QVERIFY(worker && worker != QThread::currentThread());
    QCOMPARE(ended.first().at(0).toBool(), false);
    QCOMPARE(report.total.units(), qint64(12350) * 10000);
}

// A report stopped in the middle of its statement ends at once without a result; the next one
// runs (on a server, on a new connection: the old one was dropped).
void TestRunner::cancelMidReport()
{
    DeskFile desk(reportdesk::Rows);
    const auto db = desk.connect();
    ReportRunner runner(*db);
    QSignalSpy ended(&runner, &ReportRunner::ended);
    std::atomic<bool> inStatement = false;
    bool done = false;
    runner.run(
        [&](SqlConnection& c) {
            inStatement = true;
            c.scalar(reportdesk::Endless);
        },
        [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(inStatement.load(), 10000);
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    runner.cancel();
    QVERIFY(ended.wait(10000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ended.first().at(0).toBool(), true);
    QCOMPARE(ended.first().at(1).toString(), QString());
    QVERIFY(!done);

    qint64 total = -1;
    runner.run(
        [&](SqlConnection& c) {
            total =
                IncomeReport::compute(c, {QDate(2026, 3, 1), QDate(2026, 3, 31)}, IncomeReport::Unit::Month)
                    .total.units();
        },
        [] {});
    runner.waitForIdle();
    QCOMPARE(total, qint64(12350) * 10000);
}

void TestRunner::aNewReportCancelsTheRunningOne()
{
    DeskFile desk(reportdesk::Rows);
    const auto db = desk.connect();
    ReportRunner runner(*db);
    QSignalSpy ended(&runner, &ReportRunner::ended);
    std::atomic<bool> inStatement = false;
    QStringList done;
    runner.run(
        [&](SqlConnection& c) {
            inStatement = true;
            c.scalar(reportdesk::Endless);
        },
        [&] { done << QStringLiteral("first"); });
    QTRY_VERIFY_WITH_TIMEOUT(inStatement.load(), 10000);
    runner.run([](SqlConnection& c) { c.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")); },
               [&] { done << QStringLiteral("second"); });
    runner.waitForIdle();
    QCOMPARE(done, QStringList{QStringLiteral("second")});
    QCOMPARE(ended.size(), 2);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(ended.at(1).at(0).toBool(), false);
}

void TestRunner::failureIsTold()
{
    DeskFile desk;
    const auto db = desk.connect();
    ReportRunner runner(*db);
    QSignalSpy ended(&runner, &ReportRunner::ended);
    runner.run([](SqlConnection& c) { c.scalar(QStringLiteral("SELECT Nothing FROM NoSuchTable")); }, [] {});
    runner.waitForIdle();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toBool(), false);
    QVERIFY(!ended.first().at(1).toString().isEmpty());
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestRunner)

#include "tst_runner.moc"
