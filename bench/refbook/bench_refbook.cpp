// Times the clients book on a large database: from the call until the dialog is shown, and a
// quick search for a typed name once the dialog is up.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_refbook PATH
#include "data/Settings.h"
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
    if (argc < 2 || !qEnvironmentVariableIsSet("ARENDA_DB_PASSWORD")) {
        std::fprintf(stderr, "bench_refbook PATH, with the password in ARENDA_DB_PASSWORD\n");
        return 2;
    }
    settings().DBPath = QString::fromLocal8Bit(argv[1]);
    settings().DBPassword = qEnvironmentVariable("ARENDA_DB_PASSWORD");
    TDM dm;
    QString error;
    dm.OpenDB(error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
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
