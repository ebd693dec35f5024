// Times the start-up on a database: OpenDB alone, then the whole start-up up to the main
// window being shown and painted once.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_startup PATH
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    ArendaApplication app(argc, argv);
    const QString path = bench::databaseArgument(argc, argv);
    if (path.isEmpty())
        return 2;
    QElapsedTimer timer;
    timer.start();
    if (!bench::openDesk())
        return 1;
    std::printf("OpenDB alone: %lld ms\n", timer.elapsed());
    timer.restart();
    if (!startProgram({QStringLiteral("--db"), path}))
        return 1;
    frmMain->repaint();
    QCoreApplication::processEvents();
    std::printf("Start-up to the main window shown: %lld ms\n", timer.elapsed());
    endProgram();
    return 0;
}
