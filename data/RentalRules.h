#pragma once

#include "dataset/Money.h"

#include <QDateTime>
#include <QString>

namespace arenda {

// The desk's rules for money: how rental days are counted and what a late day costs. Kept in
// the database (one row of CalcRule) so that every desk on a server counts alike.
//
// A day is 24 hours from the hand-out. A started day counts as a whole day once it has run longer
// than the grace time; a rental counts at least the minimum number of days. A late day (a day
// beyond the planned return) costs the position's daily rate times the late factor, plus the
// fixed fine.
struct RentalRules
{
    static constexpr int DefaultGraceMinutes = 60;
    static constexpr int DefaultMinimumDays = 1;
    static constexpr qint64 DefaultLateFactorUnits = Money::Scale; // 1,00
    // What the dialog accepts: a grace of up to a day, a minimum of up to a year, a late factor
    // of up to 100.
    static constexpr int MaxGraceMinutes = 24 * 60;
    static constexpr int MaxMinimumDays = 366;
    static constexpr qint64 MaxLateFactorUnits = 100 * Money::Scale;

    int graceMinutes = DefaultGraceMinutes;
    int minimumDays = DefaultMinimumDays;
    Money lateFactor = Money::fromUnits(DefaultLateFactorUnits);
    Money lateFine;

    // The days charged for a rental from `from` to `to`; the minimum when `to` is not after
    // `from`. Both must be valid.
    int days(const QDateTime& from, const QDateTime& to) const;

    // Why the rules cannot be kept ("Льготное время …"), naming the dialog's field; empty when
    // they can.
    QString fault() const;

    friend bool operator==(const RentalRules&, const RentalRules&) = default;
};

// What one position costs by the rules: rented from `handedOut` at `rate` a day, due back at
// `returnDue` (invalid: no planned return), back (or counted as if back) at `returned`.
struct PositionCharge
{
    int days = 0;        // the days of the rental as counted
    int plannedDays = 0; // the days of the plan; 0 without a planned return
    int lateDays = 0;    // the days beyond the plan
    Money rent;          // the days within the plan times the rate
    Money lateFee;       // the late days times (the rate times the late factor, plus the fine)

    // Raises a DatabaseError naming the total when a sum would be outside money's range.
    static PositionCharge of(const RentalRules& rules, Money rate, const QDateTime& handedOut,
                             const QDateTime& returnDue, const QDateTime& returned);
    // rent + lateFee, checked.
    Money total() const;
};

// The label under which a charge too large for money is refused.
QString chargeLabel();

} // namespace arenda
