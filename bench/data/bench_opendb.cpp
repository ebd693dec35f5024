// Opens a database the way the program does at start (all six datasets read, lookups resolved,
// client-side sorts applied) and prints the time and the peak memory.
//   bench_opendb PATH      (password from ARENDA_DB_PASSWORD)
#include "data/Settings.h"
#include "data/TDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace arenda;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !qEnvironmentVariableIsSet("ARENDA_DB_PASSWORD")) {
        std::fprintf(stderr, "bench_opendb PATH, with the password in ARENDA_DB_PASSWORD\n");
        return 2;
    }
    settings().DBPath = QString::fromLocal8Bit(argv[1]);
    settings().DBPassword = qEnvironmentVariable("ARENDA_DB_PASSWORD");

    QElapsedTimer timer;
    timer.start();
    TDM dm;
    QString error;
    dm.OpenDB(error);
    const qint64 openMs = timer.elapsed();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (Dataset* ds : dm.datasets())
        std::printf("%-12s %8d rows\n", qPrintable(ds->name()), ds->recordCount());
    std::printf("OpenDB: %lld ms\n", openMs);

    // Moving through the agreement list reads positions only while they are open.
    dm.qrAgrObj.close();
    timer.restart();
    int moves = 0;
    for (dm.qrRntAgrLst.first(); !dm.qrRntAgrLst.eof() && moves < 100000; dm.qrRntAgrLst.next())
        ++moves;
    std::printf("Scrolling %d agreements with positions closed: %lld ms\n", moves, timer.elapsed());

    // Editing a tool re-sorts that one row.
    timer.restart();
    dm.qrRntObj.first();
    dm.qrRntObj.edit();
    dm.qrRntObj.fieldByName(QStringLiteral("Mdl"))->setValue(QStringLiteral("ZZZ"));
    dm.qrRntObj.cancel();
    dm.qrRntObj.locate(QStringLiteral("RntObjID"), dm.qrRntObj.recordCount() / 2);
    std::printf("Locate by key in %d tools: %lld ms\n", dm.qrRntObj.recordCount(), timer.elapsed());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Peak memory: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
