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

QString daysCountText(const RentalRules& rules, const QVariant& handedOut, const QVariant& returnDue)
{
    if (isMissingDate(handedOut) || isMissingDate(returnDue))
        return QString::fromLatin1(MissingDate);
    const QDateTime from = dateTimeOf(handedOut);
    const QDateTime to = dateTimeOf(returnDue);
    if (!(from < to))
        return QString::fromLatin1(MissingDate);
    return QString::number(rules.days(from, to));
}

QString graceText(int minutes)
{
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (hours == 0)
        return QStringLiteral("%1 мин").arg(rest);
    return rest == 0 ? QStringLiteral("%1 ч").arg(hours) : QStringLiteral("%1 ч %2 мин").arg(hours).arg(rest);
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
