/*
 * Turns an agreement's raw values into the strings written in its document and builds the name of
 * the saved file. The date functions first ask isMissingDate, so a null and day zero both come out
 * as dashes, and other values are converted to UTC before they are formatted. The functions keep
 * no state and can be called in any order.
 */
#include "report/AgreementTexts.h"

#include "data/TDM.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"

#include <QStringList>

namespace arenda::AgreementTexts {

namespace {

constexpr qint64 SecondsPerDay = 86400;
// 30.12.1899 00:00:00, the day that date-time values count from, in seconds since 1970.
constexpr qint64 DayZero = -25569 * SecondsPerDay;

// The value's seconds since 1970; day zero for a missing value.
qint64 secondsOf(const QVariant& value)
{
    // A null or unconvertible value gives an invalid date-time, so it lands on day zero and can
    // still be subtracted.
    const QDateTime dt = value.toDateTime();
    return dt.isValid() ? dt.toSecsSinceEpoch() : DayZero;
}

QDateTime dateTimeOf(const QVariant& value)
{
    // The day zero limit and the day count work on UTC seconds, so the displayed text uses UTC too
    // and does not shift with the machine's time zone.
    return value.toDateTime().toUTC();
}

} // namespace

QString moneyText(const QVariant& value, const QLocale& locale)
{
    return TDM::NVL(value, QVariant::fromValue(Money())).value<Money>().format(locale, 2);
}

bool isMissingDate(const QVariant& value)
{
    const QDateTime dt = value.toDateTime();
    return !dt.isValid() || dt.toSecsSinceEpoch() <= DayZero;
}

QString dateText(const QVariant& value, const QLocale& locale)
{
    return isMissingDate(value) ? QString::fromLatin1(MissingDate) : formatDate(dateTimeOf(value), locale);
}

QString timeText(const QVariant& value, const QLocale& locale)
{
    return isMissingDate(value) ? QString::fromLatin1(MissingDate) : formatTime(dateTimeOf(value), locale);
}

QString dateTimeText(const QVariant& value, const QLocale& locale)
{
    return isMissingDate(value) ? QString::fromLatin1(MissingDate)
                                : formatDateTime(dateTimeOf(value), locale);
}

QString daysCountText(const QVariant& handedOut, const QVariant& returnDue)
{
    const qint64 difference = secondsOf(returnDue) - secondsOf(handedOut);
    if (difference <= 0)
        return QString::fromLatin1(MissingDate);
    // Rounded to the nearest day, an exact half to the even neighbour.
    qint64 days = difference / SecondsPerDay;
    // 36 hours give 1 day and a rest of exactly half, and 1 is odd, so the result is 2; 60 hours
    // give 2 and stay 2. A positive span below half a day, such as 10 hours, gives "0", not
    // dashes.
    const qint64 rest = difference % SecondsPerDay;
    if (2 * rest > SecondsPerDay || (2 * rest == SecondsPerDay && days % 2 != 0))
        ++days;
    return QString::number(days);
}

QString numberText(const QString& number)
{
    // Blanks alone count as no number; any other number is returned untrimmed.
    return number.trimmed().isEmpty() ? QString::fromLatin1(MissingDate) : number;
}

QString positionDescription(const QString& type, const QString& brand, const QString& model,
                            const QString& serialNumber)
{
    QStringList parts;
    for (const QString* part : {&type, &brand, &model})
        if (!part->isEmpty())
            parts << *part;
    if (!serialNumber.isEmpty())
        parts << QStringLiteral("(SN: ") + serialNumber + QLatin1Char(')');
    return parts.join(QLatin1Char(' '));
}

QString documentFileName(const QString& number, const QVariant& date)
{
    QString name = QStringLiteral("Договор");
    if (!number.trimmed().isEmpty())
        name += QStringLiteral(" № ") + number.trimmed();
    if (!isMissingDate(date))
        name += QStringLiteral(" от ") + dateTimeOf(date).date().toString(QStringLiteral("dd.MM.yyyy"));
    // Runs after the parts are joined, so a number such as 15/2 becomes 15_2 and cannot be taken
    // for a folder.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".docx");
}

} // namespace arenda::AgreementTexts
