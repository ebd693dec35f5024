#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/ReportExport.h"
#include "analytics/ToolsReport.h"
#include "dataset/DateTimeText.h"
#include "dbtool/ToolError.h"
#include "tests/analytics/ReportDesk.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/DeskFile.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;
using namespace toolfixture;

// arenda-db report gives the figures the window shows, on the file and on the server.
class TestReport : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeskFile> m_desk;

    Run report(const QStringList& arguments)
    {
        return runTool(QStringList{QStringLiteral("report")} + arguments, {m_desk->password});
    }

private slots:
    void init() { m_desk = std::make_unique<DeskFile>(reportdesk::Rows); }
    void cleanup() { m_desk.reset(); }

    void csvAsTheWindowHasIt_data();
    void csvAsTheWindowHasIt();
    void csvOnTheOutput();
    void table();
    void wrongArguments_data();
    void wrongArguments();
};

void TestReport::csvAsTheWindowHasIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("income by week") << QStringLiteral("income")
                                    << QStringList{"--from",     "2026-03-01", "--to",
                                                   "2026-03-31", "--by",       "week"};
    QTest::newRow("income of March, by day")
        << QStringLiteral("income") << QStringList{"--from", "2026-03-01"};
    QTest::newRow("tools") << QStringLiteral("tools")
                           << QStringList{"--to", "2026-03-31", "--idle-days", "30"};
    QTest::newRow("late") << QStringLiteral("late") << QStringList{};
}

void TestReport::csvAsTheWindowHasIt()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.csv"));
    const Run run = report(QStringList{kind, m_desk->path} + options + QStringList{"--csv", file});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("Отчёт сохранён: ")), qPrintable(run.out));

    const auto db = m_desk->connect();
    const ReportPeriod march{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    ReportTable expected;
    if (kind == QLatin1String("income"))
        expected = IncomeReport::compute(*db, march,
                                         options.contains(QStringLiteral("week")) ? IncomeReport::Unit::Week
                                                                                  : IncomeReport::Unit::Day)
                       .table();
    else if (kind == QLatin1String("tools"))
        expected = ToolsReport::compute(*db, march, currentDateTime(), 30).table();
    else
        expected = LateReport::compute(*db, currentDateTime()).table();
    QCOMPARE(readFile(file), reportexport::csvBytes(expected));
    // One header line, then one line per period, tool or agreement.
    QCOMPARE(readFile(file).count("\r\n"), qsizetype(expected.rowCount() + 1));
}

void TestReport::csvOnTheOutput()
{
    const Run run = report({QStringLiteral("clients"), m_desk->path, "--from", "2026-03-01", "--to",
                            "2026-03-31", "--csv", "-"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // On the output without the byte order mark that starts a file.
    const QStringList lines = run.out.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), QStringLiteral("Клиент;Телефон;Доход за период;Долг;Договоров с долгом"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("Иванов И.И.;+7 111;8600,00;")), qPrintable(lines.at(1)));
}

void TestReport::table()
{
    const Run run = report({QStringLiteral("income"), m_desk->path, "--from", "2026-03-01", "--to",
                            "2026-03-31", "--by", "month"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(QStringLiteral("Доходы за 01.03.2026 – 31.03.2026\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("март 2026")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Итого: 12\u00A0350,00")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Год назад: 500,00")), qPrintable(run.out));
}

void TestReport::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such report") << QStringList{"profit", "PATH"} << QStringLiteral("Укажите отчёт");
    QTest::newRow("no database") << QStringList{"income"} << QStringLiteral("Укажите отчёт");
    QTest::newRow("not a date") << QStringList{"income", "PATH", "--from", "32.13.2026"}
                                << QStringLiteral("Параметр --from должен быть датой");
    QTest::newRow("backwards") << QStringList{"income", "PATH", "--from", "2026-03-10", "--to", "2026-03-01"}
                               << QStringLiteral("Дата --to раньше даты --from");
    QTest::newRow("unit") << QStringList{"income", "PATH", "--by", "year"} << QStringLiteral("--by");
    QTest::newRow("idle days") << QStringList{"tools", "PATH", "--idle-days", "-1"}
                               << QStringLiteral("--idle-days");
}

void TestReport::wrongArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    arguments.replaceInStrings(QStringLiteral("PATH"), m_desk->path);
    const Run run = runTool(QStringList{QStringLiteral("report")} + arguments);
    QCOMPARE(run.status, int(ToolError::Usage));
    VERIFY_ONE_ERROR_LINE(run, message);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestReport test;
    return testsupport::runOnBothEngines(test, argc, argv);
}

#include "tst_report.moc"
