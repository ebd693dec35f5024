#pragma once

#include "data/RentalRules.h"
#include "dataset/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// A return at the counter: the open positions of one agreement with their figures at a return
// moment, the totals, the payment taken now and what it pays, a damage or other charge, what is
// kept from the deposit and what is given back, and the write of it all in one transaction.
//
// What the return settles is the agreement as far as it has come back: the positions settled
// before, the positions returned now and the other charges. Positions left out stay open and
// are not part of its debt.
class AgreementReturn
{
public:
    // A position not settled yet, as read.
    struct Position
    {
        qint64 key = 0;
        QString type, brand, model, serialNumber; // the tool, as the agreement prints it
        Money rate;                               // its daily rate
        Money paid;                               // its "Оплачено"
        bool returning = true;                    // ticked: comes back now
        PositionCharge charge;                    // at the return moment
        // What the position owes at the return moment: its charge less what was paid.
        Money owed() const;
    };

    struct Totals
    {
        Money charged;     // Начислено: settled and returning positions, other charges (new one too)
        Money paid;        // Оплачено: their "Оплачено" and the late fees and charges paid
        Money owed;        // К оплате: what of it is not paid, at least zero
        Money rentOwed;    // of which rent
        Money lateOwed;    // late fees
        Money otherOwed;   // other charges
        Money taken;       // of the payment: what is taken against the debt
        Money takenRent;   //   of it rent
        Money takenLate;   //   late fees
        Money takenOther;  //   other charges
        Money change;      // Сдача: the payment beyond the debt, given back at once
        Money depositHeld; // the deposit held before the return
        Money kept;        // kept from the deposit against what the payment left
        Money keptRent, keptLate, keptOther;
        Money depositBack; // the deposit given back: the rest of it once the last position is back
        Money left;        // still owed after the return
        Money overpaid;    // paid beyond what was charged, once the last position is back
        Money refund;      // of it, the rent given back (when the return gives it back)
        bool last = false; // no open position is left after the return
        int returning = 0; // positions returned now
    };

    // Reads the agreement and its open positions; every open position is ticked, and each is
    // counted at `moment`. Raises a DatabaseError (no such agreement; one without a hand-out,
    // or without open positions: nothing to return).
    void read(SqlConnection& connection, const RentalRules& rules, qint64 agreement, const QDateTime& moment);

    qint64 agreement() const { return m_agreement; }
    const QString& number() const { return m_number; }
    const QDateTime& date() const { return m_date; }
    const QString& client() const { return m_client; }
    const QDateTime& handedOut() const { return m_handedOut; }
    const QDateTime& returnDue() const { return m_returnDue; }
    const RentalRules& rules() const { return m_rules; }

    const std::vector<Position>& positions() const { return m_positions; }
    void setReturning(std::size_t position, bool returning);

    // The return moment; the charges are counted anew.
    QDateTime moment() const { return m_moment; }
    void setMoment(const QDateTime& moment);

    // A damage or other charge (zero: none) with its note.
    void setOtherCharge(Money amount, const QString& note);
    Money otherCharge() const { return m_otherCharge; }
    const QString& otherNote() const { return m_otherNote; }
    // The money the client hands over now.
    void setPayment(Money amount) { m_payment = amount; }
    Money payment() const { return m_payment; }
    // "Удержать из залога": the debt the payment leaves is paid from the deposit held.
    void setKeepFromDeposit(bool keep) { m_keep = keep; }
    bool keepFromDeposit() const { return m_keep; }
    // "Вернуть переплату": rent paid beyond what was charged is given back when the last
    // position comes back (the default); otherwise it stays with the agreement as an advance.
    void setRefundOverpayment(bool refund) { m_refund = refund; }
    bool refundOverpayment() const { return m_refund; }

    // The figures of the return as it stands. Raises a DatabaseError naming the total that
    // would be beyond money's range.
    Totals totals() const;
    // Why the return cannot be written (no position ticked, a return before the hand-out, an
    // amount refused); empty when it can.
    QString fault() const;

    // Writes the return in one transaction: each returning position's return moment and
    // figures, the other charge, the payment and the deposit's rows, and the agreement's
    // "Возвращен" when no open position is left. Nothing is written when anything is refused:
    // the agreement, its positions, charges or payments no longer as read (another desk returned
    // a position meanwhile) raise DatabaseError::Reason::Changed. `desk` names the desk in the
    // rows it writes.
    void write(SqlConnection& connection, const QString& desk) const;

private:
    // What the return's figures are counted from, and a print of it all for the check that
    // nothing changed meanwhile.
    struct State
    {
        QString number, client;
        QDateTime handedOut, returnDue, returned, date;
        Money deposit;
        Money settledRent, settledLate, settledPaid; // positions settled before
        Money otherCharges, paidLate, paidOther, depositOut;
        std::vector<Position> open;
        QByteArray print;
    };
    static State readState(SqlConnection& connection, const RentalRules& rules, qint64 agreement,
                           const QDateTime& moment);
    void count();

    qint64 m_agreement = 0;
    QString m_number, m_client;
    QDateTime m_handedOut, m_returnDue, m_moment, m_date;
    RentalRules m_rules;
    State m_state;
    std::vector<Position> m_positions;
    Money m_otherCharge;
    QString m_otherNote;
    Money m_payment;
    bool m_keep = false;
    bool m_refund = true;
};

} // namespace arenda
