// Opens a database the way the program does at start (all six datasets read, lookups resolved,
// client-side sorts applied) and prints the time and the peak memory.
//   bench_opendb PATH      (password from ARENDA_DB_PASSWORD)
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (bench::databaseArgument(argc, argv).isEmpty())
        return 2;

    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<TDM> desk = bench::openDesk();
    const qint64 openMs = timer.elapsed();
    if (!desk)
        return 1;
    TDM& dm = *desk;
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

    std::printf("Peak memory: %ld MB\n", bench::peakKb() / 1024);
    return 0;
}
