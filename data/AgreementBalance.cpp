#include "data/AgreementBalance.h"

namespace arenda {

Money AgreementBalance::lateDayPrice(const RentalRules& rules, Money rate)
{
    const QString label = chargeLabel();
    return rate.times(rules.lateFactor, label).plus(rules.lateFine, label);
}

void AgreementBalance::addCounting(const RentalRules& rules, Money rate)
{
    const QString label = chargeLabel();
    countingRates = countingRates.plus(rate, label);
    countingLateDay = countingLateDay.plus(lateDayPrice(rules, rate), label);
    ++countingPositions;
}

Money AgreementBalance::charged(const RentalRules& rules, const QDateTime& now) const
{
    if (countingPositions == 0 || !handedOut.isValid())
        return settledCharge;
    const QString label = chargeLabel();
    const QDateTime back = returned.isValid() ? returned : now;
    const int days = rules.days(handedOut, back);
    int withinPlan = days;
    if (returnDue.isValid())
        withinPlan = qMin(days, rules.days(handedOut, returnDue));
    const int late = days - withinPlan;
    Money counting = countingRates.times(withinPlan, label);
    if (late > 0)
        counting = counting.plus(countingLateDay.times(late, label), label);
    return settledCharge.plus(counting, label);
}

Money AgreementBalance::owed(const RentalRules& rules, const QDateTime& now) const
{
    return charged(rules, now).minus(paid, QStringLiteral("К оплате"));
}

QString AgreementBalance::line(const RentalRules& rules, const QDateTime& now) const
{
    const Money charge = charged(rules, now);
    const Money due = charge.minus(paid, QStringLiteral("К оплате"));
    QString owedText;
    if (due.units() < 0)
        owedText = Money().format() + QStringLiteral(" (переплата ") +
                   Money::fromUnits(-due.units()).format() + QLatin1Char(')');
    else
        owedText = due.format();
    const QString dot = QStringLiteral(" · ");
    return QStringLiteral("Начислено: ") + charge.format() + dot + QStringLiteral("Оплачено: ") +
           paid.format() + dot + QStringLiteral("К оплате: ") + owedText + dot + QStringLiteral("Залог: ") +
           depositHeld.format();
}

} // namespace arenda
