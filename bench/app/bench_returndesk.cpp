// Times the money at the counter on a large database (made by arenda-db demo --scale 5000): the
// balances read at opening (the extra time of OpenDB), the status line's total owed over every
// agreement, the agreement page's owed line and one agreement's balance read again after a
// save, and the return dialog shown for an agreement with 100 positions (an agreement of 100
// positions is added for it and removed again at the end).
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_returndesk PATH
#include "app/TfrmReturn.h"
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace arenda;

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Figures
{
    std::vector<qint64> ns;
    double median()
    {
        std::sort(ns.begin(), ns.end());
        return ns.empty() ? 0 : ms(ns[ns.size() / 2]);
    }
    double max() { return ns.empty() ? 0 : ms(*std::max_element(ns.begin(), ns.end())); }
};

template <typename F> qint64 timed(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed();
}

// An agreement of `positions` positions on the first tools, handed out two weeks ago for a
// week; its key.
qint64 addAgreement(SqlConnection& db, int positions)
{
    const QDateTime issued = currentDateTime().addDays(-14);
    WriteTransaction transaction(db);
    const auto insert =
        db.prepare(QStringLiteral("INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES "
                                  "(:Dt, 'bench', (SELECT min(ClntID) FROM Clnt), :Dt, :RtnDt, 0)"));
    insert->bind(QStringLiteral("Dt"), dateTimeToStorage(issued));
    insert->bind(QStringLiteral("RtnDt"), dateTimeToStorage(issued.addDays(7)));
    insert->exec();
    const qint64 key = db.scalar(QStringLiteral("SELECT max(RntAgrID) FROM RntAgr")).toLongLong();
    const auto position = db.prepare(QStringLiteral(
        "INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) SELECT :Agr, RntObjID, RntPrc, Prc, 0 "
        "FROM RntObj ORDER BY RntObjID LIMIT :n"));
    position->bind(QStringLiteral("Agr"), key);
    position->bind(QStringLiteral("n"), qint64(positions));
    position->exec();
    transaction.commit();
    return key;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QElapsedTimer opening;
    opening.start();
    std::unique_ptr<TDM> dm = bench::openDesk(argc, argv);
    if (!dm)
        return 1;
    const double openMs = ms(opening.nsecsElapsed());
    DM = dm.get();
    const QDateTime now = currentDateTime();
    dm->deskDay().setMoment(now);
    std::printf("Agreements: %d, balances kept: %d\n", dm->qrRntAgrLst.recordCount(), dm->balances().count());
    std::printf("OpenDB with the balances: %.0f ms\n", openMs);

    Figures reading;
    for (int i = 0; i < 3; ++i)
        reading.ns.push_back(timed([&] { dm->readMoney(); }));
    std::printf(
        "The rules and every balance read (the extra time of opening), median of 3: %.0f ms (max %.0f)\n",
        reading.median(), reading.max());

    Figures first, later;
    for (int i = 0; i < 5; ++i) {
        // After a save the time-independent part is summed anew; later counts only the open ones.
        dm->balances().readOne(dm->DB, dm->rules(),
                               dm->qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->asInteger());
        first.ns.push_back(timed([&] { (void)dm->balances().totalOwed(now); }));
        later.ns.push_back(timed([&] { (void)dm->balances().totalOwed(now.addSecs(60)); }));
    }
    const std::optional<Money> total = dm->balances().totalOwed(now);
    std::printf(
        "Status line's debt over all agreements: %.2f ms after a save, %.2f ms a minute later (%s руб.)\n",
        first.median(), later.median(), total ? qPrintable(total->format()) : "beyond the range");

    // One agreement: its balance read again after a save, and the page's line.
    Figures readOne, line;
    QRandomGenerator random(7);
    Dataset& list = dm->qrRntAgrLst;
    dm->qrAgrPay.open();
    dm->qrAgrChrg.open();
    for (int i = 0; i < 200; ++i) {
        list.setRecNo(1 + int(random.bounded(list.recordCount())));
        const qint64 key = list.fieldByName(QStringLiteral("RntAgrID"))->asInteger();
        readOne.ns.push_back(timed([&] { dm->balances().readOne(dm->DB, dm->rules(), key); }));
        line.ns.push_back(timed([&] { (void)dm->currentBalanceLine(); }));
    }
    std::printf("One agreement's balance read again: median %.3f ms, max %.2f ms\n", readOne.median(),
                readOne.max());
    std::printf("The agreement page's owed line: median %.3f ms, max %.2f ms\n", line.median(), line.max());

    // The return dialog for 100 positions, from the call until shown and painted.
    const qint64 agreement = addAgreement(dm->DB, 100);
    Figures dialog;
    for (int i = 0; i < 5; ++i) {
        dialog.ns.push_back(timed([&] {
            TfrmReturn d;
            d.load(agreement, currentDateTime());
            d.show();
            (void)QTest::qWaitForWindowExposed(&d);
            QCoreApplication::processEvents();
        }));
    }
    std::printf("The return dialog for 100 positions shown: median %.1f ms, max %.1f ms\n", dialog.median(),
                dialog.max());
    dm->DB.exec(QStringLiteral("DELETE FROM RntAgr WHERE RntAgrID = %1").arg(agreement));
    std::printf("Peak memory: %ld MB\n", bench::peakKb() / 1024);
    DM = nullptr;
    return 0;
}
