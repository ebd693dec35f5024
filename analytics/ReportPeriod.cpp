#include "analytics/ReportPeriod.h"

#include "dataset/DateTimeText.h"

namespace arenda {

ReportPeriod ReportPeriod::of(Preset preset, const QDate& day)
{
    switch (preset) {
    case Preset::Month:
        return {QDate(day.year(), day.month(), 1), QDate(day.year(), day.month(), day.daysInMonth())};
    case Preset::Quarter: {
        const QDate first(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
        return {first, first.addMonths(3).addDays(-1)};
    }
    case Preset::Year:
        return {QDate(day.year(), 1, 1), QDate(day.year(), 12, 31)};
    case Preset::Custom:
        break;
    }
    return {day, day};
}

ReportPeriod ReportPeriod::moved(Preset preset, int steps) const
{
    switch (preset) {
    case Preset::Month:
        return of(preset, first.addMonths(steps));
    case Preset::Quarter:
        return of(preset, first.addMonths(3 * steps));
    case Preset::Year:
        return of(preset, first.addYears(steps));
    case Preset::Custom:
        break;
    }
    const qint64 length = days();
    return {first.addDays(length * steps), last.addDays(length * steps)};
}

ReportPeriod ReportPeriod::yearBefore() const
{
    return {first.addYears(-1), last.addYears(-1)};
}

QDateTime ReportPeriod::start() const
{
    return makeDateTime(first);
}

QDateTime ReportPeriod::end() const
{
    return makeDateTime(last.addDays(1));
}

QString ReportPeriod::text() const
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return first.toString(format) + QStringLiteral(" – ") + last.toString(format);
}

qint64 epochSeconds(const QDateTime& value)
{
    return value.toSecsSinceEpoch();
}

} // namespace arenda
