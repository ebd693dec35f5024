/*
 * Converts date-times between QDateTime, the fixed storage text and the text a user reads and
 * types in a locale. Values are wall-clock times labelled UTC, so no conversion between time zones
 * takes place. Storage text goes through parseStorage, one template for UTF-16 and UTF-8 input
 * that yields plain seconds; dateTimeFromStorage wraps those seconds and falls back to Qt's slower
 * parsing. Display formats come from formatsOf, which remembers one locale per thread, while
 * parseDateTime takes the order of day and month from the locale itself. The mapping from declared
 * column types to field kinds is here too.
 */
#include "dataset/DateTimeText.h"

#include "dataset/FieldKind.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace arenda {

// The tests run in order on the trimmed, upper-case name and the first hit wins: "varchar(255)"
// passes the prefix tests and is caught by "CHAR". A type that matches nothing, an empty one
// included, still gives Text, but sets *known to false so that a caller can tell it from a real
// text column.
FieldKind fieldKindFromDeclType(const QString& declType, bool* known)
{
    const QString t = declType.trimmed().toUpper();
    if (known)
        *known = true;
    if (t.startsWith(QLatin1String("INT")) || t == QLatin1String("BIGINT") ||
        t == QLatin1String("SMALLINT") || t == QLatin1String("INTEGER"))
        return FieldKind::Integer;
    // Money is the program's only fixed-point value: a server keeps it as NUMERIC(19,4).
    if (t.startsWith(QLatin1String("MONEY")) || t.startsWith(QLatin1String("CURRENCY")) ||
        t.startsWith(QLatin1String("NUMERIC")) || t.startsWith(QLatin1String("DECIMAL")))
        return FieldKind::Money;
    if (t.startsWith(QLatin1String("DATE")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return FieldKind::DateTime;
    if (t.startsWith(QLatin1String("BLOB")) || t.startsWith(QLatin1String("BYTEA")))
        return FieldKind::Binary;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB")))
        return FieldKind::Text;
    if (known)
        *known = false;
    return FieldKind::Text;
}

QDateTime makeDateTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime currentDateTime()
{
    // The local clock's reading is relabelled as UTC, not converted. Milliseconds are dropped
    // because the storage text has no place for them: a kept fraction would make a value differ
    // from itself once saved and read back.
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    return makeDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy (153 * 10 + 2) / 5 =
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division truncates toward zero; taking off 399 first rounds a negative year down,
    // which keeps yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

char16_t at(QStringView t, qsizetype i)
{
    return t[i].unicode();
}

char16_t at(QByteArrayView t, qsizetype i)
{
    // The step through uchar stops a byte above 127 from being sign-extended: it becomes 128 to
    // 255 and matches no digit or separator.
    return char16_t(uchar(t[i]));
}

// Reads exactly count ASCII digits. There is no bounds check, so the caller must know that the
// text is long enough; on failure value holds whatever was read so far.
template <typename Text> bool digits(Text t, int from, int count, int& value)
{
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = at(t, i);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

template <typename Text> bool parseStorage(Text t, qint64& seconds)
{
    // "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS" ("T" also separates).
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test must come first: the reads after it rely on ten characters being there.
    if (t.size() < 10 || !digits(t, 0, 4, y) || at(t, 4) != u'-' || !digits(t, 5, 2, mo) ||
        at(t, 7) != u'-' || !digits(t, 8, 2, d))
        return false;
    if (t.size() > 10) {
        if ((at(t, 10) != u' ' && at(t, 10) != u'T') || t.size() < 16 || !digits(t, 11, 2, h) ||
            at(t, 13) != u':' || !digits(t, 14, 2, mi))
            return false;
        // Lengths 17 and 18 are refused as cut-off seconds. Anything past the 19th character is
        // ignored, so "2024-03-05 10:20:30.123" reads as 10:20:30.
        if (t.size() > 16 && (t.size() < 19 || at(t, 16) != u':' || !digits(t, 17, 2, s)))
            return false;
    }
    // The digit tests prove only the shape: "2024-02-30" gets this far and is refused here. The
    // caller's seconds are written only after this check.
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    seconds = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

} // namespace

bool secondsFromStorage(QStringView text, qint64& seconds)
{
    return parseStorage(text, seconds);
}

bool secondsFromStorage(QByteArrayView text, qint64& seconds)
{
    return parseStorage(text, seconds);
}

QString dateTimeToStorage(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime dateTimeFromStorage(const QString& text)
{
    qint64 seconds = 0;
    if (secondsFromStorage(text, seconds))
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // Reached when the strict reader refuses the text, for instance because of blanks around it.
    const QString t = text.trimmed();
    for (const char* format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        // fromString yields local time, so only the date and the clock reading are carried over
        // into a UTC value.
        if (dt.isValid())
            return makeDateTime(dt.date(), dt.time());
    }
    return {};
}

namespace {

// The formats are asked for every cell drawn: they are worked out once per locale.
struct LocaleFormats
{
    QString name;
    QString shortDate;
    QString longTime;
};

const LocaleFormats& formatsOf(const QLocale& locale)
{
    thread_local LocaleFormats cached;
    // A single entry is kept, so switching between two locales works the formats out again each
    // time. The returned reference shows the new formats after such a switch; copy the strings to
    // keep them. The empty test covers a thread's first call.
    if (cached.name != locale.name() || cached.shortDate.isEmpty()) {
        QString date = locale.dateFormat(QLocale::ShortFormat);
        // Always four-digit years and two-digit days and months.
        if (!date.contains(QLatin1String("yyyy")))
            date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        if (!date.contains(QLatin1String("dd")))
            date.replace(QLatin1Char('d'), QLatin1String("dd"));
        if (!date.contains(QLatin1String("MM")))
            date.replace(QLatin1Char('M'), QLatin1String("MM"));
        QString time = locale.timeFormat(QLocale::LongFormat);
        // Takes out the zone mark with the blanks around it: "HH:mm:ss t" becomes "HH:mm:ss".
        static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
        time.remove(zone);
        time = time.trimmed();
        if (time.isEmpty())
            time = QStringLiteral("HH:mm:ss");
        cached = {locale.name(), date, time};
    }
    return cached;
}

} // namespace

QString shortDateFormat(const QLocale& locale)
{
    return formatsOf(locale).shortDate;
}

QString longTimeFormat(const QLocale& locale)
{
    return formatsOf(locale).longTime;
}

QString formatDate(const QDateTime& value, const QLocale& locale)
{
    return locale.toString(value.date(), shortDateFormat(locale));
}

QString formatTime(const QDateTime& value, const QLocale& locale)
{
    return locale.toString(value.time(), longTimeFormat(locale));
}

QString formatDateTime(const QDateTime& value, const QLocale& locale)
{
    if (!value.isValid())
        return {};
    const QTime t = value.time();
    // Milliseconds are not looked at: 00:00:00.500 also shows as a bare date.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return formatDate(value, locale);
    return formatDate(value, locale) + QLatin1Char(' ') + formatTime(value, locale);
}

int expandTwoDigitYear(int year)
{
    // The pivot is 40: 40 gives 2040 and 41 gives 1941. Negative years and those from 100 on pass
    // unchanged.
    if (year >= 0 && year < 100)
        return year <= 40 ? 2000 + year : 1900 + year;
    return year;
}

QDateTime parseDateTime(const QString& input, const QLocale& locale)
{
    const QString text = input.simplified();
    if (text.isEmpty())
        return {};
    // Date part: day, month, year separated by the locale's separator, "." "/" or "-";
    // or ISO year-month-day.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression dmy(QStringLiteral(
        "^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    int year = 0;
    int month = 0;
    int day = 0;
    QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        const QString& normalized = text;
        m = dmy.match(normalized);
        if (!m.hasMatch())
            return {};
        // The locale's own format decides how "3/5/24" is read: "M/d/yy" has M before d and gives
        // 5 March 2024, "dd.MM.yyyy" gives 3 May.
        const bool monthFirst = locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('M')) <
                                locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('d'));
        day = m.captured(monthFirst ? 2 : 1).toInt();
        month = m.captured(monthFirst ? 1 : 2).toInt();
        year = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            year = expandTwoDigitYear(year);
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    // Both patterns number their time groups 4 to 6, so this code serves either match. No time
    // means midnight, missing seconds mean 0, and an hour such as 25 makes the whole input
    // invalid.
    if (!m.captured(4).isEmpty()) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!time.isValid())
            return {};
    }
    return makeDateTime(date, time);
}

} // namespace arenda
