// Desks following each other through the change log, on a file or a server:
//   bench_changelog PATH|URI      (password from ARENDA_DB_PASSWORD; the demo of --scale 5000)
// 1. A new agreement saved at one desk until another desk's list shows it (that desk listening
//    as the program does: the server's notification, or the file's data version once a second).
// 2. What the receiving desk spends on changed rows: processor time of following the log for
//    100 tools' rates changed at once, for one tool type renamed (its tools placed anew, none
//    read), and for comparison the tools list read whole.
// 3. Ten desks (another process) each saving a change once a second for 30 s: the processor
//    time of the receiving desk over that time.
// 4. The log's growth: a thousand agreements' lives at the counter (made, numbered, three
//    positions, the deposit taken, the return with its charges, the rent spread over the
//    positions, the deposit given back: 15 logged changes each) in a transaction rolled back at
//    the end; the bytes the log takes per change, and for a year of the demo's activity.
// The rows changed are put back as they were at the end.
#include "base/Dialogs.h"
#include "bench/support/BenchDesk.h"
#include "data/ChangeLog.h"
#include "data/TDM.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlDialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace arenda;

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A connection of another program (no desk's session).
std::unique_ptr<DatabaseConnection> connect(const QString& database, const QString& password)
{
    auto connection = std::make_unique<DatabaseConnection>();
    connection->setDatabase(database);
    connection->setPassword(password);
    connection->connect();
    return connection;
}

// The ten desks: each saves a tool's rate (the same value again, one cent up and back) once a
// second, spread over the second, until `seconds` are over.
int runWriters(const QString& database, const QString& password, int desks, int seconds)
{
    std::vector<std::unique_ptr<DatabaseConnection>> connections;
    for (int i = 0; i < desks; ++i) {
        connections.push_back(connect(database, password));
        ChangeLog::setSessionDesk(*connections.back(), QStringLiteral("Стойка %1").arg(i + 1),
                                  QStringLiteral("bench"));
    }
    const qint64 tools =
        connections.front()->scalar(QStringLiteral(R"(SELECT max("RntObjID") FROM "RntObj")")).toLongLong();
    QElapsedTimer timer;
    timer.start();
    QRandomGenerator random(7);
    for (int tick = 0; tick < seconds * desks; ++tick) {
        const qint64 due = qint64(tick) * 1000 / desks;
        if (const qint64 wait = due - timer.elapsed(); wait > 0)
            QThread::msleep(quint64(wait));
        SqlConnection& c = *connections[std::size_t(tick % desks)];
        const qint64 tool = 1 + qint64(random.bounded(quint32(tools)));
        // One cent up and down again (one save is one statement): the rates stay as they were.
        const QString cent = c.dialect().schemaName() == QLatin1String("sqlite") ? QStringLiteral("100")
                                                                                 : QStringLiteral("0.01");
        for (const char* sign : {"+", "-"})
            c.exec(QStringLiteral(R"(UPDATE "RntObj" SET "RntPrc" = "RntPrc" %1 %2 WHERE "RntObjID" = %3)")
                       .arg(QLatin1String(sign), cent)
                       .arg(tool));
    }
    return 0;
}

// Runs the event loop, as the program idles, until done or the time is over; a timer wakes it
// every 20 ms to look.
void waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(20);
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[2]) == "--writers")
        return runWriters(QString::fromLocal8Bit(argv[1]), qEnvironmentVariable("ARENDA_DB_PASSWORD"),
                          QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    const QString password = qEnvironmentVariable("ARENDA_DB_PASSWORD");
    const std::unique_ptr<TDM> deskA = bench::openDesk(argc, argv);
    const std::unique_ptr<TDM> deskB = deskA ? bench::openDesk() : nullptr;
    if (!deskB)
        return 1;
    TDM& a = *deskA;
    TDM& b = *deskB;
    const QString database = QString::fromLocal8Bit(argv[1]);
    if (!b.followsLog() || !b.changes().isActive()) {
        std::fprintf(stderr, "the database has no change log, or tells no changes\n");
        return 1;
    }
    // The status line's count, as the window's afterReread does it.
    b.afterReread = [&b] {
        b.deskDay().setMoment(currentDateTime());
        (void)b.deskDay().counts();
    };
    std::printf("%d tools, %d agreements\n", b.qrRntObj.recordCount(), b.qrRntAgrLst.recordCount());

    // 1. A new agreement at A until B's list has it.
    for (int round = 0; round < 5; ++round) {
        const int before = b.qrRntAgrLst.recordCount();
        QElapsedTimer timer;
        timer.start();
        a.qrRntAgrLst.append();
        a.qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setValue(1);
        a.qrRntAgrLst.post();
        const qint64 saved = timer.elapsed();
        waitUntil([&] { return b.qrRntAgrLst.recordCount() > before; }, 10000);
        std::printf("new agreement: saved in %lld ms, in the other desk's list after %lld ms\n", saved,
                    timer.elapsed());
        setNextAnswer(Answer::Yes); // the question before a delete
        a.qrRntAgrLst.remove();
        waitUntil([&] { return b.qrRntAgrLst.recordCount() == before; }, 10000);
    }

    // 2. The receiving desk's processor time.
    b.changes().stop();
    const auto other = connect(database, password);
    const bool file = other->dialect().schemaName() == QLatin1String("sqlite");
    const auto money = [file](int roubles) {
        return QString::number(file ? qint64(roubles) * 10000 : roubles);
    };
    for (int round = 0; round < 3; ++round) {
        const qint64 first = 1000 + round * 200;
        other->exec(QStringLiteral(
                        R"(UPDATE "RntObj" SET "RntPrc" = "RntPrc" + %1 WHERE "RntObjID" BETWEEN %2 AND %3)")
                        .arg(money(1))
                        .arg(first)
                        .arg(first + 99));
        double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        b.followChanges();
        std::printf("100 tools' rates: %.2f ms of processor time per row (%.1f ms on the clock for all)\n",
                    (threadCpuMs() - cpu) / 100, double(clock.elapsed()));
        other->exec(QStringLiteral(
                        R"(UPDATE "RntObj" SET "RntPrc" = "RntPrc" - %1 WHERE "RntObjID" BETWEEN %2 AND %3)")
                        .arg(money(1))
                        .arg(first)
                        .arg(first + 99));
        b.followChanges();
    }
    const qint64 type = other
                            ->scalar(QStringLiteral(
                                R"(SELECT "Tp" FROM "RntObj" GROUP BY "Tp" ORDER BY count(*) DESC LIMIT 1)"))
                            .toLongLong();
    const QString name =
        other->scalar(QStringLiteral(R"(SELECT "TpNm" FROM "Tp" WHERE "TpID" = %1)").arg(type)).toString();
    const qint64 ofType =
        other->scalar(QStringLiteral(R"(SELECT count(*) FROM "RntObj" WHERE "Tp" = %1)").arg(type))
            .toLongLong();
    const Dataset::Bookmark read = b.qrRntObj.bookmark();
    for (const QString& renamed :
         QStringList{QStringLiteral("Ааа ") + name, name, QStringLiteral("Яяя ") + name, name}) {
        const auto st = other->prepare(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = :n WHERE "TpID" = :k)"));
        st->bind(QStringLiteral("n"), renamed);
        st->bind(QStringLiteral("k"), type);
        st->exec();
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        b.followChanges();
        std::printf("type renamed (%lld tools of it placed anew): %.1f ms of processor time, %lld ms on the "
                    "clock; tools list read whole: %s\n",
                    ofType, threadCpuMs() - cpu, clock.elapsed(),
                    b.qrRntObj.bookmark().generation == read.generation ? "no" : "yes");
    }
    {
        const double cpu = threadCpuMs();
        b.qrRntObj.refresh();
        std::printf("for comparison, the tools list read whole: %.0f ms of processor time\n",
                    threadCpuMs() - cpu);
    }

    // 4. The log's growth.
    {
        const bool onFile = file;
        const auto size = [&other, onFile] {
            return onFile ? other->scalar(QStringLiteral("PRAGMA page_count")).toLongLong() *
                                other->scalar(QStringLiteral("PRAGMA page_size")).toLongLong()
                          : other->scalar(QStringLiteral(R"(SELECT pg_total_relation_size('"ChgLog"'))"))
                                .toLongLong();
        };
        ChangeLog::setSessionDesk(*other, QStringLiteral("Стойка 1"), QStringLiteral("ivan"));
        other->beginWriteTransaction();
        const qint64 before = size();
        const qint64 logBefore = ChangeLog::lastPosition(*other);
        constexpr int Lives = 1000;
        // A statement with its values in place of %1, %2, …
        const auto run = [&other](QString sql, const QStringList& values) {
            for (qsizetype n = values.size(); n >= 1; --n)
                sql.replace(QLatin1Char('%') + QString::number(n), values[n - 1]);
            other->exec(sql);
        };
        const qint64 firstAgreement =
            other->scalar(QStringLiteral(R"(SELECT max("RntAgrID") FROM "RntAgr")")).toLongLong() + 1;
        const QString rate = money(650);
        const QString deposit = money(3000);
        for (int i = 0; i < Lives; ++i) {
            const QString agr = QString::number(firstAgreement + i);
            const QString day = QStringLiteral("2026-06-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            run(QStringLiteral(R"(INSERT INTO "RntAgr" ("RntAgrID", "Dt", "Clnt", "IssDt", "RtnDt", "Dpst")
                                  VALUES (%1, '%2 10:00:00', %3, '%2 10:05:00', '%2 18:00:00', %4))"),
                {agr, day, QString::number(1 + i % 1000), deposit});
            run(QStringLiteral(R"(UPDATE "RntAgr" SET "N" = '%1' WHERE "RntAgrID" = %1)"), {agr});
            for (int p = 0; p < 3; ++p)
                run(QStringLiteral(R"(INSERT INTO "ArgObj" ("Agr", "Obj", "RntPrc", "Prc", "Pay", "Dpst")
                                      VALUES (%1, %2, %3, %4, %5, %6))"),
                    {agr, QString::number(1 + (i * 3 + p) % 400000), rate, money(30000), money(0),
                     money(1000)});
            run(QStringLiteral(R"(INSERT INTO "AgrPay" ("Agr", "Dt", "Kind", "Amt", "Desk")
                                  VALUES (%1, '%2 10:05:00', 4, %3, 'Стойка 1'))"),
                {agr, day, deposit});
            run(QStringLiteral(R"(UPDATE "ArgObj" SET "RtnDt" = '%2 17:30:00', "Days" = 1, "LateDays" = 0,
                                  "Chrg" = %3, "LateFee" = %4 WHERE "Agr" = %1)"),
                {agr, day, rate, money(0)});
            run(QStringLiteral(R"(UPDATE "RntAgr" SET "FactRtnDt" = '%2 17:30:00' WHERE "RntAgrID" = %1)"),
                {agr, day});
            run(QStringLiteral(R"(INSERT INTO "AgrPay" ("Agr", "Dt", "Kind", "Amt", "Desk")
                                  VALUES (%1, '%2 17:30:00', 1, %3, 'Стойка 1'), (%1, '%2 17:31:00', 5, %4, 'Стойка 1'))"),
                {agr, day, money(1950), deposit});
            run(QStringLiteral(R"(UPDATE "ArgObj" SET "Pay" = %2 WHERE "Agr" = %1)"), {agr, rate});
        }
        const qint64 changes = ChangeLog::lastPosition(*other) - logBefore;
        const qint64 grown = size() - before;
        other->rollback();
        const double perChange = double(grown) / double(changes);
        // The demo's year: 100 000 agreements (200 000 in its two years), each of them a life as above.
        const double year = perChange * 100000.0 * double(changes) / Lives;
        std::printf(
            "the log: %lld changes for %d agreements' lives, %.0f bytes a change (with its indexes); a "
            "year of the demo's 100 000 agreements: %.0f changes, %.0f MB\n",
            changes, Lives, perChange, 100000.0 * double(changes) / Lives, year / 1e6);
    }

    // 3. Ten desks saving once a second each.
    b.changes().start({QStringLiteral("ChgLog")});
    constexpr int Desks = 10;
    constexpr int Seconds = 30;
    QProcess writers;
    writers.setProcessChannelMode(QProcess::ForwardedChannels);
    writers.start(QCoreApplication::applicationFilePath(),
                  {database, QStringLiteral("--writers"), QString::number(Desks), QString::number(Seconds)});
    if (!writers.waitForStarted())
        return 1;
    QThread::msleep(1500); // the writers connect
    const qint64 position = b.follower().rowsRead();
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    waitUntil([&writers] { return writers.state() == QProcess::NotRunning; }, (Seconds + 30) * 1000);
    waitUntil([] { return false; }, 1500);
    const double spent = cpuMs() - cpu;
    std::printf("%d desks saving once a second for %d s: the receiving desk followed %lld log rows, "
                "%.0f ms of processor time in %.1f s: %.2f %% of a core\n",
                Desks, Seconds, b.follower().rowsRead() - position, spent, clock.elapsed() / 1000.0,
                100.0 * spent / double(clock.elapsed()));
    return writers.exitCode();
}
