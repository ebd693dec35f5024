/*
 * Turns typed text into exact amounts and amounts back into text, with integer arithmetic
 * throughout so that no binary fraction gets in. parse collects a whole part and a four-digit
 * fraction and joins them into units; format rounds the units and splits them again. editText only
 * picks the number of decimals and leaves the rest to format.
 */
#include "dataset/Money.h"

#include <limits>

namespace arenda {

std::optional<Money> Money::parse(const QString& input, const QLocale& locale)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QChar decimal = locale.decimalPoint().isEmpty() ? QLatin1Char(',') : locale.decimalPoint().at(0);
    const QString group = locale.groupSeparator();

    int i = 0;
    bool negative = false;
    if (text[i] == QLatin1Char('-') || text[i] == QChar(0x2212)) {
        negative = true;
        ++i;
    } else if (text[i] == QLatin1Char('+')) {
        ++i;
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool seenDigit = false;
    bool inFraction = false;
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / Scale / 10;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            const int d = c.unicode() - '0';
            seenDigit = true;
            if (inFraction) {
                if (++fractionDigits > 4)
                    return std::nullopt;
                fraction = fraction * 10 + d;
            } else {
                if (whole > limit)
                    return std::nullopt;
                whole = whole * 10 + d;
            }
        } else if (!inFraction && (c == QLatin1Char('.') || c == QLatin1Char(',') || c == decimal)) {
            // Tested before the group separators, so the first point or comma starts the fraction
            // even where the locale groups with it: "1,234" is 1.234 and "1,234.56" is refused.
            inFraction = true;
        } else if (!inFraction && seenDigit &&
                   (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F) ||
                    (!group.isEmpty() && c == group.at(0))) &&
                   i + 1 < text.size() && text[i + 1].isDigit()) {
            continue; // a group separator between digits
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // Pads to four digits: "1234.5" leaves fraction 5, which becomes 5000, giving 12345000 units.
    while (fractionDigits < 4) {
        fraction *= 10;
        ++fractionDigits;
    }
    const qint64 units = whole * Scale + fraction;
    return fromUnits(negative ? -units : units);
}

QString Money::format(const QLocale& locale, int decimals, bool grouping) const
{
    decimals = qBound(0, decimals, 4);
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    // Round half away from zero to the wanted number of decimals.
    const bool negative = m_units < 0;
    // Unsigned, so the lowest qint64 has a magnitude too. With two decimals 12350 units give
    // (12350 + 50) / 100 = 124, written as 1.24 with the locale's point.
    quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    magnitude = (magnitude + quint64(divisor / 2)) / quint64(divisor);
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const quint64 whole = magnitude / quint64(scale);
    const quint64 fraction = magnitude % quint64(scale);

    QLocale digits = locale;
    digits.setNumberOptions(grouping ? (locale.numberOptions() & ~QLocale::OmitGroupSeparator)
                                     : QLocale::OmitGroupSeparator);
    QString result = digits.toString(qulonglong(whole));
    if (decimals > 0)
        result +=
            locale.decimalPoint() + QString::number(fraction).rightJustified(decimals, QLatin1Char('0'));
    // At two decimals -49 units round to 0 and are shown without a sign.
    if (negative && magnitude != 0)
        result.prepend(locale.negativeSign());
    return result;
}

QString Money::editText(const QLocale& locale) const
{
    // Only zeros are dropped, so format has nothing to round: 12345000 units become 1234.50, while
    // 12345 units keep all four decimals.
    int decimals = 4;
    qint64 u = m_units;
    while (decimals > 2 && u % 10 == 0) {
        u /= 10;
        --decimals;
    }
    return format(locale, decimals, false);
}

} // namespace arenda
