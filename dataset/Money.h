#pragma once

#include "dataset/ProgramLocale.h"

#include <QByteArrayView>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <limits>
#include <optional>

namespace arenda {

// An exact money amount: a 64-bit count of ten-thousandths, as the database stores it. Every
// amount the program keeps or computes lies within ±MaxUnits (±922 337 203 685 477,5807);
// what would fall outside is refused, never wrapped round.
class Money
{
public:
    static constexpr qint64 Scale = 10000;
    static constexpr qint64 MaxUnits = std::numeric_limits<qint64>::max();

    constexpr Money() = default;
    // A count of ten-thousandths as stored; inRange() tells whether the program may keep it.
    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    // Whole roubles known to fit (constants); wholeRoubles() checks.
    static constexpr Money fromWhole(qint64 roubles) { return fromUnits(roubles * Scale); }
    // Whole roubles; nothing when the amount would be outside the range.
    static std::optional<Money> wholeRoubles(qint64 roubles);

    static constexpr bool inRange(qint64 units) { return units >= -MaxUnits; }
    constexpr bool inRange() const { return inRange(m_units); }
    constexpr qint64 units() const { return m_units; }

    // Reads "1234", "1234.5", "1 234,56", "-0,0001" and the like: digits, one decimal separator
    // ("." or "," or the locale's), optional sign, group separators and blanks between digits.
    // More than four decimals or anything else gives no value; so does an amount outside the
    // range, and then tooLarge (when given) is set.
    static std::optional<Money> parse(const QString& text, const QLocale& locale = programLocale(),
                                      bool* tooLarge = nullptr);
    // Reads the decimal text a database keeps ("-12.5000", "7", "0.50000"): sign, digits and a
    // point. Nothing when it is no such number ("NaN", "Infinity") or does not fit in 64 bits of
    // ten-thousandths (a value outside the range but within 64 bits is read: inRange() tells),
    // nor, when read exactly, when it has a non-zero digit past the fourth decimal; rounded, it
    // is rounded half away from zero to the fourth.
    enum class DecimalPlaces
    {
        Exact,
        Rounded
    };
    static std::optional<Money> fromDecimalText(QByteArrayView text,
                                                DecimalPlaces places = DecimalPlaces::Exact);

    // The sum and the difference; nothing when the result would be outside the range.
    static std::optional<Money> sum(Money a, Money b);
    static std::optional<Money> difference(Money a, Money b);
    // The amount taken n times; nothing when the result would be outside the range.
    static std::optional<Money> product(Money a, qint64 n);
    // The amount multiplied by a factor kept with four decimals as amounts are (1,5 is 15000),
    // rounded half away from zero to a ten-thousandth; nothing when outside the range.
    static std::optional<Money> scaled(Money a, Money factor);
    // The sum; raises a DatabaseError ("Сумма в поле «label» слишком велика.") when it would be
    // outside the range.
    Money plus(Money other, const QString& label) const;
    // The same for the difference, n times the amount and the amount times a factor.
    Money minus(Money other, const QString& label) const;
    Money times(qint64 n, const QString& label) const;
    Money times(Money factor, const QString& label) const;
    // The sentence that refuses an amount outside the range in the field (or total) named.
    static QString tooLargeText(const QString& label);

    // Formats with grouping and exactly `decimals` decimals (rounded half away from zero),
    // in the given locale: the ",#0.00" pattern when decimals is 2.
    QString format(const QLocale& locale = programLocale(), int decimals = 2, bool grouping = true) const;
    // Plain text for editing: no grouping, the locale's decimal separator, at least two decimals
    // and as many more as are not zero.
    QString editText(const QLocale& locale = programLocale()) const;

    friend constexpr bool operator==(Money a, Money b) = default;
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    qint64 m_units = 0;
};

} // namespace arenda

Q_DECLARE_METATYPE(arenda::Money)
