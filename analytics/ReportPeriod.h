#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace arenda {

// The days a report counts: from the first day's midnight to the midnight after the last day.
struct ReportPeriod
{
    enum class Preset
    {
        Month,
        Quarter,
        Year,
        Custom
    };

    QDate first;
    QDate last;

    // The month, quarter or year that holds the day.
    static ReportPeriod of(Preset preset, const QDate& day);
    // The same preset moved by steps months, quarters or years.
    ReportPeriod moved(Preset preset, int steps) const;
    // The same days a year before.
    ReportPeriod yearBefore() const;

    bool isValid() const { return first.isValid() && last.isValid() && first <= last; }
    QDateTime start() const; // the first day at midnight
    QDateTime end() const;   // the midnight after the last day
    qint64 days() const { return first.daysTo(last) + 1; }
    // "01.01.2027 – 31.01.2027".
    QString text() const;

    friend bool operator==(const ReportPeriod&, const ReportPeriod&) = default;
};

// Seconds since 1970-01-01 00:00:00 of the date-time's own wall clock, as the statements count.
qint64 epochSeconds(const QDateTime& value);

} // namespace arenda
