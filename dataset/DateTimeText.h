#pragma once

#include "dataset/ProgramLocale.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace arenda {

// Date-time values are wall-clock times without a time zone; they are kept as QDateTime in UTC
// so that no daylight-saving rule ever shifts them, and stored as "YYYY-MM-DD HH:MM:SS".
QDateTime makeDateTime(const QDate& date, const QTime& time = QTime(0, 0));
QDateTime currentDateTime(); // now, to the second
QString dateTimeToStorage(const QDateTime& value);
QDateTime dateTimeFromStorage(const QString& text); // invalid when the text is no date-time
// The stored text as seconds since 1970-01-01 00:00:00 of the same wall clock; false when the
// text is no stored date-time. Fast: used for every row read.
bool secondsFromStorage(QStringView text, qint64& seconds);
bool secondsFromStorage(QByteArrayView text, qint64& seconds); // the same text in UTF-8

// The locale's short date format, and its long time format without a time-zone part.
QString shortDateFormat(const QLocale& locale = programLocale());
QString longTimeFormat(const QLocale& locale = programLocale());
QString formatDate(const QDateTime& value, const QLocale& locale = programLocale());
QString formatTime(const QDateTime& value, const QLocale& locale = programLocale());
// Short date, then a blank and the long time unless the time is midnight.
QString formatDateTime(const QDateTime& value, const QLocale& locale = programLocale());
// Reads what a user types: the locale's short date with an optional time, dd.MM.yyyy,
// ISO forms, with hours and minutes or hours, minutes and seconds. Two-digit years are read
// as 1941 to 2040.
QDateTime parseDateTime(const QString& text, const QLocale& locale = programLocale());
int expandTwoDigitYear(int year);

} // namespace arenda
