#include "data/RentalRules.h"

#include "dataset/DatabaseError.h"

#include <limits>

namespace arenda {

namespace {

constexpr qint64 SecondsPerDay = 24 * 60 * 60;

} // namespace

int RentalRules::days(const QDateTime& from, const QDateTime& to) const
{
    const qint64 seconds = from.secsTo(to);
    qint64 whole = seconds > 0 ? seconds / SecondsPerDay : 0;
    const qint64 rest = seconds > 0 ? seconds % SecondsPerDay : 0;
    if (rest > qint64(graceMinutes) * 60)
        ++whole;
    return int(qMin<qint64>(qMax<qint64>(whole, minimumDays), std::numeric_limits<int>::max()));
}

QString RentalRules::fault() const
{
    if (graceMinutes < 0 || graceMinutes > MaxGraceMinutes)
        return QStringLiteral("Льготное время должно быть от 0 до %1 минут.").arg(MaxGraceMinutes);
    if (minimumDays < 0 || minimumDays > MaxMinimumDays)
        return QStringLiteral("Минимальный срок аренды должен быть от 0 до %1 суток.").arg(MaxMinimumDays);
    if (lateFactor.units() < 0 || lateFactor.units() > MaxLateFactorUnits)
        return QStringLiteral("Коэффициент тарифа за день просрочки должен быть от 0 до %1.")
            .arg(MaxLateFactorUnits / Money::Scale);
    if (lateFine.units() < 0)
        return QStringLiteral("Штраф за день просрочки не может быть меньше нуля.");
    return QString();
}

QString chargeLabel()
{
    return QStringLiteral("Начислено");
}

PositionCharge PositionCharge::of(const RentalRules& rules, Money rate, const QDateTime& handedOut,
                                  const QDateTime& returnDue, const QDateTime& returned)
{
    PositionCharge charge;
    if (!handedOut.isValid() || !returned.isValid())
        return charge;
    charge.days = rules.days(handedOut, returned);
    int withinPlan = charge.days;
    if (returnDue.isValid()) {
        charge.plannedDays = rules.days(handedOut, returnDue);
        withinPlan = qMin(charge.days, charge.plannedDays);
        charge.lateDays = charge.days - withinPlan;
    }
    const QString label = chargeLabel();
    charge.rent = rate.times(withinPlan, label);
    if (charge.lateDays > 0) {
        const Money lateDay = rate.times(rules.lateFactor, label).plus(rules.lateFine, label);
        charge.lateFee = lateDay.times(charge.lateDays, label);
    }
    return charge;
}

Money PositionCharge::total() const
{
    return rent.plus(lateFee, chargeLabel());
}

} // namespace arenda
