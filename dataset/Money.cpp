#include "dataset/Money.h"

#include "dataset/DatabaseError.h"

namespace arenda {

namespace {

// Ten-thousandths of whole roubles and a fraction given as ten-thousandths; nothing when the
// amount does not fit in 64 bits of ten-thousandths (of either sign).
std::optional<quint64> magnitudeOf(quint64 whole, quint64 fraction)
{
    quint64 units = 0;
    if (__builtin_mul_overflow(whole, quint64(Money::Scale), &units) ||
        __builtin_add_overflow(units, fraction, &units))
        return std::nullopt;
    return units;
}

} // namespace

std::optional<Money> Money::wholeRoubles(qint64 roubles)
{
    qint64 units = 0;
    if (__builtin_mul_overflow(roubles, Scale, &units) || !inRange(units))
        return std::nullopt;
    return fromUnits(units);
}

std::optional<Money> Money::parse(const QString& input, const QLocale& locale, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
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
    // The whole part stops growing past 64 bits; the text is still read to its end, so that
    // what is no amount at all is told apart from an amount too large.
    quint64 whole = 0;
    bool wholeOverflow = false;
    quint64 fraction = 0;
    int fractionDigits = 0;
    bool seenDigit = false;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            const int d = c.unicode() - '0';
            seenDigit = true;
            if (inFraction) {
                if (++fractionDigits > 4)
                    return std::nullopt;
                fraction = fraction * 10 + quint64(d);
            } else if (!wholeOverflow) {
                wholeOverflow = __builtin_mul_overflow(whole, quint64(10), &whole) ||
                                __builtin_add_overflow(whole, quint64(d), &whole);
            }
        } else if (!inFraction && (c == QLatin1Char('.') || c == QLatin1Char(',') || c == decimal)) {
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
    while (fractionDigits < 4) {
        fraction *= 10;
        ++fractionDigits;
    }
    const std::optional<quint64> magnitude = wholeOverflow ? std::nullopt : magnitudeOf(whole, fraction);
    if (!magnitude || *magnitude > quint64(MaxUnits)) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    const auto units = qint64(*magnitude);
    return fromUnits(negative ? -units : units);
}

std::optional<Money> Money::fromDecimalText(QByteArrayView text, DecimalPlaces places)
{
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    quint64 whole = 0;
    bool digits = false;
    bool overflow = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        overflow = overflow || __builtin_mul_overflow(whole, quint64(10), &whole) ||
                   __builtin_add_overflow(whole, quint64(*p - '0'), &whole);
        digits = true;
    }
    quint64 fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    bool finer = false; // a non-zero digit past the fourth decimal
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            digits = true;
            if (decimals < 4)
                fraction = fraction * 10 + quint64(*p - '0');
            else if (decimals == 4)
                roundUp = *p >= '5';
            finer = finer || (decimals >= 4 && *p != '0');
            ++decimals;
        }
    }
    if (!digits || p != end || overflow || (finer && places == DecimalPlaces::Exact))
        return std::nullopt;
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    std::optional<quint64> magnitude = magnitudeOf(whole, fraction);
    if (magnitude && roundUp && places == DecimalPlaces::Rounded &&
        __builtin_add_overflow(*magnitude, quint64(1), &*magnitude))
        magnitude.reset();
    // The negative side holds one more: the least 64-bit count, outside the range, read as it is.
    if (!magnitude || *magnitude > quint64(MaxUnits) + (negative ? 1 : 0))
        return std::nullopt;
    return fromUnits(negative ? qint64(0 - *magnitude) : qint64(*magnitude));
}

std::optional<Money> Money::sum(Money a, Money b)
{
    qint64 units = 0;
    if (__builtin_add_overflow(a.m_units, b.m_units, &units) || !inRange(units))
        return std::nullopt;
    return fromUnits(units);
}

std::optional<Money> Money::difference(Money a, Money b)
{
    qint64 units = 0;
    if (__builtin_sub_overflow(a.m_units, b.m_units, &units) || !inRange(units))
        return std::nullopt;
    return fromUnits(units);
}

std::optional<Money> Money::product(Money a, qint64 n)
{
    qint64 units = 0;
    if (__builtin_mul_overflow(a.m_units, n, &units) || !inRange(units))
        return std::nullopt;
    return fromUnits(units);
}

std::optional<Money> Money::scaled(Money a, Money factor)
{
    const __int128 exact = __int128(a.m_units) * factor.m_units;
    const __int128 magnitude = exact < 0 ? -exact : exact;
    __int128 rounded = (magnitude + Scale / 2) / Scale;
    if (exact < 0)
        rounded = -rounded;
    if (rounded > MaxUnits || rounded < -MaxUnits)
        return std::nullopt;
    return fromUnits(qint64(rounded));
}

namespace {

Money checked(std::optional<Money> result, const QString& label)
{
    if (!result)
        throw DatabaseError(Money::tooLargeText(label));
    return *result;
}

} // namespace

Money Money::plus(Money other, const QString& label) const
{
    return checked(sum(*this, other), label);
}

Money Money::minus(Money other, const QString& label) const
{
    return checked(difference(*this, other), label);
}

Money Money::times(qint64 n, const QString& label) const
{
    return checked(product(*this, n), label);
}

Money Money::times(Money factor, const QString& label) const
{
    return checked(scaled(*this, factor), label);
}

QString Money::tooLargeText(const QString& label)
{
    return QStringLiteral("Сумма в поле «%1» слишком велика.").arg(label);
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
