// The money of the demonstration agreements: what each position was charged by the desk's rules,
// and every money movement at the counter, as a desk would have taken them.

#include "data/RentalRules.h"
#include "dataset/DateTimeText.h"
#include "dbtool/DemoData.h"

#include <algorithm>

namespace arenda {

namespace {

constexpr qint64 Rouble = 10000;
constexpr qint64 Hour = 3600;

// AgrPay.Kind, and 0 for a row of AgrChrg.
enum Kind
{
    OtherCharge,
    Rent,
    LateFee,
    Other,
    DepositTaken,
    DepositReturned,
    DepositKept,
    RentRefunded
};

const char* const FromDeposit = "из залога";
const char* const ChargeNotes[] = {"Повреждение корпуса", "Утеря оснастки", "Чистка после работы",
                                   "Замена шнура питания"};

} // namespace

QDateTime DemoData::momentOf(qint64 seconds) const
{
    return dateTimeFromStorage(dateTimeText(seconds));
}

DemoData::AgreementMoney DemoData::planMoney(const Agreement& agreement, const std::vector<size_t>& tools,
                                             qint64 deposit)
{
    const RentalRules rules;
    AgreementMoney money;
    const std::size_t count = tools.size();
    money.positions.resize(count);
    const QDateTime handedOut = momentOf(agreement.handedOut);
    const QDateTime due = momentOf(agreement.due);
    const qint64 now = 0; // the start of the reference date
    const auto add = [&money](qint64 at, int kind, qint64 amount, const QString& note = QString()) {
        if (amount > 0)
            money.movements.push_back({at, kind, amount, note});
    };

    // One of several tools sometimes comes back on its own before the others.
    const bool back = agreement.status == Agreement::Returned;
    const qint64 end = back ? agreement.returned : now;
    std::ptrdiff_t early = -1;
    qint64 earlyAt = 0;
    if (count >= 2 && end - agreement.handedOut > 4 * Hour &&
        m_money.chance(agreement.status == Agreement::Overdue ? 30 : 12)) {
        early = std::ptrdiff_t(m_money.below(count - 1));
        const qint64 span = end - agreement.handedOut;
        earlyAt = agreement.handedOut + std::max(Hour, m_money.between(span / 4, span * 3 / 4));
    }
    qint64 rent = 0;
    qint64 late = 0;
    qint64 planned = 0;
    const int plannedDays = rules.days(handedOut, due);
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 rate = m_tools[tools[i]].rate;
        planned += rate * plannedDays;
        AgreementMoney::Position& p = money.positions[i];
        if (std::ptrdiff_t(i) == early)
            p.returned = earlyAt;
        else if (back)
            p.returned = agreement.returned;
        else
            continue;
        const PositionCharge charge =
            PositionCharge::of(rules, Money::fromUnits(rate), handedOut, due, momentOf(p.returned));
        p.settled = true;
        p.days = charge.days;
        p.lateDays = charge.lateDays;
        p.rent = charge.rent.units();
        p.lateFee = charge.lateFee.units();
        rent += p.rent;
        late += p.lateFee;
    }

    // At the hand-out: the deposit, and most pay the planned rent in advance.
    add(agreement.handedOut, DepositTaken, deposit);
    qint64 rentPaid = m_money.chance(agreement.status == Agreement::Open ? 80 : 85) ? planned : 0;
    add(agreement.handedOut, Rent, rentPaid);
    // A tool back on its own early has its late days paid then.
    if (early >= 0 && !back && money.positions[std::size_t(early)].lateFee > 0)
        add(earlyAt, LateFee, money.positions[std::size_t(early)].lateFee);

    if (back) {
        const qint64 at = agreement.returned;
        qint64 other = 0;
        if (m_money.chance(3)) {
            const qint64 value = m_tools[tools[std::size_t(m_money.below(count))]].value;
            other = std::max(500 * Rouble,
                             (value * m_money.between(3, 15) / 100) / (100 * Rouble) * (100 * Rouble));
            add(at, OtherCharge, other,
                QString::fromUtf8(ChargeNotes[m_money.below(std::size(ChargeNotes))]));
        }
        // Rent paid in advance for days not used is given back.
        if (rentPaid > rent) {
            add(at, RentRefunded, rentPaid - rent);
            rentPaid = rent;
        }
        const qint64 rentDue = std::max<qint64>(0, rent - rentPaid);
        qint64 kept = 0;
        // What the deposit settles, rent first, then late fees, then other charges: each as a
        // payment "из залога" of its kind, and one movement of the deposit kept for them all.
        const auto settleFromDeposit = [&](qint64 rentPart, qint64 latePart, qint64 otherPart) {
            const QString note = QString::fromUtf8(FromDeposit);
            qint64 left = deposit - kept;
            const auto take = [&](int kind, qint64 amount) {
                const qint64 taken = std::min(left, amount);
                add(at, kind, taken, note);
                left -= taken;
                kept += taken;
                return taken;
            };
            rentPaid += take(Rent, rentPart);
            const qint64 lateTaken = take(LateFee, latePart);
            const qint64 otherTaken = take(Other, otherPart);
            return std::make_pair(lateTaken, otherTaken);
        };
        if (!m_money.chance(4)) {
            // Paid at the counter; a late fee sometimes kept from the deposit.
            add(at, Rent, rentDue);
            rentPaid += rentDue;
            qint64 lateLeft = late;
            if (deposit > 0 && late > 0 && m_money.chance(30))
                lateLeft -= settleFromDeposit(0, late, 0).first;
            add(at, LateFee, lateLeft);
            add(at, Other, other);
        } else if (deposit > 0 && m_money.chance(50)) {
            // The client could not pay: the debt is kept from the deposit, as far as it goes.
            settleFromDeposit(rentDue, late, other);
        }
        // Otherwise a debt stays, and the deposit is given back all the same.
        add(at, DepositKept, kept);
        add(at, DepositReturned, deposit - kept);
    }

    // The rent paid is in the positions: each in key order gets what its rent still lacks (the
    // settled one's, else as if it came back now), the rest goes to the last.
    qint64 left = rentPaid;
    for (std::size_t i = 0; i < count; ++i) {
        AgreementMoney::Position& p = money.positions[i];
        qint64 charge = p.rent;
        if (!p.settled)
            charge = PositionCharge::of(rules, Money::fromUnits(m_tools[tools[i]].rate), handedOut, due,
                                        momentOf(now))
                         .rent.units();
        p.paid = i + 1 == count ? left : std::min(left, charge);
        left -= p.paid;
    }
    return money;
}

} // namespace arenda
