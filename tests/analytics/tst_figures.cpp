#include "analytics/ClientsReport.h"
#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/Timeline.h"
#include "analytics/ToolsReport.h"
#include "tests/analytics/ReportDesk.h"
#include "tests/support/DeskFile.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

constexpr qint64 Rouble = 10000;
constexpr qint64 Hour = 3600;

ReportPeriod march()
{
    return {QDate(2026, 3, 1), QDate(2026, 3, 31)};
}

QList<qint64> roubles(std::initializer_list<qint64> list)
{
    QList<qint64> units;
    for (qint64 r : list)
        units << r * Rouble;
    return units;
}

} // namespace

Q_DECLARE_METATYPE(arenda::ReportPeriod)
Q_DECLARE_METATYPE(arenda::SqlDialect::DateUnit)

// The figures of the small desk of ReportDesk.h, worked out by hand, on the file and on the server.
class TestFigures : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeskFile> m_desk;
    std::unique_ptr<DatabaseConnection> m_db;

private slots:
    void init()
    {
        m_desk = std::make_unique<DeskFile>(reportdesk::Rows);
        m_db = m_desk->connect();
    }
    void cleanup()
    {
        m_db.reset();
        m_desk.reset();
    }

    void incomeByKind_data();
    void incomeByKind();
    void rentGivenBackIsLessIncome();
    void incomeBuckets_data();
    void incomeBuckets();
    void daysOut_data();
    void daysOut();
    void idleTools_data();
    void idleTools();
    void toolsFarKeysAndNames_data();
    void toolsFarKeysAndNames();
    void lateBucketBoundaries_data();
    void lateBucketBoundaries();
    void lateAgreements();
    void clients();
    void timeline();
    void timelineSearch();
};

// Rent, late fees, damage and deposits kept by the money movements' moments; the rent of
// agreements without movements by their date; a kept deposit's share that paid damage once.
void TestFigures::incomeByKind_data()
{
    QTest::addColumn<ReportPeriod>("period");
    QTest::addColumn<QList<qint64>>("totals"); // rent, late fees, damage, deposits kept
    QTest::addColumn<qint64>("yearBefore");
    QTest::newRow("March") << march() << roubles({8750, 2500, 700, 400}) << 500 * Rouble;
    QTest::newRow("February: the first rent paid")
        << ReportPeriod{QDate(2026, 2, 1), QDate(2026, 2, 28)} << roubles({1000, 0, 0, 0}) << qint64(0);
    QTest::newRow("January: an agreement without movements")
        << ReportPeriod{QDate(2026, 1, 1), QDate(2026, 1, 31)} << roubles({1000, 0, 0, 0}) << qint64(0);
    QTest::newRow("the first quarter") << ReportPeriod{QDate(2026, 1, 1), QDate(2026, 3, 31)}
                                       << roubles({10750, 2500, 700, 400}) << 500 * Rouble;
    QTest::newRow("one day: 3 March")
        << ReportPeriod{QDate(2026, 3, 3), QDate(2026, 3, 3)} << roubles({5000, 2500, 700, 400}) << qint64(0);
}

void TestFigures::incomeByKind()
{
    QFETCH(ReportPeriod, period);
    QFETCH(QList<qint64>, totals);
    QFETCH(qint64, yearBefore);
    const IncomeReport report = IncomeReport::compute(*m_db, period, IncomeReport::Unit::Month);
    QList<qint64> got;
    qint64 sum = 0;
    for (const Money& amount : report.totals) {
        got << amount.units();
        sum += amount.units();
    }
    QCOMPARE(got, totals);
    QCOMPARE(report.total.units(), sum);
    QCOMPARE(report.totalYearBefore.units(), yearBefore);
    QCOMPARE(report.hasYearBefore, yearBefore != 0);
}

// Rent paid in advance and given back is less rent: on the income page and in the client's
// income alike.
void TestFigures::rentGivenBackIsLessIncome()
{
    m_desk->exec(
        QStringLiteral("INSERT INTO AgrPay (Agr, Dt, Kind, Amt) VALUES (1, '2026-03-03 11:00:00', 7, %1)")
            .arg(onServer() ? QStringLiteral("300") : QString::number(300 * Rouble)));
    const IncomeReport income = IncomeReport::compute(*m_db, march(), IncomeReport::Unit::Month);
    QCOMPARE(income.totals[IncomeReport::Rent].units(), 8450 * Rouble);
    const ClientsReport clients = ClientsReport::compute(*m_db, march(), reportdesk::now());
    QCOMPARE(clients.clients[0].name, QStringLiteral("Иванов И.И."));
    QCOMPARE(clients.clients[0].income.units(), 8300 * Rouble);
    QCOMPARE(clients.totalIncome, income.total);
}

