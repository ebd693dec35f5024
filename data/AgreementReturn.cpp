#include "data/AgreementReturn.h"

#include "data/ColumnValues.h"
#include "data/Payments.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/FieldKind.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <algorithm>

namespace arenda {

namespace {

const QString HeaderSql = QStringLiteral(
    "SELECT RntAgr.N, Clnt.Nm, RntAgr.IssDt, RntAgr.RtnDt, RntAgr.FactRtnDt, RntAgr.Dpst, RntAgr.Dt "
    "FROM RntAgr LEFT JOIN Clnt ON Clnt.ClntID = RntAgr.Clnt WHERE RntAgr.RntAgrID = :agreement");
// The positions in key order (index ixArgObjAgr) with their tools.
const QString PositionsSql = QStringLiteral(
    "SELECT ArgObj.ArgObjID, ArgObj.RntPrc, ArgObj.Pay, ArgObj.Chrg, ArgObj.LateFee, ArgObj.RtnDt, Tp.TpNm, "
    "Brnd.BrndNm, RntObj.Mdl, RntObj.SN FROM ArgObj LEFT JOIN RntObj ON RntObj.RntObjID = ArgObj.Obj "
    "LEFT JOIN Tp ON Tp.TpID = RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd "
    "WHERE ArgObj.Agr = :agreement ORDER BY ArgObj.ArgObjID");
const QString ChargesSql =
    QStringLiteral("SELECT AgrChrgID, Amt FROM AgrChrg WHERE Agr = :agreement ORDER BY AgrChrgID");
const QString PaymentsSql =
    QStringLiteral("SELECT AgrPayID, Kind, Amt FROM AgrPay WHERE Agr = :agreement ORDER BY AgrPayID");

const QString SettleSql =
    QStringLiteral("UPDATE ArgObj SET RtnDt = :RtnDt, Days = :Days, LateDays = :LateDays, Chrg = :Chrg, "
                   "LateFee = :LateFee WHERE ArgObjID = :ArgObjID AND Agr = :Agr AND Chrg IS NULL");
const QString InsertChargeSql =
    QStringLiteral("INSERT INTO AgrChrg (Agr, Dt, Amt, Note, Desk) VALUES (:Agr, :Dt, :Amt, :Note, :Desk)");
const QString ReturnedSql = QStringLiteral(
    "UPDATE RntAgr SET FactRtnDt = :FactRtnDt WHERE RntAgrID = :RntAgrID AND FactRtnDt IS NULL");

// Appends every column of the row to the print of what was read.
void printRow(QByteArray& print, const SqlStatement& s)
{
    for (int c = 0; c < s.columnCount(); ++c) {
        print += s.isNull(c) ? QByteArray("\x01") : s.text(c).toUtf8();
        print += '\x02';
    }
    print += '\x03';
}

Money positive(Money m)
{
    return std::max(m, Money());
}

QString momentText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

Money AgreementReturn::Position::owed() const
{
    return charge.total().minus(paid, QStringLiteral("К оплате"));
}

AgreementReturn::State AgreementReturn::readState(SqlConnection& connection, const RentalRules& rules,
                                                  qint64 agreement, const QDateTime& moment)
{
    State state;
    const QString charged = chargeLabel();
    const QString paid = QStringLiteral("Оплачено");
    auto run = [&](const QString& sql) {
        std::unique_ptr<SqlStatement> s = connection.prepare(sql);
        s->bind(QStringLiteral("agreement"), agreement);
        return s;
    };
    {
        const auto s = run(HeaderSql);
        if (!s->next())
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
        printRow(state.print, *s);
        state.number = textOf(*s, 0);
        state.client = textOf(*s, 1);
        state.handedOut = dateTimeOf(*s, 2);
        state.returnDue = dateTimeOf(*s, 3);
        state.returned = dateTimeOf(*s, 4);
        state.deposit = moneyOf(*s, 5);
        state.date = dateTimeOf(*s, 6);
    }
    {
        const auto s = run(PositionsSql);
        while (s->next()) {
            printRow(state.print, *s);
            if (!s->isNull(3)) {
                state.settledRent = state.settledRent.plus(moneyOf(*s, 3), charged);
                state.settledLate = state.settledLate.plus(moneyOf(*s, 4), charged);
                state.settledPaid = state.settledPaid.plus(moneyOf(*s, 2), paid);
                continue;
            }
            Position p;
            p.key = s->int64(0);
            p.rate = moneyOf(*s, 1);
            p.paid = moneyOf(*s, 2);
            // The tool as printed: type, brand, model, serial number.
            QString* tool[] = {&p.type, &p.brand, &p.model, &p.serialNumber};
            for (int part = 0; part < 4; ++part)
                *tool[part] = textOf(*s, 6 + part);
            p.charge = PositionCharge::of(rules, p.rate, state.handedOut, state.returnDue, moment);
            state.open.push_back(p);
        }
    }
    {
        const auto s = run(ChargesSql);
        while (s->next()) {
            printRow(state.print, *s);
            state.otherCharges = state.otherCharges.plus(moneyOf(*s, 1), charged);
        }
    }
    {
        const auto s = run(PaymentsSql);
        while (s->next()) {
            printRow(state.print, *s);
            const Money amount = moneyOf(*s, 2);
            switch (PaymentKind(s->int64(1))) {
            case PaymentKind::LateFee:
                state.paidLate = state.paidLate.plus(amount, paid);
                break;
            case PaymentKind::Other:
                state.paidOther = state.paidOther.plus(amount, paid);
                break;
            case PaymentKind::DepositReturned:
            case PaymentKind::DepositKept:
                state.depositOut = state.depositOut.plus(amount, QStringLiteral("Залог"));
                break;
            case PaymentKind::Rent:
            case PaymentKind::RentRefunded: // both in the positions' "Оплачено"
            case PaymentKind::DepositTaken:
                break;
            }
        }
    }
    return state;
}

void AgreementReturn::read(SqlConnection& connection, const RentalRules& rules, qint64 agreement,
                           const QDateTime& moment)
{
    State state = readState(connection, rules, agreement, moment);
    const QString number =
        state.number.trimmed().isEmpty() ? QStringLiteral("без номера") : QStringLiteral("№ ") + state.number;
    if (state.returned.isValid())
        throw DatabaseError(
            QStringLiteral("Договор %1 уже возвращён %2.").arg(number, momentText(state.returned)));
    if (!state.handedOut.isValid())
        throw DatabaseError(
            QStringLiteral("По договору %1 инструмент не выдан: возвращать нечего.").arg(number));
    if (state.open.empty())
        throw DatabaseError(QStringLiteral("Весь инструмент по договору %1 уже возвращён.").arg(number));
    m_rules = rules;
    m_agreement = agreement;
    m_number = state.number;
    m_date = state.date;
    m_client = state.client;
    m_handedOut = state.handedOut;
    m_returnDue = state.returnDue;
    m_moment = moment;
    m_positions = state.open;
    m_state = std::move(state);
    m_otherCharge = Money();
    m_otherNote.clear();
    m_payment = Money();
    m_keep = false;
    m_refund = true;
}

void AgreementReturn::setReturning(std::size_t position, bool returning)
{
    if (position < m_positions.size())
        m_positions[position].returning = returning;
}

void AgreementReturn::setMoment(const QDateTime& moment)
{
    m_moment = moment;
    count();
}

void AgreementReturn::count()
{
    for (Position& p : m_positions)
        p.charge = m_moment.isValid()
                       ? PositionCharge::of(m_rules, p.rate, m_handedOut, m_returnDue, m_moment)
                       : PositionCharge();
}

void AgreementReturn::setOtherCharge(Money amount, const QString& note)
{
    m_otherCharge = amount;
    m_otherNote = note;
}

AgreementReturn::Totals AgreementReturn::totals() const
{
    const QString charged = chargeLabel();
    const QString paid = QStringLiteral("Оплачено");
    const QString owed = QStringLiteral("К оплате");
    Totals t;
    Money rent = m_state.settledRent;
    Money late = m_state.settledLate;
    Money rentPaid = m_state.settledPaid;
    int open = 0;
    for (const Position& p : m_positions) {
        if (!p.returning) {
            ++open;
            continue;
        }
        ++t.returning;
        rent = rent.plus(p.charge.rent, charged);
        late = late.plus(p.charge.lateFee, charged);
        rentPaid = rentPaid.plus(p.paid, paid);
    }
    const Money other = m_state.otherCharges.plus(positive(m_otherCharge), charged);
    t.charged = rent.plus(late, charged).plus(other, charged);
    t.paid = rentPaid.plus(m_state.paidLate, paid).plus(m_state.paidOther, paid);
    t.owed = positive(t.charged.minus(t.paid, owed));
    t.rentOwed = positive(rent.minus(rentPaid, owed));
    t.lateOwed = positive(late.minus(m_state.paidLate, owed));
    t.otherOwed = positive(other.minus(m_state.paidOther, owed));
    // The payment: rent first, then late fees, then the other charges; beyond the debt it is
    // given back as change.
    t.taken = std::min(positive(m_payment), t.owed);
    t.change = positive(m_payment).minus(t.taken, QStringLiteral("Сдача"));
    t.takenRent = std::min(t.taken, t.rentOwed);
    t.takenLate = std::min(t.taken.minus(t.takenRent, owed), t.lateOwed);
    t.takenOther = t.taken.minus(t.takenRent, owed).minus(t.takenLate, owed);
    const Money afterPayment = t.owed.minus(t.taken, owed);
    t.depositHeld = m_state.deposit.minus(m_state.depositOut, QStringLiteral("Залог"));
    if (m_keep) {
        t.kept = std::min(afterPayment, positive(t.depositHeld));
        t.keptRent = std::min(t.kept, t.rentOwed.minus(t.takenRent, owed));
        t.keptLate = std::min(t.kept.minus(t.keptRent, owed), t.lateOwed.minus(t.takenLate, owed));
        t.keptOther = t.kept.minus(t.keptRent, owed).minus(t.keptLate, owed);
    }
    t.last = open == 0;
    if (t.last)
        t.depositBack = positive(t.depositHeld.minus(t.kept, QStringLiteral("Залог")));
    t.left = afterPayment.minus(t.kept, owed);
    if (t.last) {
        // Paid beyond what was charged (rent paid in advance for days not used): given back, of
        // the rent paid, unless the clerk keeps it as an advance.
        t.overpaid = positive(t.paid.minus(t.charged, paid));
        if (m_refund)
            t.refund = std::min(t.overpaid, positive(rentPaid));
    }
    return t;
}

QString AgreementReturn::fault() const
{
    if (!m_moment.isValid())
        return QStringLiteral("Укажите время возврата.");
    if (m_moment < m_handedOut)
        return QStringLiteral("Время возврата не может быть раньше выдачи (%1).")
            .arg(momentText(m_handedOut));
    if (std::none_of(m_positions.begin(), m_positions.end(), [](const Position& p) { return p.returning; }))
        return QStringLiteral("Отметьте инструмент, который возвращают.");
    if (m_otherCharge != Money()) {
        if (const QString fault = paymentAmountFault(m_otherCharge); !fault.isEmpty())
            return QStringLiteral("Ущерб и прочее: ") + fault;
    }
    if (textLength(m_otherNote) > MaxTextLength)
        return QStringLiteral("Примечание к ущербу длиннее 255 знаков.");
    if (m_payment != Money()) {
        if (const QString fault = paymentAmountFault(m_payment); !fault.isEmpty())
            return QStringLiteral("Принято от клиента: ") + fault;
    }
    return QString();
}

void AgreementReturn::write(SqlConnection& connection, const QString& desk) const
{
    if (const QString refusal = fault(); !refusal.isEmpty())
        throw DatabaseError(refusal);
    const Totals t = totals();
    BusyScope busy;
    WriteTransaction transaction(connection);
    {
        // The agreement is held for this return (on a server another desk's return of it waits),
        // then everything the figures were counted from must be as read.
        const std::unique_ptr<SqlStatement> lock = connection.prepare(connection.dialect().selectRow(
            QStringLiteral("RntAgr"), {QStringLiteral("RntAgrID")}, QStringLiteral("RntAgrID")));
        lock->bindAt(1, m_agreement);
        if (!lock->next())
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
    }
    if (readState(connection, m_rules, m_agreement, m_moment).print != m_state.print)
        throw DatabaseError(DatabaseError::Reason::Changed, QString());
    {
        const std::unique_ptr<SqlStatement> settle = connection.prepare(SettleSql);
        for (const Position& p : m_positions) {
            if (!p.returning)
                continue;
            settle->reset();
            settle->bind(QStringLiteral("RtnDt"), dateTimeToStorage(m_moment));
            settle->bind(QStringLiteral("Days"), qint64(p.charge.days));
            settle->bind(QStringLiteral("LateDays"), qint64(p.charge.lateDays));
            settle->bind(QStringLiteral("Chrg"), p.charge.rent.units());
            settle->bind(QStringLiteral("LateFee"), p.charge.lateFee.units());
            settle->bind(QStringLiteral("ArgObjID"), p.key);
            settle->bind(QStringLiteral("Agr"), m_agreement);
            settle->exec();
            if (connection.changes() != 1)
                throw DatabaseError(DatabaseError::Reason::Changed, QString());
        }
    }
    if (m_otherCharge > Money()) {
        const std::unique_ptr<SqlStatement> insert = connection.prepare(InsertChargeSql);
        insert->bind(QStringLiteral("Agr"), m_agreement);
        insert->bind(QStringLiteral("Dt"), dateTimeToStorage(m_moment));
        insert->bind(QStringLiteral("Amt"), m_otherCharge.units());
        insert->bind(QStringLiteral("Note"), m_otherNote.isEmpty() ? QVariant() : QVariant(m_otherNote));
        insert->bind(QStringLiteral("Desk"), desk.isEmpty() ? QVariant() : QVariant(desk.left(255)));
        insert->exec();
    }
    auto pay = [&](PaymentKind kind, Money amount, const QString& note) {
        if (amount <= Money())
            return;
        insertPaymentRow(connection, {m_agreement, kind, amount, note, desk, m_moment});
        if (kind == PaymentKind::Rent)
            spreadRent(connection, m_rules, m_agreement, amount, m_moment, true);
        else if (kind == PaymentKind::RentRefunded)
            takeBackRent(connection, m_rules, m_agreement, amount, m_moment);
    };
    pay(PaymentKind::Rent, t.takenRent, QString());
    pay(PaymentKind::LateFee, t.takenLate, QString());
    pay(PaymentKind::Other, t.takenOther, QString());
    pay(PaymentKind::Rent, t.keptRent, fromDepositNote());
    pay(PaymentKind::LateFee, t.keptLate, fromDepositNote());
    pay(PaymentKind::Other, t.keptOther, fromDepositNote());
    pay(PaymentKind::DepositKept, t.kept, QString());
    pay(PaymentKind::DepositReturned, t.depositBack, QString());
    pay(PaymentKind::RentRefunded, t.refund, QString());
    if (t.last) {
        const std::unique_ptr<SqlStatement> returned = connection.prepare(ReturnedSql);
        returned->bind(QStringLiteral("FactRtnDt"), dateTimeToStorage(m_moment));
        returned->bind(QStringLiteral("RntAgrID"), m_agreement);
        returned->exec();
        if (connection.changes() != 1)
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
    }
    transaction.commit();
}

} // namespace arenda
