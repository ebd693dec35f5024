// Times the agreement page's client field on a large database: binding it to an agreement,
// a keystroke, opening the drop-down list, the search after the pause (before and after the
// clients' search texts were read in the idle time), and the memory those texts take.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_lookupedit PATH
#include "bench/support/BenchDesk.h"
#include "controls/EditForDBLookup.h"
#include "controls/PopUpForm.h"
#include "controls/PopUpGrid.h"
#include "controls/pelmodblookupedit.h"
#include "data/TDM.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace arenda;

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Records when the search delay fires; the control's own handler runs before the timeout
// connection made here, so the two give the time of the search after the pause.
struct SearchClock : QObject
{
    QElapsedTimer clock;
    qint64 fired = 0;
    qint64 done = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            fired = clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

void typeText(QWidget* widget, const QString& text, std::vector<qint64>* times)
{
    for (const QChar c : text) {
        QElapsedTimer t;
        t.start();
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        if (times)
            times->push_back(t.nsecsElapsed());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::unique_ptr<TDM> desk = bench::openDesk(argc, argv);
    if (!desk)
        return 1;
    TDM& dm = *desk;
    std::printf("%d clients, %d agreements\n", dm.tbClnt.recordCount(), dm.qrRntAgrLst.recordCount());

    // The memory the clients' search texts take: all of them read at once, then dropped again
    // by reading the clients anew.
    {
        Field* texts = dm.tbClnt.fieldByName(QStringLiteral("InfStr"));
        const long before = bench::residentKb();
        QElapsedTimer all;
        all.start();
        dm.tbClnt.prepareSearchTexts(*texts, dm.tbClnt.recordCount());
        std::printf("Every client's search text read at once: %.0f ms, %.0f MB\n", ms(all.nsecsElapsed()),
                    double(bench::residentKb() - before) / 1024.0);
        dm.tbClnt.refresh();
    }

    // The client field as the agreement page has it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* lcb = new TpelmoDBLookupEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(lcb);
    layout->addWidget(other);
    window.resize(900, 300);
    lcb->setDataField(QStringLiteral("Clnt"));
    lcb->setLookupField(QStringLiteral("ClntID"));
    lcb->setLookupDisplay(QStringLiteral("InfStr"));
    lcb->setOnlyFromListValues(true);
    lcb->setSearchOnlyFromBegin(false);
    lcb->setButtonWidth(14);
    lcb->setLookupSource(&dm.dsClnt);

    QElapsedTimer t;
    t.start();
    lcb->setDataSource(&dm.dsRntAgrLst);
    std::printf("Bound to the agreement (its client located): %.2f ms\n", ms(t.nsecsElapsed()));
    window.show();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    other->setFocus();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    // Opening the list with Down, cold: the grid is shown for the first time.
    lcb->textBox()->setFocus();
    t.restart();
    QTest::keyClick(lcb->textBox(), Qt::Key_Down);
    std::printf("Opening the list (Down), first time: %.2f ms\n", ms(t.nsecsElapsed()));
    QTest::keyClick(lcb->textBox(), Qt::Key_Escape);
    t.restart();
    QTest::keyClick(lcb->textBox(), Qt::Key_Down);
    std::printf("Opening the list (Down), again: %.2f ms\n", ms(t.nsecsElapsed()));
    QTest::keyClick(lcb->textBox(), Qt::Key_Escape);

    SearchClock clock;
    lcb->searchDelay()->installEventFilter(&clock);
    QObject::connect(lcb->searchDelay(), &QTimer::timeout, &clock,
                     [&clock] { clock.done = clock.clock.nsecsElapsed(); });
    clock.clock.start();

    // What is typed: a part of a name, a part of a passport, a part of an address or
    // telephone number, all taken from clients near the end of the list, and a text no client
    // has (the whole list is walked).
    Field* infStr = dm.tbClnt.fieldByName(QStringLiteral("InfStr"));
    const QString late = dm.tbClnt.displayTextAt(dm.tbClnt.recordCount() - 3, *infStr);
    const QStringList parts = late.split(QStringLiteral("; "));
    const QString surname = parts.value(0).section(QLatin1Char(' '), 0, 0);
    QStringList typed = {surname.left(surname.size() - 1), parts.value(2).right(6), parts.value(1).right(5),
                         QStringLiteral("нет такого")};

    auto search = [&](const QString& text, const char* label) {
        lcb->textBox()->setFocus();
        lcb->textBox()->selectAll();
        std::vector<qint64> keys;
        typeText(lcb->textBox(), text, &keys);
        QTRY_VERIFY_WITH_TIMEOUT(!lcb->searchDelay()->isActive(), 5000);
        const qint64 first = keys.front();
        const qint64 worst = *std::max_element(keys.begin() + 1, keys.end());
        std::printf("  %-8s \"%s\": first key %.2f ms (opens the list), other keys up to %.3f ms; "
                    "search after the pause %.2f ms -> %s\n",
                    label, qPrintable(text), ms(first), ms(worst), ms(clock.done - clock.fired),
                    lcb->popup()->isVisible()
                        ? qPrintable(dm.tbClnt.fieldByName(QStringLiteral("Nm"))->asString())
                        : "(nothing found, list closed)");
        QTest::keyClick(lcb->textBox(), Qt::Key_Escape);
        other->setFocus();
    };

    // Cold: the clients were just read anew (as after the book refreshed them) and the search
    // reads the texts it walks over.
    dm.tbClnt.refresh();
    std::printf("Searches right after the clients were read anew (no event loop in between):\n");
    for (const QString& text : {typed.first(), typed.last()}) {
        bool exact = false;
        t.restart();
        const bool found = lcb->popup()->Search(text, exact);
        std::printf("  cold     \"%s\": %.1f ms (%s)\n", qPrintable(text), ms(t.nsecsElapsed()),
                    found ? "found" : "not found");
    }
    dm.tbClnt.refresh();
    // The texts are read in the idle time once the field is shown or takes the focus.
    lcb->popup()->grid()->prepareSearch();
    t.restart();
    int turns = 0;
    while (!lcb->popup()->grid()->searchPrepared()) {
        QApplication::processEvents();
        ++turns;
    }
    std::printf("Reading the search texts in the idle time: %.0f ms in %d turns of the event loop\n",
                ms(t.nsecsElapsed()), turns);
    std::printf("Typing, the pause and the search, once the texts are read:\n");
    for (const QString& text : typed)
        search(text, "warm");
    {
        bool exact = false;
        t.restart();
        lcb->popup()->Search(typed.last(), exact);
        std::printf("  the list's search of \"%s\" alone: %.1f ms\n", qPrintable(typed.last()),
                    ms(t.nsecsElapsed()));
        t.restart();
        dm.tbClnt.findText(*infStr, typed.last(), false);
        std::printf("  of which the walk over the kept texts of every client: %.1f ms\n",
                    ms(t.nsecsElapsed()));
    }

    // A client changed in the book is found by its new name at once.
    dm.tbClnt.last();
    const QString lastName = dm.tbClnt.fieldByName(QStringLiteral("Nm"))->asString();
    dm.tbClnt.edit();
    dm.tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Эксцельсиор Новое Имя"));
    dm.tbClnt.post();
    search(QStringLiteral("Эксцельсиор"), "renamed");
    // The database is left as it was.
    dm.tbClnt.edit();
    dm.tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(lastName);
    dm.tbClnt.post();
    return 0;
}
