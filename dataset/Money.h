#pragma once

#include "dataset/ProgramLocale.h"

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <optional>

namespace arenda {

// An exact money amount: a 64-bit count of ten-thousandths, as the database stores it.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    static constexpr Money fromWhole(qint64 roubles) { return fromUnits(roubles * Scale); }

    constexpr qint64 units() const { return m_units; }

    // Reads "1234", "1234.5", "1 234,56", "-0,0001" and the like: digits, one decimal separator
    // ("." or "," or the locale's), optional sign, group separators and blanks between digits.
    // More than four decimals or anything else gives no value.
    static std::optional<Money> parse(const QString& text, const QLocale& locale = programLocale());

    // Formats with grouping and exactly `decimals` decimals (rounded half away from zero),
    // in the given locale: the ",#0.00" pattern when decimals is 2.
    QString format(const QLocale& locale = programLocale(), int decimals = 2, bool grouping = true) const;
    // Plain text for editing: no grouping, the locale's decimal separator, at least two decimals
    // and as many more as are not zero.
    QString editText(const QLocale& locale = programLocale()) const;

    friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.m_units - b.m_units); }
    Money& operator+=(Money other)
    {
        m_units += other.m_units;
        return *this;
    }
    friend constexpr bool operator==(Money a, Money b) = default;
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    qint64 m_units = 0;
};

} // namespace arenda

Q_DECLARE_METATYPE(arenda::Money)
