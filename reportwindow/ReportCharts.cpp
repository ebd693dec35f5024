#include "reportwindow/ReportCharts.h"

#include "analytics/ClientsReport.h"
#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/ToolsReport.h"
#include "dataset/ProgramLocale.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace arenda::reportcharts {

namespace {

// Roubles for drawing only: the figures themselves stay exact.
double roubles(Money money)
{
    return double(money.units()) / double(Money::Scale);
}

QChart* newChart(const QString& title)
{
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setLocalizeNumbers(true);
    chart->setLocale(programLocale());
    return chart;
}

QString shortened(const QString& text, int length = 32)
{
    return text.size() <= length ? text : text.left(length - 1) + QChar(0x2026);
}

QValueAxis* valueAxis(const QString& title, double maximum)
{
    auto* axis = new QValueAxis();
    axis->setTitleText(title);
    axis->setLabelFormat(maximum >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    axis->setMin(0);
    axis->setMax(maximum > 0 ? maximum * 1.08 : 1);
    axis->applyNiceNumbers();
    return axis;
}

const QColor KindColours[] = {QColor(47, 109, 181), QColor(224, 138, 30), QColor(178, 55, 55),
                              QColor(92, 150, 70)};

// Horizontal bars of one set, the first value at the top.
QChart* horizontalBars(const QString& title, const QString& setTitle, const QStringList& names,
                       const QList<double>& values, const QString& axisTitle, const QColor& colour)
{
    QChart* chart = newChart(title);
    auto* set = new QBarSet(setTitle);
    set->setColor(colour);
    QStringList categories;
    double maximum = 0;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        *set << values[i];
        categories << QStringLiteral("%1. %2").arg(i + 1).arg(shortened(names[i], 28));
        maximum = std::max(maximum, values[i]);
    }
    auto* series = new QHorizontalBarSeries();
    series->append(set);
    chart->addSeries(series);
    auto* axisNames = new QBarCategoryAxis();
    axisNames->append(categories);
    axisNames->setTruncateLabels(false);
    QFont small = axisNames->labelsFont();
    small.setPointSizeF(7.5);
    axisNames->setLabelsFont(small);
    chart->addAxis(axisNames, Qt::AlignLeft);
    series->attachAxis(axisNames);
    QValueAxis* axis = valueAxis(axisTitle, maximum);
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    chart->legend()->hide();
    return chart;
}

} // namespace

QChart* income(const IncomeReport& report)
{
    QChart* chart = newChart(QStringLiteral("Доходы за %1").arg(report.period.text()));
    auto* series = new QStackedBarSeries();
    QStringList categories;
    double maximum = 0;
    for (const IncomeReport::Bucket& bucket : report.buckets) {
        // Short labels: "05.01" for a day or a week, "янв. 2026" for a month.
        categories << (report.unit == IncomeReport::Unit::Month
                           ? programLocale().standaloneMonthName(bucket.first.month(), QLocale::ShortFormat) +
                                 QLatin1Char(' ') + QString::number(bucket.first.year())
                           : bucket.first.toString(QStringLiteral("dd.MM")));
        maximum = std::max({maximum, roubles(bucket.total), roubles(bucket.yearBefore)});
    }
    for (int kind = 0; kind < IncomeReport::KindCount; ++kind) {
        auto* set = new QBarSet(IncomeReport::kindTitle(kind));
        set->setColor(KindColours[kind]);
        set->setBorderColor(KindColours[kind].darker(130));
        for (const IncomeReport::Bucket& bucket : report.buckets)
            *set << roubles(bucket.amounts[size_t(kind)]);
        series->append(set);
    }
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis();
    axisX->append(categories);
    axisX->setTruncateLabels(false);
    if (categories.size() > 16)
        axisX->setLabelsAngle(-90);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    QValueAxis* axisY = valueAxis(QStringLiteral("руб."), maximum);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    if (report.hasYearBefore) {
        auto* line = new QLineSeries();
        line->setName(QStringLiteral("Год назад"));
        QPen pen(QColor(60, 60, 60));
        pen.setWidthF(2);
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        line->setPointsVisible(true);
        for (size_t i = 0; i < report.buckets.size(); ++i)
            line->append(double(i), roubles(report.buckets[i].yearBefore));
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    }
    return chart;
}

QChart* tools(const ToolsReport& report, bool top)
{
    const std::vector<size_t>& chosen = top ? report.top : report.bottom;
    QStringList names;
    QList<double> shares;
    for (size_t i : chosen) {
        const ToolsReport::Tool& tool = report.tools[i];
        names << (tool.typeName.isEmpty() ? tool.name : tool.typeName + QStringLiteral(" ") + tool.name);
        shares << report.share(tool.secondsOut);
    }
    return horizontalBars(top ? QStringLiteral("Больше всего в аренде (%1)").arg(chosen.size())
                              : QStringLiteral("Меньше всего в аренде (%1)").arg(chosen.size()),
                          QStringLiteral("Доля времени в аренде"), names, shares, QStringLiteral("% времени"),
                          top ? QColor(47, 109, 181) : QColor(160, 160, 160));
}

QChart* late(const LateReport& report)
{
    QChart* chart = newChart(QStringLiteral("Просроченные договоры на %1")
                                 .arg(report.now.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    auto* owed = new QBarSet(QStringLiteral("Долг"));
    owed->setColor(QColor(178, 55, 55));
    auto* value = new QBarSet(QStringLiteral("Рын. стоимость инструментов"));
    value->setColor(QColor(224, 138, 30));
    QStringList categories;
    double maximum = 0;
    for (int b = 0; b < LateReport::BucketCount; ++b) {
        const LateReport::Bucket& bucket = report.buckets[size_t(b)];
        *owed << roubles(bucket.owed);
        *value << roubles(bucket.value);
        categories << QStringLiteral("%1: %2 дог.").arg(LateReport::bucketTitle(b)).arg(bucket.agreements);
        maximum = std::max({maximum, roubles(bucket.owed), roubles(bucket.value)});
    }
    auto* series = new QBarSeries();
    series->append(owed);
    series->append(value);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis();
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    QValueAxis* axisY = valueAxis(QStringLiteral("руб."), maximum);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    return chart;
}

QChart* clients(const ClientsReport& report)
{
    QStringList names;
    QList<double> amounts;
    for (size_t i : report.top) {
        names << report.clients[i].name;
        amounts << roubles(report.clients[i].income);
    }
    return horizontalBars(QStringLiteral("Клиенты с наибольшим доходом за %1").arg(report.period.text()),
                          QStringLiteral("Доход"), names, amounts, QStringLiteral("руб."),
                          QColor(92, 150, 70));
}

} // namespace arenda::reportcharts
