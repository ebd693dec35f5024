#pragma once

#include "data/RentalRules.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// The money movements at the counter (AgrPay): each is one row with its moment, a positive
// amount, its kind, the agreement, a note and the desk that took it.
enum class PaymentKind
{
    Rent = 1,            // rent paid; also in the positions' "Оплачено"
    LateFee = 2,         // late fee paid
    Other = 3,           // damage or another charge paid
    DepositTaken = 4,    // a record of the deposit taken (the deposit itself is RntAgr.Dpst)
    DepositReturned = 5, // lowers the deposit held
    DepositKept = 6,     // lowers the deposit held; what it paid is in rows of kinds 1-3
    RentRefunded = 7, // rent paid beyond what was charged, given back; also taken out of "Оплачено"
};

// "Аренда", "Просрочка", "Ущерб и прочее", "Залог принят", "Залог возвращён", "Залог удержан",
// "Возврат оплаты"; empty for a kind the program does not know.
QString paymentKindText(int kind);
// The kinds a clerk adds by hand in the payment dialog, in its order (a deposit taken is
// written by saving the agreement's deposit).
std::vector<PaymentKind> paymentKindsByHand();

// The largest amount one payment or charge may have: a hundred million roubles. More than that
// at a rental counter is a typing mistake.
inline constexpr qint64 MaxPaymentUnits = qint64(100000000) * Money::Scale;

// The note of the rows that the deposit paid.
QString fromDepositNote();

// Why the amount cannot be a payment or a charge ("Сумма платежа должна быть больше нуля.");
// empty when it can.
QString paymentAmountFault(Money amount);
// Reads the amount a clerk typed; raises a DatabaseError with the Russian reason for an amount
// that is no number, not above zero, beyond money's range or more than MaxPaymentUnits.
Money parsePaymentAmount(const QString& text);

// A payment at the counter for one agreement.
struct Payment
{
    qint64 agreement = 0;
    PaymentKind kind = PaymentKind::Rent;
    Money amount;
    QString note;
    QString desk;
    QDateTime moment; // when it was taken
};

// Writes the payment in the caller's write transaction or one of its own: its row, and for
// rent the spread over the positions' "Оплачено" (spreadRent at the payment's moment), for rent
// given back what is taken out of it (takeBackRent). Refuses (DatabaseError) an amount that
// paymentAmountFault refuses, a kind not taken by hand (a deposit taken), a deposit returned or
// kept beyond the deposit held, rent given back beyond the rent paid, an agreement that is not
// there, and a note longer than 255 characters.
void addPayment(SqlConnection& connection, const RentalRules& rules, const Payment& payment);

// Writes one AgrPay row as it is, in the caller's transaction.
void insertPaymentRow(SqlConnection& connection, const Payment& payment);

// Spreads rent paid over the agreement's positions' "Оплачено" (Pay), in the caller's write
// transaction: each position in key order (with settledFirst, the settled positions before the
// others: a return pays what came back first) receives what its rent still lacks (a settled
// position's frozen charge, else its rent as if it came back at `now`), and what is left goes to
// the last position.
void spreadRent(SqlConnection& connection, const RentalRules& rules, qint64 agreement, Money amount,
                const QDateTime& now, bool settledFirst = false);

// Takes rent given back out of the agreement's positions' "Оплачено", in the caller's write
// transaction: first what a position was paid beyond its rent (a settled position's frozen
// charge, else its rent as if it came back at `now`), from the last position to the first, then
// what is left of their "Оплачено" the same way. Refuses an amount beyond the rent paid.
void takeBackRent(SqlConnection& connection, const RentalRules& rules, qint64 agreement, Money amount,
                  const QDateTime& now);

// The deposit held for the agreement: its deposit less what was returned or kept.
Money depositHeld(SqlConnection& connection, qint64 agreement);

} // namespace arenda
