// Times each report for a year (the 365 days up to today) on a large database (made by arenda-db
// demo --scale 5000), on the file or on a server, and the timeline for this month of the type
// whose tool count is nearest 2 000: computed, shown (the view given it and painted) and a
// scroll step (a page down, painted). Three runs each; the median and the slowest are printed,
// and the median of this process's processor time (the figure that other work on the machine
// changes least; a server's own time is not in it). Every agreement's balance read as the desk
// reads it at opening is timed too, the clients' debts being those.
// Words after the database choose what is timed (balances, income, tools, late, clients,
// timeline): what names one of them, all when none is given.
//   QT_QPA_PLATFORM=offscreen ARENDA_DB_PASSWORD=... bench_reports PATH|URI [WORD...]
#include "analytics/ClientsReport.h"
#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/Timeline.h"
#include "analytics/ToolsReport.h"
#include "bench/support/BenchDesk.h"
#include "data/AgreementBalances.h"
#include "data/Settlement.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DateTimeText.h"
#include "reportwindow/TimelineView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace arenda;

namespace {

QStringList chosen;

// The processor time of this process so far (a server's is not in it).
double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void timeIt(const char* what, const std::function<QString()>& run)
{
    const QString name = QString::fromLatin1(what);
    if (!chosen.isEmpty() && std::none_of(chosen.begin(), chosen.end(), [&](const QString& word) {
            return name.contains(word, Qt::CaseInsensitive);
        }))
        return;
    std::vector<double> ms;
    std::vector<double> cpu;
    QString result;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        const double cpuBefore = processorMs();
        timer.start();
        result = run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(processorMs() - cpuBefore);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-44s median %8.1f ms, slowest %8.1f ms, processor %8.1f ms  (%s)\n", what, ms[1], ms[2],
                cpu[1], qPrintable(result));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString database = bench::databaseArgument(argc, argv, "PATH|URI");
    if (database.isEmpty())
        return 2;
    for (int i = 2; i < argc; ++i)
        chosen << QString::fromLocal8Bit(argv[i]);
    DatabaseConnection db;
    db.setDatabase(database);
    db.setPassword(qEnvironmentVariable("ARENDA_DB_PASSWORD"));
    db.setStatementTimeout(600000);
    db.connect();
    db.setBulkReads(true); // as the reports' own connection does
    const QDate today = QDate::currentDate();
    const ReportPeriod year{today.addDays(-364), today};
    const ReportPeriod month = ReportPeriod::of(ReportPeriod::Preset::Month, today);
    const QDateTime now = currentDateTime();
    std::printf("%s, a year: %s\n", qPrintable(database), qPrintable(year.text()));

    timeIt("raw balances", [&] {
        AgreementBalances b;
        b.read(db, readRentalRules(db));
        return QString::number(b.count());
    });
    timeIt("income by month", [&] {
        const IncomeReport r = IncomeReport::compute(db, year, IncomeReport::Unit::Month);
        return QStringLiteral("total %1").arg(r.total.format());
    });
    timeIt("income by day", [&] {
        const IncomeReport r = IncomeReport::compute(db, year, IncomeReport::Unit::Day);
        return QStringLiteral("%1 days").arg(r.buckets.size());
    });
    timeIt("tools at work", [&] {
        const ToolsReport r = ToolsReport::compute(db, year, now);
        return QStringLiteral("%1 tools, %2 idle").arg(r.tools.size()).arg(r.idle.size());
    });
    timeIt("what is late", [&] {
        const LateReport r = LateReport::compute(db, now);
        return QStringLiteral("%1 agreements").arg(r.agreements.size());
    });
    timeIt("clients", [&] {
        const ClientsReport r = ClientsReport::compute(db, year, now);
        return QStringLiteral("%1 clients, debt %2").arg(r.clients.size()).arg(r.totalDebt.format());
    });
    // The type whose tool count is nearest 2 000.
    qint64 type = 0;
    qint64 tools = 0;
    {
        const auto query = db.prepare(QStringLiteral("SELECT Tp, count(*) FROM RntObj GROUP BY Tp"));
        while (query->next())
            if (type == 0 || std::abs(query->int64(1) - 2000) < std::abs(tools - 2000)) {
                type = query->int64(0);
                tools = query->int64(1);
            }
    }
    Timeline timeline;
    timeIt("timeline of one type, a month: computed", [&] {
        timeline = Timeline::compute(db, month, now, type);
        int spans = 0;
        for (const Timeline::Row& row : timeline.rows)
            spans += int(row.spans.size());
        return QStringLiteral("%1 tools, %2 spans").arg(timeline.rows.size()).arg(spans);
    });
    TimelineView view;
    view.resize(1100, 500);
    view.show();
    timeIt("timeline: shown (given to the view, painted)", [&] {
        view.setTimeline(timeline);
        view.viewport()->repaint();
        return QStringLiteral("%1 rows").arg(view.timeline().rows.size());
    });
    timeIt("timeline: a scroll step (a page, painted)", [&] {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep() < bar->maximum() ? bar->value() + bar->pageStep() : 0);
        view.viewport()->repaint();
        return QStringLiteral("row %1").arg(bar->value() / TimelineView::RowHeight);
    });
    return 0;
}
