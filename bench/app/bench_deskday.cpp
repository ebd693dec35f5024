// Times what the desk's day asks of a large database (made by arenda-db demo --scale 5000):
// the question whether a tool is free, the tools' state column, the late agreements' marks in
// the list, the status line and the "Только свободные" filter. Prints the plans SQLite chose.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_deskday PATH
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "bench/support/BenchDesk.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/TDM.h"
#include "data/ToolAvailability.h"
#include "dataset/DateTimeText.h"
#include "ui_TfrmMain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

using namespace arenda;

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The machine is shared: besides the time on the clock, the processor time of this thread
// tells what the work itself costs.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Timer
{
    QElapsedTimer wall;
    qint64 cpu = 0;
    Timer() { restart(); }
    void restart()
    {
        cpu = threadCpuNs();
        wall.start();
    }
};

struct Figures
{
    std::vector<qint64> ns;
    std::vector<qint64> cpu;
    void add(qint64 v) { ns.push_back(v); }
    void add(const Timer& t)
    {
        ns.push_back(t.wall.nsecsElapsed());
        cpu.push_back(threadCpuNs() - t.cpu);
    }
    static double medianOf(std::vector<qint64>& v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : ms(v[v.size() / 2]);
    }
    double median() { return medianOf(ns); }
    double cpuMedian() { return medianOf(cpu); }
    double max() { return ns.empty() ? 0 : ms(*std::max_element(ns.begin(), ns.end())); }
};

void printPlans()
{
    const QStringList names = {"holder during a period",
                               "state of one tool",
                               "open agreements with their tools (the list filtered)",
                               "agreement read again",
                               "tools of that agreement",
                               "tools of the open agreements of the list"};
    const QStringList statements = ToolAvailability::statements();
    for (int i = 0; i < statements.size(); ++i) {
        const auto plan = DM->DB.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statements[i]);
        std::printf("Plan of the %s:\n", qPrintable(names.value(i)));
        while (plan->next())
            std::printf("  %s\n", qPrintable(plan->text(3)));
    }
}

// Every cell of a screen of the list as the view asks for it when it paints, with or without
// the row marks.
qint64 listScreen(DBGrid* grid, int top, bool marks)
{
    const DBGridModel& model = *grid->gridModel();
    QElapsedTimer timer;
    timer.start();
    qsizetype characters = 0;
    int bold = 0;
    for (int r = top; r < top + 40; ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex index = model.index(r, c);
            characters += model.data(index, Qt::DisplayRole).toString().size();
            characters += model.data(index, Qt::TextAlignmentRole).isValid() ? 1 : 0;
            if (marks)
                bold += grid->onRowStyle(r).bold ? 1 : 0;
        }
    const qint64 ns = timer.nsecsElapsed();
    return characters + bold > 0 ? ns : -1;
}

} // namespace

