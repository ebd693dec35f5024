// The demonstration data's tools' and clients' life: tools in repair on the reference date and
// before it, tools written off, clients on the stop-list, none of them at odds with the
// agreements, and `arenda-db check` content with them.

#include "data/ClientCard.h"
#include "data/ToolLife.h"
#include "dataset/DateTimeText.h"
#include "tests/dbtool/ToolFixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <map>

using namespace arenda;
using namespace toolfixture;

namespace {

// A position of an agreement: the tool, and the period it was out (an open one until it comes
// back: without end).
struct Out
{
    qint64 tool = 0;
    QDateTime from;
    QDateTime until;
};

QDateTime moment(const SqlStatement& row, int column)
{
    return row.isNull(column) ? QDateTime() : dateTimeFromStorage(row.text(column));
}

bool overlap(const QDateTime& from, const QDateTime& until, const QDateTime& otherFrom,
             const QDateTime& otherUntil)
{
    return (!until.isValid() || otherFrom < until) && (!otherUntil.isValid() || from < otherUntil);
}

} // namespace

class TestDemoLife : public QObject
{
    Q_OBJECT

private slots:
    void demoToolsAndClientsLife_data();
    void demoToolsAndClientsLife();
    void demoLogsWhatComesAfter();
};

void TestDemoLife::demoToolsAndClientsLife_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("seed");
    QTest::newRow("a desk's first year") << "1"
                                         << "1";
    QTest::newRow("a larger desk") << "4"
                                   << "7";
}

void TestDemoLife::demoToolsAndClientsLife()
{
    QFETCH(QString, scale);
    QFETCH(QString, seed);
    const QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    qputenv(PasswordVariable, "секрет");
    const Run demo =
        runTool({QStringLiteral("demo"), db, QStringLiteral("--scale"), scale, QStringLiteral("--seed"), seed,
                 QStringLiteral("--date"), QStringLiteral("2024-06-15")});
    QVERIFY2(demo.status == 0, qPrintable(demo.err));
    const Run check = runTool({QStringLiteral("check"), db});
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
    QVERIFY2(check.out.contains(QStringLiteral("\nРемонты и списания: в порядке\n")), qPrintable(check.out));
    qunsetenv(PasswordVariable);

    const auto c = open(db, QStringLiteral("секрет"));
    const QDateTime now = dateTimeFromStorage(QStringLiteral("2024-06-15 00:00:00"));
    const qint64 n = scale.toLongLong();

    std::vector<Out> outs;
    {
        const auto rows = c->prepare(QStringLiteral("SELECT ArgObj.Obj, RntAgr.IssDt, ArgObj.RtnDt, "
                                                    "RntAgr.FactRtnDt FROM ArgObj INNER JOIN RntAgr ON "
                                                    "RntAgr.RntAgrID = ArgObj.Agr"));
        while (rows->next())
            outs.push_back(
                {rows->int64(0), moment(*rows, 1), rows->isNull(2) ? moment(*rows, 3) : moment(*rows, 2)});
    }
    const auto heldDuring = [&](qint64 tool, const QDateTime& from, const QDateTime& until) {
        return std::any_of(outs.begin(), outs.end(), [&](const Out& o) {
            return o.tool == tool && overlap(from, until, o.from, o.until);
        });
    };

    ToolLife life(*c);
    life.read();
    int runningNow = 0;
    int past = 0;
    qint64 repairs = 0;
    std::map<qint64, QDateTime> writtenOff;
    {
        const auto rows = c->prepare(QStringLiteral("SELECT RntObjID FROM RntObj ORDER BY RntObjID"));
        while (rows->next()) {
            const qint64 tool = rows->int64(0);
            const std::optional<ToolLife::WriteOff> off = life.writeOffOf(tool);
            if (off) {
                QVERIFY(!off->reason.trimmed().isEmpty());
                QVERIFY(off->date < now);
                writtenOff[tool] = off->date;
                // Nothing of the tool's is out after it is written off.
                QVERIFY2(!heldDuring(tool, off->date, QDateTime()), qPrintable(QString::number(tool)));
            }
            for (const ToolLife::Repair& r : life.repairsOf(tool)) {
                ++repairs;
                QVERIFY(!r.until.isValid() || r.from < r.until);
                // The tool was not out while in repair, and was written off after it.
                QVERIFY2(!heldDuring(tool, r.from, r.until), qPrintable(QString::number(tool)));
                if (off)
                    QVERIFY(r.until.isValid() && r.until <= off->date);
                runningNow += r.covers(now) ? 1 : 0;
                past += r.until.isValid() && r.until <= now ? 1 : 0;
            }
        }
    }
    QCOMPARE(runningNow, int(n));
    QVERIFY(past >= int(3 * n));
    QCOMPARE(qint64(writtenOff.size()), 2 * n);

    qint64 stopped = 0;
    {
        const auto rows = c->prepare(QStringLiteral("SELECT ClntID FROM Clnt ORDER BY ClntID"));
        while (rows->next()) {
            const ClientCard::Stop stop = ClientCard::readStop(*c, rows->int64(0));
            if (!stop.date.isValid())
                continue;
            ++stopped;
            QVERIFY(!stop.reason.trimmed().isEmpty());
            QVERIFY(stop.date < now);
        }
    }
    QCOMPARE(stopped, std::max<qint64>(2, n));
    QVERIFY2(
        demo.out.contains(QStringLiteral("Ремонтов: %1, списано инструментов: %2, клиентов в стоп-листе: %3")
                              .arg(repairs)
                              .arg(writtenOff.size())
                              .arg(stopped)),
        qPrintable(demo.out));
}

// The demo writes its rows without the change log's triggers and makes them again before its
// commit: the file has the same triggers as a new file, its log is empty, and a change made
// afterwards is logged.
void TestDemoLife::demoLogsWhatComesAfter()
{
    const QTemporaryDir dir;
    const QString demoDb = dir.filePath(QStringLiteral("demo.db"));
    const QString newDb = dir.filePath(QStringLiteral("new.db"));
    qputenv(PasswordVariable, "секрет");
    const Run demo = runTool({QStringLiteral("demo"), demoDb});
    QVERIFY2(demo.status == 0, qPrintable(demo.err));
    const Run create = runTool({QStringLiteral("create"), newDb});
    QVERIFY2(create.status == 0, qPrintable(create.err));
    qunsetenv(PasswordVariable);
    const auto triggers = [](SqlConnection& c) {
        QStringList sql;
        const auto rows =
            c.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
        while (rows->next())
            sql << rows->text(0);
        return sql;
    };
    const auto made = open(demoDb, QStringLiteral("секрет"));
    const QStringList demoTriggers = triggers(*made);
    QVERIFY(demoTriggers.size() >= 30);
    QCOMPARE(demoTriggers, triggers(*open(newDb, QStringLiteral("секрет"))));
    QCOMPARE(made->scalar(QStringLiteral("SELECT count(*) FROM ChgLog")).toLongLong(), 0);
    made->exec(QStringLiteral("UPDATE Clnt SET Tel = '+7 900 000-00-00' WHERE ClntID = 1"));
    QCOMPARE(made->scalar(QStringLiteral("SELECT count(*) FROM ChgLog WHERE Tbl = 'Clnt' AND RecID = 1"))
                 .toLongLong(),
             1);
}

QTEST_GUILESS_MAIN(TestDemoLife)
#include "tst_demolife.moc"
