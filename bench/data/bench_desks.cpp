// Two desks on one server database: how long after a save at one desk the other desk's list
// shows the new row (the server's notification, then the new row read by its key from the change
// log's changes; the whole list where the database has no log).
//   bench_desks postgresql://ROLE@HOST:PORT/DB      (password from ARENDA_DB_PASSWORD)
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<TDM> deskA = bench::openDesk(argc, argv, "URI");
    const std::unique_ptr<TDM> deskB = deskA ? bench::openDesk() : nullptr;
    if (!deskB)
        return 1;
    TDM& a = *deskA;
    TDM& b = *deskB;
    if (!b.changes().isActive()) {
        std::fprintf(stderr, "not a server database: nothing is announced\n");
        return 1;
    }
    for (int round = 0; round < 5; ++round) {
        const int before = b.tbClnt.recordCount();
        QElapsedTimer timer;
        timer.start();
        a.tbClnt.append();
        a.tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Новый клиент %1").arg(round));
        a.tbClnt.post();
        const qint64 saved = timer.elapsed();
        while (b.tbClnt.recordCount() == before && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("save %lld ms; in the other desk's list after %lld ms (%d clients)\n", saved,
                    timer.elapsed(), b.tbClnt.recordCount());
        // The new client goes again, so that the database stays as it was.
        a.tbClnt.remove();
        while (b.tbClnt.recordCount() != before && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return 0;
}