// Every bucket of the period, empty ones too; a week that began before the period is named by
// the period's first day.
void TestFigures::incomeBuckets_data()
{
    QTest::addColumn<SqlDialect::DateUnit>("unit");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<qint64>>("totals");
    QTest::newRow("weeks") << SqlDialect::DateUnit::Week
                           << QStringList{"нед. 01.03.2026", "нед. 02.03.2026", "нед. 09.03.2026",
                                          "нед. 16.03.2026", "нед. 23.03.2026", "нед. 30.03.2026"}
                           << roubles({0, 8600, 3750, 0, 0, 0});
    QTest::newRow("months") << SqlDialect::DateUnit::Month << QStringList{"март 2026"} << roubles({12350});
}

void TestFigures::incomeBuckets()
{
    QFETCH(SqlDialect::DateUnit, unit);
    QFETCH(QStringList, labels);
    QFETCH(QList<qint64>, totals);
    const IncomeReport report = IncomeReport::compute(*m_db, march(), unit);
    QStringList gotLabels;
    QList<qint64> gotTotals;
    for (const IncomeReport::Bucket& bucket : report.buckets) {
        gotLabels << report.label(bucket);
        gotTotals << bucket.total.units();
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotTotals, totals);
    // By day: the 31 days of March, the movements on their days.
    const IncomeReport days = IncomeReport::compute(*m_db, march(), IncomeReport::Unit::Day);
    QCOMPARE(days.buckets.size(), size_t(31));
    QCOMPARE(days.buckets[2].amounts[IncomeReport::Rent].units(), 5000 * Rouble);
    QCOMPARE(days.buckets[2].amounts[IncomeReport::DepositsKept].units(), 400 * Rouble);
    QCOMPARE(days.buckets[9].total.units(), 3500 * Rouble);
    QCOMPARE(days.buckets[14].total.units(), 250 * Rouble);
    QCOMPARE(days.buckets[4].yearBefore.units(), 500 * Rouble); // 5 March 2025
    QCOMPARE(days.table().rowCount(), 31);
}

// Days out: the spans within the period and before now, partial returns and spans that cross the
// period's edges; bookings not counted.
void TestFigures::daysOut_data()
{
    QTest::addColumn<ReportPeriod>("period");
    QTest::addColumn<QList<qint64>>("seconds"); // tools 1 to 6
    QTest::addColumn<QList<qint64>>("income");
    QTest::addColumn<qint64>("owned");
    QTest::newRow("March, up to now")
        << march() << QList<qint64>{10 * Hour, 243 * Hour, 82 * Hour, 0, 240 * Hour, 122 * Hour}
        << roubles({0, 1000, 2500, 0, 0, 250}) << (19 * 24 + 12) * Hour;
    QTest::newRow("February: spans past its end")
        << ReportPeriod{QDate(2026, 2, 1), QDate(2026, 2, 28)}
        << QList<qint64>{86 * Hour, 0, 86 * Hour, 0, 0, 0} << roubles({200 * 10, 0, 400 * 10, 0, 0, 0})
        << 28 * 24 * Hour;
    QTest::newRow("a day cut out of a span")
        << ReportPeriod{QDate(2026, 3, 2), QDate(2026, 3, 2)} << QList<qint64>{0, 0, 24 * Hour, 0, 0, 0}
        << roubles({0, 0, 0, 0, 0, 0}) << 24 * Hour;
}

