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
    const QDateTime dt = value.toDateTime();
    return dt.isValid() ? dt.toSecsSinceEpoch() : DayZero;
}

QDateTime dateTimeOf(const QVariant& value)
{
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
    const qint64 rest = difference % SecondsPerDay;
    if (2 * rest > SecondsPerDay || (2 * rest == SecondsPerDay && days % 2 != 0))
        ++days;
    return QString::number(days);
}

QString numberText(const QString& number)
{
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
    const QString head = QStringLiteral("Договор");
    const QString tail =
        (isMissingDate(date)
             ? QString()
             : QStringLiteral(" от ") + dateTimeOf(date).date().toString(QStringLiteral("dd.MM.yyyy"))) +
        QStringLiteral(".docx");
    QString shown = number.trimmed();
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    if (shown.isEmpty())
        return head + tail;
    // A long number is cut, whole characters only, and "…" tells that it is.
    const QString mark = QStringLiteral(" № ");
    const QString cut = QStringLiteral("…");
    const qsizetype fixed = (head + mark + tail).toUtf8().size();
    if (fixed + shown.toUtf8().size() > MaxDocumentFileNameBytes) {
        const qsizetype room = MaxDocumentFileNameBytes - fixed - cut.toUtf8().size();
        qsizetype bytes = 0;
        qsizetype length = 0;
        while (length < shown.size()) {
            const qsizetype step = shown.at(length).isHighSurrogate() && length + 1 < shown.size() ? 2 : 1;
            const qsizetype size = shown.mid(length, step).toUtf8().size();
            if (bytes + size > room)
                break;
            bytes += size;
            length += step;
        }
        shown = shown.left(length).trimmed() + cut;
    }
    return head + mark + shown + tail;
}

} // namespace arenda::AgreementTexts
