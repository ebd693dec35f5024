// Times the start-up on a database: OpenDB alone, then the whole start-up up to the main
// window being shown and painted once.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_startup PATH
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "data/Settings.h"
#include "data/TDM.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    ArendaApplication app(argc, argv);
    if (argc < 2 || !qEnvironmentVariableIsSet("ARENDA_DB_PASSWORD")) {
        std::fprintf(stderr, "bench_startup PATH, with the password in ARENDA_DB_PASSWORD\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer timer;
    {
        settings().DBPath = path;
        settings().DBPassword = qEnvironmentVariable("ARENDA_DB_PASSWORD");
        TDM dm;
        QString error;
        timer.start();
        dm.OpenDB(error);
        std::printf("OpenDB alone: %lld ms\n", timer.elapsed());
    }
    timer.restart();
    if (!startProgram({QStringLiteral("--db"), path}))
        return 1;
    frmMain->repaint();
    QCoreApplication::processEvents();
    std::printf("Start-up to the main window shown: %lld ms\n", timer.elapsed());
    endProgram();
    return 0;
}