void TestFigures::daysOut()
{
    QFETCH(ReportPeriod, period);
    QFETCH(QList<qint64>, seconds);
    QFETCH(QList<qint64>, income);
    QFETCH(qint64, owned);
    const ToolsReport report = ToolsReport::compute(*m_db, period, reportdesk::now());
    QCOMPARE(report.secondsOwned, owned);
    QList<qint64> gotSeconds(6);
    QList<qint64> gotIncome(6);
    for (const ToolsReport::Tool& tool : report.tools) {
        gotSeconds[tool.key - 1] = tool.secondsOut;
        gotIncome[tool.key - 1] = tool.income.units();
    }
    QCOMPARE(gotSeconds, seconds);
    QCOMPARE(gotIncome, income);
    // By type: the drills (1, 2, 6), then the generators (3, 4, 5), by name.
    QCOMPARE(report.types.size(), size_t(2));
    QCOMPARE(report.types[0].name, QStringLiteral("Генератор"));
    QCOMPARE(report.types[0].secondsOut, seconds[2] + seconds[3] + seconds[4]);
    QCOMPARE(report.types[1].secondsOut, seconds[0] + seconds[1] + seconds[5]);
    QCOMPARE(report.types[1].tools, 3);
    QCOMPARE(report.typeTable().rowCount(), 2);
    QCOMPARE(report.table().rowCount(), 6);
    // The most time out first among the top ones.
    QCOMPARE(report.tools[report.top.front()].secondsOut, *std::max_element(seconds.begin(), seconds.end()));
    QCOMPARE(report.tools[report.bottom.front()].secondsOut, 0);
}

void TestFigures::idleTools_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("idle"); // never out first, then the longest idle
    QTest::addColumn<QList<qint64>>("idleFor");
    QTest::newRow("90 days") << 90 << QStringList{"DY G2"} << QList<qint64>{-1};
    QTest::newRow("9 days: back 9 days and 3 hours ago is not more than 9")
        << 9 << QStringList{"DY G2", "GBH A1"} << QList<qint64>{-1, 19};
    QTest::newRow("8 days") << 8 << QStringList{"DY G2", "GBH A1", "DY G1"} << QList<qint64>{-1, 19, 9};
}

void TestFigures::idleTools()
{
    QFETCH(int, days);
    QFETCH(QStringList, idle);
    QFETCH(QList<qint64>, idleFor);
    const ToolsReport report = ToolsReport::compute(*m_db, march(), reportdesk::now(), days);
    QStringList names;
    QList<qint64> gotFor;
    for (size_t i : report.idle) {
        names << report.tools[i].name;
        gotFor << report.idleFor(report.tools[i]);
    }
    QCOMPARE(names, idle);
    QCOMPARE(gotFor, idleFor);
    QCOMPARE(report.idleTable().rowCount(), idle.size());
    QCOMPARE(report.idleTable().text(0, 2), QStringLiteral("не выдавался"));
}

// Tools and an agreement whose keys lie far from the others' (read by a hash of the keys, not a
// table of their range), and names whose parts have blanks at their ends, ASCII or not (a
// no-break space is trimmed as the program trims any blank). The desk's own tools keep their
// figures beside them.
void TestFigures::toolsFarKeysAndNames_data()
{
    QTest::addColumn<qint64>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("income");
    QTest::addColumn<qint64>("idleFor");
    QTest::newRow("far, back with its agreement") << qint64(5000000) << QStringLiteral("Bosch GBH  2-26 A9")
                                                  << 48 * Hour << 1000 * Rouble << qint64(13);
    QTest::newRow("far, never out, no manufacturer")
        << qint64(5000001) << QStringLiteral("DY Z1") << qint64(0) << qint64(0) << qint64(-1);
    QTest::newRow("the desk's own, out now")
        << qint64(2) << QStringLiteral("GBH A2") << 243 * Hour << 1000 * Rouble << qint64(0);
    QTest::newRow("the desk's own, back in March")
        << qint64(1) << QStringLiteral("GBH A1") << 10 * Hour << qint64(0) << qint64(19);
}

