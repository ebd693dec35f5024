// Times the clients book on a large database: from the call until the dialog is shown, and a
// quick search for a typed name once the dialog is up.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_refbook PATH
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "refbook/HdBkLookupCombo.h"
#include "refbook/TfrmHdBk.h"
#include "ui_TfrmHdBk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::unique_ptr<TDM> desk = bench::openDesk(argc, argv);
    if (!desk)
        return 1;
    TDM& dm = *desk;
    TfrmHdBk dialog;
    QElapsedTimer timer;
    QTimer::singleShot(0, &dialog, [&] {
        std::printf("Clients book shown: %lld ms (%d clients)\n", timer.elapsed(), dm.tbClnt.recordCount());
    });
    // The user types once the dialog is up; by then it has read its search texts.
    QTimer::singleShot(300, &dialog, [&] {
        HdBkLookupCombo* box = dialog.form()->lcbHdBkFind;
        for (const char* name : {"Петров", "Смирнова", "ООО \"Мон", "Яковлев"}) {
            QElapsedTimer search;
            search.start();
            const int row = box->search(QString::fromUtf8(name));
            std::printf("Quick search \"%s\": %lld ms (row %d)\n", name, search.elapsed(), row);
        }
        dialog.btCancelClick();
    });
    timer.start();
    dialog.ShowRefBook(
        &dm.tbClnt,
        {QStringLiteral("Nm"), QStringLiteral("Psprt"), QStringLiteral("Adr"), QStringLiteral("Tel")},
        {rstr::rs001(), rstr::rs002(), rstr::rs003(), rstr::rs004()}, rstr::rs005(), QStringLiteral("ClntID"),
        QString(), QString(), false);
    return 0;
}
