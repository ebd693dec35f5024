#include "data/Payments.h"

#include "data/ColumnValues.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/FieldKind.h"
#include "dataset/SqlConnection.h"

#include <algorithm>

namespace arenda {

namespace {

const QString InsertPaymentSql = QStringLiteral("INSERT INTO AgrPay (Agr, Dt, Kind, Amt, Note, Desk) "
                                                "VALUES (:Agr, :Dt, :Kind, :Amt, :Note, :Desk)");

// The agreement's positions with what their rent is counted from, in key order (index
// ixArgObjAgr).
const QString PositionsSql = QStringLiteral(
    "SELECT ArgObj.ArgObjID, ArgObj.RntPrc, ArgObj.Pay, ArgObj.Chrg, ArgObj.RtnDt, RntAgr.IssDt, "
    "RntAgr.RtnDt, RntAgr.FactRtnDt FROM ArgObj, RntAgr WHERE ArgObj.Agr = RntAgr.RntAgrID "
    "AND RntAgr.RntAgrID = :agreement ORDER BY ArgObj.ArgObjID");

const QString SetPaySql = QStringLiteral("UPDATE ArgObj SET Pay = :Pay WHERE ArgObjID = :ArgObjID");

const QString DepositSql = QStringLiteral("SELECT Dpst FROM RntAgr WHERE RntAgrID = :agreement");
const QString DepositMovementsSql =
    QStringLiteral("SELECT Amt FROM AgrPay WHERE Agr = :agreement AND Kind IN (5, 6)");

QString paidLabel()
{
    return QStringLiteral("Оплачено");
}

} // namespace

QString paymentKindText(int kind)
{
    switch (PaymentKind(kind)) {
    case PaymentKind::Rent:
        return QStringLiteral("Аренда");
    case PaymentKind::LateFee:
        return QStringLiteral("Просрочка");
    case PaymentKind::Other:
        return QStringLiteral("Ущерб и прочее");
    case PaymentKind::DepositTaken:
        return QStringLiteral("Залог принят");
    case PaymentKind::DepositReturned:
        return QStringLiteral("Залог возвращён");
    case PaymentKind::DepositKept:
        return QStringLiteral("Залог удержан");
    case PaymentKind::RentRefunded:
        return QStringLiteral("Возврат оплаты");
    }
    return QString();
}

std::vector<PaymentKind> paymentKindsByHand()
{
    return {PaymentKind::Rent,         PaymentKind::LateFee,         PaymentKind::Other,
            PaymentKind::RentRefunded, PaymentKind::DepositReturned, PaymentKind::DepositKept};
}

QString fromDepositNote()
{
    return QStringLiteral("из залога");
}

QString paymentAmountFault(Money amount)
{
    if (amount.units() <= 0)
        return QStringLiteral("Сумма платежа должна быть больше нуля.");
    if (amount.units() > MaxPaymentUnits)
        return QStringLiteral("Сумма платежа не может быть больше %1 руб.")
            .arg(Money::fromUnits(MaxPaymentUnits).format());
    return QString();
}

Money parsePaymentAmount(const QString& text)
{
    bool tooLarge = false;
    const std::optional<Money> amount = Money::parse(text.trimmed(), programLocale(), &tooLarge);
    if (tooLarge)
        throw DatabaseError(Money::tooLargeText(QStringLiteral("Сумма")));
    if (!amount)
        throw DatabaseError(QStringLiteral("Сумма платежа — не число: «%1».").arg(text.trimmed()));
    if (const QString fault = paymentAmountFault(*amount); !fault.isEmpty())
        throw DatabaseError(fault);
    return *amount;
}

void insertPaymentRow(SqlConnection& connection, const Payment& payment)
{
    const std::unique_ptr<SqlStatement> insert = connection.prepare(InsertPaymentSql);
    insert->bind(QStringLiteral("Agr"), payment.agreement);
    insert->bind(QStringLiteral("Dt"), dateTimeToStorage(payment.moment));
    insert->bind(QStringLiteral("Kind"), qint64(payment.kind));
    insert->bind(QStringLiteral("Amt"), payment.amount.units());
    insert->bind(QStringLiteral("Note"), payment.note.isEmpty() ? QVariant() : QVariant(payment.note));
    insert->bind(QStringLiteral("Desk"),
                 payment.desk.isEmpty() ? QVariant() : QVariant(payment.desk.left(255)));
    insert->exec();
}

Money depositHeld(SqlConnection& connection, qint64 agreement)
{
    const QString label = QStringLiteral("Залог");
    Money held;
    {
        const std::unique_ptr<SqlStatement> deposit = connection.prepare(DepositSql);
        deposit->bind(QStringLiteral("agreement"), agreement);
        if (!deposit->next())
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
        held = moneyOf(*deposit, 0);
    }
    const std::unique_ptr<SqlStatement> movements = connection.prepare(DepositMovementsSql);
    movements->bind(QStringLiteral("agreement"), agreement);
    while (movements->next())
        held = held.minus(moneyOf(*movements, 0), label);
    return held;
}

void addPayment(SqlConnection& connection, const RentalRules& rules, const Payment& payment)
{
    if (const QString fault = paymentAmountFault(payment.amount); !fault.isEmpty())
        throw DatabaseError(fault);
    const auto byHand = paymentKindsByHand();
    if (std::find(byHand.begin(), byHand.end(), payment.kind) == byHand.end())
        throw DatabaseError(QStringLiteral("Залог принимается полем «Залог» договора."));
    if (textLength(payment.note) > MaxTextLength)
        throw DatabaseError(QStringLiteral("Примечание к платежу длиннее 255 знаков."));
    WriteTransaction transaction(connection);
    // Also finds an agreement that another desk deleted meanwhile.
    const Money held = depositHeld(connection, payment.agreement);
    if ((payment.kind == PaymentKind::DepositReturned || payment.kind == PaymentKind::DepositKept) &&
        payment.amount > held)
        throw DatabaseError(
            QStringLiteral("Залога на руках только %1 руб.").arg(std::max(held, Money()).format()));
    insertPaymentRow(connection, payment);
    if (payment.kind == PaymentKind::Rent)
        spreadRent(connection, rules, payment.agreement, payment.amount, payment.moment);
    else if (payment.kind == PaymentKind::RentRefunded)
        takeBackRent(connection, rules, payment.agreement, payment.amount, payment.moment);
    transaction.commit();
}

namespace {

// A position's rent paid and what its rent is, for spreading rent paid over the positions and
// taking rent given back out of them.
struct RentOfPosition
{
    qint64 key = 0;
    Money paid;
    Money rent;
    bool settled = false;
};

std::vector<RentOfPosition> rentOfPositions(SqlConnection& connection, const RentalRules& rules,
                                            qint64 agreement, const QDateTime& now)
{
    std::vector<RentOfPosition> positions;
    const std::unique_ptr<SqlStatement> query = connection.prepare(PositionsSql);
    query->bind(QStringLiteral("agreement"), agreement);
    while (query->next()) {
        RentOfPosition p;
        p.key = query->int64(0);
        p.paid = moneyOf(*query, 2);
        p.settled = !query->isNull(3);
        if (p.settled) {
            p.rent = moneyOf(*query, 3);
        } else {
            QDateTime back = dateTimeOf(*query, 4);
            if (!back.isValid())
                back = dateTimeOf(*query, 7);
            if (!back.isValid())
                back = now;
            p.rent = PositionCharge::of(rules, moneyOf(*query, 1), dateTimeOf(*query, 5),
                                        dateTimeOf(*query, 6), back)
                         .rent;
        }
        positions.push_back(p);
    }
    return positions;
}

void setPaid(SqlConnection& connection, qint64 position, Money paid)
{
    const std::unique_ptr<SqlStatement> update = connection.prepare(SetPaySql);
    update->bind(QStringLiteral("Pay"), paid.units());
    update->bind(QStringLiteral("ArgObjID"), position);
    update->exec();
}

} // namespace

void takeBackRent(SqlConnection& connection, const RentalRules& rules, qint64 agreement, Money amount,
                  const QDateTime& now)
{
    std::vector<RentOfPosition> positions = rentOfPositions(connection, rules, agreement, now);
    Money paid;
    for (const RentOfPosition& p : positions)
        paid = paid.plus(p.paid, paidLabel());
    if (amount > paid)
        throw DatabaseError(QStringLiteral("Вернуть можно не больше оплаченной аренды: %1 руб.")
                                .arg(std::max(paid, Money()).format()));
    std::vector<Money> taken(positions.size());
    Money left = amount;
    // What was paid beyond the rent first, then the rest, from the last position on.
    for (const bool beyondRentOnly : {true, false}) {
        for (std::size_t i = positions.size(); i-- > 0 && left > Money();) {
            const Money has = positions[i].paid.minus(taken[i], paidLabel());
            const Money spare = beyondRentOnly ? has.minus(positions[i].rent, paidLabel()) : has;
            const Money take = std::min(left, std::max(spare, Money()));
            taken[i] = taken[i].plus(take, paidLabel());
            left = left.minus(take, paidLabel());
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (taken[i] != Money())
            setPaid(connection, positions[i].key, positions[i].paid.minus(taken[i], paidLabel()));
}

void spreadRent(SqlConnection& connection, const RentalRules& rules, qint64 agreement, Money amount,
                const QDateTime& now, bool settledFirst)
{
    struct Position
    {
        qint64 key = 0;
        Money paid;
        Money lacks;
        bool settled = false;
    };
    std::vector<Position> positions;
    for (const RentOfPosition& r : rentOfPositions(connection, rules, agreement, now))
        positions.push_back(
            {r.key, r.paid, r.rent > r.paid ? r.rent.minus(r.paid, paidLabel()) : Money(), r.settled});
    if (positions.empty())
        throw DatabaseError(QStringLiteral("В договоре нет позиций: платить за аренду не за что."));
    if (settledFirst)
        std::stable_partition(positions.begin(), positions.end(),
                              [](const Position& p) { return p.settled; });
    std::vector<Money> given(positions.size());
    Money left = amount;
    for (std::size_t i = 0; i < positions.size() && left > Money(); ++i) {
        const Money give = std::min(left, positions[i].lacks);
        given[i] = give;
        left = left.minus(give, paidLabel());
    }
    if (left > Money())
        given.back() = given.back().plus(left, paidLabel());
    const std::unique_ptr<SqlStatement> update = connection.prepare(SetPaySql);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (given[i] == Money())
            continue;
        update->reset();
        update->bind(QStringLiteral("Pay"), positions[i].paid.plus(given[i], paidLabel()).units());
        update->bind(QStringLiteral("ArgObjID"), positions[i].key);
        update->exec();
    }
}

} // namespace arenda