void TestFigures::toolsFarKeysAndNames()
{
    QFETCH(qint64, key);
    QFETCH(QString, name);
    QFETCH(qint64, seconds);
    QFETCH(qint64, income);
    QFETCH(qint64, idleFor);
    const QString rows =
        reportdesk::Rows +
        QStringLiteral("INSERT INTO Brnd (BrndID, BrndNm) VALUES (7, ' Bosch ');\n"
                       "INSERT INTO RntObj (RntObjID, Tp, Brnd, Mdl, SN, RntPrc) VALUES "
                       "(5000000, 1, 7, ' GBH  2-26 ', 'A9") +
        QChar(0x00A0) +
        QStringLiteral(
            "', 5000000), (5000001, 2, NULL, '\tDY\n', 'Z1', 5000000);\n"
            "INSERT INTO RntAgr (RntAgrID, Dt, N, Clnt, IssDt, RtnDt, FactRtnDt) VALUES (9000000, "
            "'2026-03-05 10:00:00', '8', 2, '2026-03-05 10:00:00', '2026-03-06 10:00:00', "
            "'2026-03-07 10:00:00');\n"
            "INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (9000000, 5000000, 5000000, 10000000);\n");
    m_db.reset();
    m_desk = std::make_unique<DeskFile>(rows);
    m_db = m_desk->connect();
    const ToolsReport report = ToolsReport::compute(*m_db, march(), reportdesk::now());
    QCOMPARE(report.tools.size(), size_t(8));
    const auto found = std::find_if(report.tools.begin(), report.tools.end(),
                                    [&](const ToolsReport::Tool& tool) { return tool.key == key; });
    QVERIFY(found != report.tools.end());
    QCOMPARE(found->name, name);
    QCOMPARE(found->secondsOut, seconds);
    QCOMPARE(found->income.units(), income);
    QCOMPARE(report.idleFor(*found), idleFor);
}

void TestFigures::lateBucketBoundaries_data()
{
    QTest::addColumn<qint64>("days");
    QTest::addColumn<int>("bucket");
    QTest::newRow("1") << qint64(1) << 0;
    QTest::newRow("3") << qint64(3) << 0;
    QTest::newRow("4") << qint64(4) << 1;
    QTest::newRow("7") << qint64(7) << 1;
    QTest::newRow("8") << qint64(8) << 2;
    QTest::newRow("30") << qint64(30) << 2;
    QTest::newRow("31") << qint64(31) << 3;
}

void TestFigures::lateBucketBoundaries()
{
    QFETCH(qint64, days);
    QFETCH(int, bucket);
    QCOMPARE(LateReport::bucketOf(days), bucket);
}

// Late by the days started since the planned return: exactly three days is three, a second more
// is four. What each owes by the rules now, the value still out, the clients with telephones.
void TestFigures::lateAgreements()
{
    const LateReport report = LateReport::compute(*m_db, reportdesk::now());
    struct Expected
    {
        const char* number;
        const char* client;
        const char* telephone;
        qint64 days;
        int bucket;
        qint64 owed;
        qint64 value;
    };
    const Expected expected[] = {
        {"2", "Петров П.П.", "+7 222", 9, 2, 4500, 20000},
        {"5", "Сидоров С.С.", "+7 333", 4, 1, 2750, 20000},
        {"4", "Иванов И.И.", "+7 111", 3, 0, 25000, 80000},
    };
    QCOMPARE(report.agreements.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const LateReport::Agreement& a = report.agreements[i];
        QCOMPARE(a.number, QString::fromUtf8(expected[i].number));
        QCOMPARE(a.client, QString::fromUtf8(expected[i].client));
        QCOMPARE(a.telephone, QString::fromUtf8(expected[i].telephone));
        QCOMPARE(a.daysLate, expected[i].days);
        QCOMPARE(a.bucket, expected[i].bucket);
        QCOMPARE(a.owed.units(), expected[i].owed * Rouble);
        QCOMPARE(a.value.units(), expected[i].value * Rouble);
        QCOMPARE(a.toolsOut, 1);
    }
    QCOMPARE(report.buckets[0].agreements, 1);
    QCOMPARE(report.buckets[1].owed.units(), 2750 * Rouble);
    QCOMPARE(report.buckets[2].value.units(), 20000 * Rouble);
    QCOMPARE(report.buckets[3].agreements, 0);
    QCOMPARE(report.table().rowCount(), 3);
    QCOMPARE(report.table().text(0, 3), QStringLiteral("+7 222"));
    // A minute before the planned return of agreement 4 it is not late yet.
    const LateReport earlier = LateReport::compute(*m_db, makeDateTime(QDate(2026, 3, 17), QTime(11, 59)));
    QCOMPARE(earlier.agreements.size(), size_t(1));
    QCOMPARE(earlier.agreements[0].number, QStringLiteral("2"));
}

