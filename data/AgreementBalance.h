#pragma once

#include "data/RentalRules.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>

namespace arenda {

// What an agreement has cost, what was paid and what is owed, in a form that is cheap to keep for
// every agreement of the desk and to count again as time passes.
//
// Positions fall into two groups. A settled position (returned through the return, or with its
// agreement) keeps the figures it was charged; they are summed into settledCharge. The positions
// still counting share the agreement's hand-out, planned return and return moment (the agreement's
// actual return, or now while it is out), so their charge is the days within the plan times the
// sum of their rates plus the late days times the sum of their late-day prices.
struct AgreementBalance
{
    QDateTime handedOut; // invalid: nothing was handed out, nothing is charged
    QDateTime returnDue; // invalid: no planned return
    QDateTime returned;  // the agreement's actual return; invalid while it is out

    Money settledCharge;   // settled positions' rent and late fees, and the other charges
    Money countingRates;   // the daily rates of the positions still counting
    Money countingLateDay; // their late-day prices: Σ (rate × late factor, rounded, + fine)
    int countingPositions = 0;

    Money paid;        // the positions' "Оплачено" and the late fees and other charges paid
    Money depositHeld; // the deposit taken less what was returned or kept

    // The late-day price of one position by the rules.
    static Money lateDayPrice(const RentalRules& rules, Money rate);
    // Adds a position still counting at this rate.
    void addCounting(const RentalRules& rules, Money rate);

    // What was charged, as if the agreement came back at `now` when it is still out. Raises a
    // DatabaseError when a sum would be outside money's range.
    Money charged(const RentalRules& rules, const QDateTime& now) const;
    // charged - paid: negative when paid in advance.
    Money owed(const RentalRules& rules, const QDateTime& now) const;

    // "Начислено: … · Оплачено: … · К оплате: … · Залог: …", money to the kopeck; an advance
    // reads "К оплате: 0,00 (переплата …)".
    QString line(const RentalRules& rules, const QDateTime& now) const;
};

} // namespace arenda
