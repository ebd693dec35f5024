#include "dbtool/ReportCommand.h"

#include "analytics/ClientsReport.h"
#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/ReportError.h"
#include "analytics/ReportExport.h"
#include "analytics/ToolsReport.h"
#include "base/Secrets.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"

#include <QDate>

namespace arenda {

namespace {

QDate dateOption(const DbToolContext& c, const QString& option)
{
    const QString text = c.line.value(option);
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid() || date.year() < 1900 || date.year() > 9000)
        throw ToolError(QStringLiteral("Параметр %1 должен быть датой вида ГГГГ-ММ-ДД.").arg(option),
                        ToolError::Usage);
    return date;
}

// The period of the options: a missing first day is the first of the last day's month, a missing
// last day the last of the first day's month; neither: the current month.
ReportPeriod periodOf(const DbToolContext& c)
{
    const QString fromOption = QStringLiteral("--from");
    const QString toOption = QStringLiteral("--to");
    const bool hasFrom = c.line.has(fromOption);
    const bool hasTo = c.line.has(toOption);
    ReportPeriod period = ReportPeriod::of(ReportPeriod::Preset::Month, QDate::currentDate());
    if (hasFrom)
        period = ReportPeriod::of(ReportPeriod::Preset::Month, dateOption(c, fromOption));
    if (hasTo) {
        const QDate last = dateOption(c, toOption);
        if (!hasFrom)
            period.first = QDate(last.year(), last.month(), 1);
        period.last = last;
    }
    if (hasFrom)
        period.first = dateOption(c, fromOption);
    if (!period.isValid())
        throw ToolError(QStringLiteral("Дата --to раньше даты --from."), ToolError::Usage);
    return period;
}

// A unit fit for the period: days for a month, weeks for a quarter, months beyond.
IncomeReport::Unit unitOf(const DbToolContext& c, const ReportPeriod& period)
{
    const QString option = QStringLiteral("--by");
    if (!c.line.has(option))
        return period.days() <= 31
                   ? IncomeReport::Unit::Day
                   : (period.days() <= 92 ? IncomeReport::Unit::Week : IncomeReport::Unit::Month);
    const QString text = c.line.value(option);
    if (text == QLatin1String("day"))
        return IncomeReport::Unit::Day;
    if (text == QLatin1String("week"))
        return IncomeReport::Unit::Week;
    if (text == QLatin1String("month"))
        return IncomeReport::Unit::Month;
    throw ToolError(QStringLiteral("Параметр --by должен быть day, week или month."), ToolError::Usage);
}

int idleDaysOf(const DbToolContext& c)
{
    const QString option = QStringLiteral("--idle-days");
    if (!c.line.has(option))
        return ToolsReport::DefaultIdleDays;
    bool ok = false;
    const int days = c.line.value(option).toInt(&ok);
    if (!ok || days < 0 || days > 3660)
        throw ToolError(QStringLiteral("Параметр --idle-days должен быть целым числом от 0 до 3660."),
                        ToolError::Usage);
    return days;
}

// The table as aligned columns: texts to the left, numbers to the right.
void printTable(QTextStream& out, const ReportTable& table)
{
    std::vector<qsizetype> widths(size_t(table.columnCount()));
    for (int col = 0; col < table.columnCount(); ++col)
        widths[size_t(col)] = table.columns[size_t(col)].title.size();
    for (int row = 0; row < table.rowCount(); ++row)
        for (int col = 0; col < table.columnCount(); ++col)
            widths[size_t(col)] = std::max(widths[size_t(col)], table.text(row, col).size());
    const auto line = [&](const std::function<QString(int)>& cell) {
        QString text;
        for (int col = 0; col < table.columnCount(); ++col) {
            if (col > 0)
                text += QStringLiteral("  ");
            const bool left = table.columns[size_t(col)].kind == ReportTable::Kind::Text;
            const QString value = cell(col);
            text +=
                left ? value.leftJustified(widths[size_t(col)]) : value.rightJustified(widths[size_t(col)]);
        }
        out << text.trimmed() << Qt::endl;
    };
    line([&](int col) { return table.columns[size_t(col)].title; });
    for (int row = 0; row < table.rowCount(); ++row)
        line([&](int col) { return table.text(row, col); });
}

} // namespace