// Income by client as the income report counts it; debts of the agreements handed out.
void TestFigures::clients()
{
    const ClientsReport report = ClientsReport::compute(*m_db, march(), reportdesk::now());
    QCOMPARE(report.clients.size(), size_t(3));
    QCOMPARE(report.clients[0].name, QStringLiteral("Иванов И.И."));
    QCOMPARE(report.clients[0].income.units(), 8600 * Rouble);
    QCOMPARE(report.clients[0].debt.units(), 33500 * Rouble);
    QCOMPARE(report.clients[0].agreementsOwing, 2);
    QCOMPARE(report.clients[1].name, QStringLiteral("Петров П.П."));
    QCOMPARE(report.clients[1].income.units(), 3500 * Rouble);
    QCOMPARE(report.clients[1].debt.units(), 4500 * Rouble);
    QCOMPARE(report.clients[2].name, QStringLiteral("Сидоров С.С."));
    QCOMPARE(report.clients[2].income.units(), 250 * Rouble);
    QCOMPARE(report.clients[2].debt.units(), 2750 * Rouble); // the booking owes nothing
    QCOMPARE(report.totalIncome, IncomeReport::compute(*m_db, march(), IncomeReport::Unit::Month).total);
    QCOMPARE(report.totalDebt.units(), 40750 * Rouble);
    QCOMPARE(report.top.size(), size_t(3));
    // A period without income: only the clients with debts.
    const ClientsReport april =
        ClientsReport::compute(*m_db, {QDate(2026, 4, 1), QDate(2026, 4, 30)}, reportdesk::now());
    QCOMPARE(april.clients.size(), size_t(3));
    QCOMPARE(april.totalIncome.units(), 0);
    QVERIFY(april.top.empty());
}

// A type's tools with their spans over the period: back, overdue, a booking next week.
void TestFigures::timeline()
{
    const Timeline timeline = Timeline::compute(*m_db, march(), reportdesk::now(), 1);
    QCOMPARE(timeline.rows.size(), size_t(3));
    QCOMPARE(timeline.rows[0].name, QStringLiteral("GBH A1"));
    QCOMPARE(timeline.rows[1].name, QStringLiteral("GBH A2"));
    QCOMPARE(timeline.rows[2].name, QStringLiteral("GBH A3"));
    const auto& first = timeline.rows[0].spans;
    QCOMPARE(first.size(), size_t(2));
    QCOMPARE(first[0].number, QStringLiteral("1"));
    QCOMPARE(first[0].state, Timeline::State::Returned);
    QCOMPARE(first[0].to, makeDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    QCOMPARE(first[1].number, QStringLiteral("3"));
    QCOMPARE(first[1].state, Timeline::State::Booked);
    QCOMPARE(first[1].from, makeDateTime(QDate(2026, 3, 25), QTime(10, 0)));
    QCOMPARE(first[1].to, makeDateTime(QDate(2026, 3, 27), QTime(10, 0)));
    QCOMPARE(first[1].client, QStringLiteral("Сидоров С.С."));
    QCOMPARE(timeline.rows[1].spans.size(), size_t(1));
    QCOMPARE(timeline.rows[1].spans[0].state, Timeline::State::Overdue);
    QCOMPARE(timeline.rows[1].spans[0].to, reportdesk::now());
    QCOMPARE(timeline.rows[2].spans.size(), size_t(1)); // January's span is outside the period
    QCOMPARE(timeline.table().rowCount(), 4);
    // Before the booking's day the planned return of agreement 2 had not passed: it is out.
    const Timeline before = Timeline::compute(*m_db, march(), makeDateTime(QDate(2026, 3, 11)), 1);
    QCOMPARE(before.rows[1].spans[0].state, Timeline::State::Out);
    QCOMPARE(before.rows[1].spans[0].to, makeDateTime(QDate(2026, 3, 12), QTime(9, 0)));
}

void TestFigures::timelineSearch()
{
    const Timeline found = Timeline::compute(*m_db, march(), reportdesk::now(), 0, QStringLiteral("g3"));
    QCOMPARE(found.rows.size(), size_t(1));
    QCOMPARE(found.rows[0].name, QStringLiteral("Генератор DY G3"));
    QCOMPARE(found.rows[0].spans.size(), size_t(1));
    QCOMPARE(found.rows[0].spans[0].number, QStringLiteral("4"));
    const Timeline byType =
        Timeline::compute(*m_db, march(), reportdesk::now(), 0, QStringLiteral("генератор"));
    QCOMPARE(byType.rows.size(), size_t(3));
    QCOMPARE(Timeline::types(*m_db).size(), size_t(2));
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestFigures)

#include "tst_figures.moc"