int main(int argc, char** argv)
{
    ArendaApplication app(argc, argv);
    const QString path = bench::databaseArgument(argc, argv);
    if (path.isEmpty())
        return 2;
    if (!startProgram({QStringLiteral("--db"), path}))
        return 1;
    printPlans();
    Ui::TfrmMain& ui = *frmMain->form();
    ToolAvailability& availability = DM->availability();
    Dataset& tools = DM->qrRntObj;
    const int toolCount = tools.recordCount();
    const qint64 maxTool = DM->DB.scalar(QStringLiteral("SELECT max(RntObjID) FROM RntObj")).toLongLong();
    QRandomGenerator random(20191106);

    // The question: is tool T free for an agreement from now on for a week?
    {
        const QDateTime now = currentDateTime();
        availability.setMoment(now);
        Figures f;
        int held = 0;
        for (int i = 0; i < 2000; ++i) {
            const qint64 tool = 1 + qint64(random.bounded(quint32(maxTool)));
            Timer t;
            held += availability.holder(tool, QVariant(), now, now.addDays(7)) ? 1 : 0;
            f.add(t);
        }
        std::printf(
            "Availability check of one tool (2000 random tools, %d held): median %.3f ms (CPU %.3f ms), "
            "max %.3f ms\n",
            held, f.median(), f.cpuMedian(), f.max());
    }

    // The state column of a screen of 40 tools, nothing kept from before.
    {
        ui.pcMain->setCurrentWidget(ui.tsObjLst);
        DBGrid* grid = ui.dbgObjLst;
        const DBGridModel& model = *grid->gridModel();
        const int column = grid->columnCount() - 1;
        Figures f;
        int out = 0;
        for (int i = 0; i < 200; ++i) {
            availability.forget();
            const int top = int(random.bounded(quint32(toolCount - 40)));
            Timer t;
            for (int r = top; r < top + 40; ++r)
                out += model.data(model.index(r, column)).toString().startsWith(QStringLiteral("свободен"))
                           ? 0
                           : 1;
            f.add(t);
        }
        std::printf(
            "State column of a screen of 40 tools (200 screens, %d tools not free): median %.3f ms (CPU "
            "%.3f ms), max %.3f ms\n",
            out, f.median(), f.cpuMedian(), f.max());
    }

    // "Только свободные" over all tools: the first time in a session (the open agreements with
    // their tools are read), then again a minute later (what was read is kept); reading the open
    // agreements' tools alone, from the list and (the list filtered) from the file; and what one
    // saved agreement costs.
    {
        availability.forget();
        Timer t;
        tools.setFiltered(true);
        Figures first;
        first.add(t);
        const int shown = tools.recordCount();
        Figures again;
        for (int i = 0; i < 9; ++i) {
            tools.setFiltered(false);
            availability.setMoment(currentDateTime());
            t.restart();
            tools.setFiltered(true);
            again.add(t);
        }
        tools.setFiltered(false);
        Figures fromList;
        for (int i = 0; i < 5; ++i) {
            availability.forget();
            t.restart();
            availability.isOut(1);
            fromList.add(t);
        }
        Figures fromFile;
        DM->qrRntAgrLst.setFiltered(true); // "Только невозвращённые"
        for (int i = 0; i < 3; ++i) {
            availability.forget();
            t.restart();
            availability.isOut(1);
            fromFile.add(t);
        }
        DM->qrRntAgrLst.setFiltered(false);
        Figures saved;
        for (int i = 0; i < 200; ++i) {
            const qint64 agreement = 1 + qint64(random.bounded(200000u));
            t.restart();
            availability.agreementChanged(agreement);
            saved.add(t);
        }
        std::printf(
            "\"Только свободные\" over %d tools (%d free): first time %.1f ms (CPU %.1f ms); later, with "
            "a new moment, median %.1f ms (CPU %.1f ms), max %.1f ms\n",
            toolCount, shown, first.median(), first.cpuMedian(), again.median(), again.cpuMedian(),
            again.max());
        std::printf(
            "Reading the open agreements' tools: from the list, median %.1f ms (CPU %.1f ms); from the "
            "file, median %.1f ms (CPU %.1f ms); one saved agreement read again: median %.3f ms, max "
            "%.3f ms\n",
            fromList.median(), fromList.cpuMedian(), fromFile.median(), fromFile.cpuMedian(), saved.median(),
            saved.max());
    }

    // The list's marks: a screen's data() with and without asking for each cell's row style.
    {
        ui.pcMain->setCurrentWidget(ui.tsAgrLst);
        DBGrid* grid = ui.dbgRntAgrLst;
        const int rows = grid->gridModel()->rowCount();
        Figures plain;
        Figures marked;
        for (int i = 0; i < 400; ++i) {
            // The same screen both ways, alternately, after one reading that warms it; the
            // fastest of five each.
            const int top = int(random.bounded(quint32(rows - 40)));
            listScreen(grid, top, true);
            qint64 p = std::numeric_limits<qint64>::max();
            qint64 m = p;
            for (int k = 0; k < 5; ++k) {
                p = std::min(p, listScreen(grid, top, false));
                m = std::min(m, listScreen(grid, top, true));
            }
            plain.add(p);
            marked.add(m);
        }
        const double p = plain.median();
        const double m = marked.median();
        std::printf("A screen of the list, 40 rows x %d columns: data() %.3f ms, with the row marks %.3f ms "
                    "(+%.1f %%)\n",
                    grid->columnCount(), p, m, (m - p) / p * 100.0);
    }

    // The status line counted over every agreement.
    {
        Figures f;
        QString text;
        for (int i = 0; i < 9; ++i) {
            Timer t;
            text = frmMain->statusText();
            f.add(t);
        }
        std::printf("Status line over %d agreements: median %.1f ms (CPU %.1f ms) (%s)\n",
                    DM->qrRntAgrLst.recordCount(), f.median(), f.cpuMedian(), qPrintable(text));
    }
    endProgram();
    return 0;
}