int runReport(const DbToolContext& c)
{
    const QStringList positional = c.line.positional();
    const QStringList kinds = {QStringLiteral("income"), QStringLiteral("tools"), QStringLiteral("late"),
                               QStringLiteral("clients")};
    if (positional.size() != 2 || !kinds.contains(positional[0]))
        throw ToolError(
            QStringLiteral("Укажите отчёт (income, tools, late или clients) и базу данных: arenda-db "
                           "report ОТЧЁТ ФАЙЛ."),
            ToolError::Usage);
    const QString kind = positional[0];
    const ReportPeriod period = periodOf(c);
    const IncomeReport::Unit unit = unitOf(c, period);
    const int idleDays = idleDaysOf(c);
    const QString csvOption = QStringLiteral("--csv");
    const QString csvFile = c.line.has(csvOption) ? c.line.value(csvOption) : QString();

    const auto location = DatabaseLocation::of(positional[1]);
    location->requireExisting();
    const QString password = location->password(c, DatabaseLocation::Use::Open,
                                                QStringLiteral("--password-file"), PasswordVariable);
    const auto connection = location->open(password, true);
    connection->setBulkReads(true);
    const QDateTime now = currentDateTime();

    ReportTable table;
    QStringList summary;
    if (kind == QLatin1String("income")) {
        const IncomeReport report = IncomeReport::compute(*connection, period, unit);
        table = report.table();
        summary << QStringLiteral("Итого: %1").arg(report.total.format());
        for (int k = 0; k < IncomeReport::KindCount; ++k)
            summary << QStringLiteral("%1: %2").arg(IncomeReport::kindTitle(k),
                                                    report.totals[size_t(k)].format());
        if (report.hasYearBefore)
            summary << QStringLiteral("Год назад: %1").arg(report.totalYearBefore.format());
    } else if (kind == QLatin1String("tools")) {
        const ToolsReport report = ToolsReport::compute(*connection, period, now, idleDays);
        table = report.table();
        summary << QStringLiteral("Инструментов: %1, простаивают больше %2 дн.: %3")
                       .arg(report.tools.size())
                       .arg(idleDays)
                       .arg(report.idle.size());
    } else if (kind == QLatin1String("late")) {
        const LateReport report = LateReport::compute(*connection, now);
        table = report.table();
        for (int b = 0; b < LateReport::BucketCount; ++b) {
            const LateReport::Bucket& bucket = report.buckets[size_t(b)];
            summary << QStringLiteral("%1: договоров %2, клиентов %3, долг %4, рын. стоимость %5")
                           .arg(LateReport::bucketTitle(b))
                           .arg(bucket.agreements)
                           .arg(bucket.clients)
                           .arg(bucket.owed.format(), bucket.value.format());
        }
    } else {
        const ClientsReport report = ClientsReport::compute(*connection, period, now);
        table = report.table();
        summary << QStringLiteral("Доход: %1, долг клиентов: %2")
                       .arg(report.totalIncome.format(), report.totalDebt.format());
    }

    if (csvFile == QLatin1String("-")) {
        c.out << QString::fromUtf8(reportexport::csvBytes(table)) << Qt::flush;
        return 0;
    }
    if (!csvFile.isEmpty()) {
        try {
            reportexport::writeCsv(table, csvFile);
        } catch (const ReportError& error) {
            throw ToolError(error.message());
        }
        c.out << "Отчёт сохранён: " << shownPath(csvFile) << " (строк: " << table.rowCount() << ")"
              << Qt::endl;
        return 0;
    }
    c.out << table.title
          << (kind == QLatin1String("late") ? QStringLiteral(" на ") + formatDateTime(now)
                                            : QStringLiteral(" за ") + period.text())
          << Qt::endl;
    printTable(c.out, table);
    for (const QString& line : summary)
        c.out << line << Qt::endl;
    return 0;
}

} // namespace arenda
