#include "data/AgreementBalances.h"

#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

namespace arenda {

namespace {

// Each statement reads every agreement, or the one whose key is bound (the text after "%1" is
// the key's condition); the other charges, grouped, one row per agreement.
const QString HeaderSql = QStringLiteral("SELECT RntAgrID, IssDt, RtnDt, FactRtnDt, Dpst FROM RntAgr%1");
// The positions: what was paid, the settled charges and the rates of those still counting. One
// pass over the table for every agreement (cheaper than a grouped statement and another for the
// open positions), by index ixArgObjAgr for one.
const QString PositionsSql = QStringLiteral("SELECT Agr, Pay, Chrg, LateFee, RntPrc FROM ArgObj%1");
// The other charges (index ixAgrChrgAgr for one).
const QString ChargesSql = QStringLiteral("SELECT Agr, %2(Amt) FROM AgrChrg%1%3");
// The payments that count, one by one: a pass over the table costs a third of one grouped by
// agreement and kind, on either engine (index ixAgrPayAgr for one).
const QString PaymentsSql = QStringLiteral("SELECT Agr, Kind, Amt FROM AgrPay WHERE Kind IN (2, 3, 5, 6)%1");

QString statement(const QString& sql, bool where, std::optional<qint64> agreement, bool grouped,
                  const QString& keyColumn = QStringLiteral("Agr"))
{
    const QString condition = agreement ? (where ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                                              keyColumn + QStringLiteral(" = :agreement")
                                        : QString();
    QString text = sql.arg(condition);
    if (text.contains(QStringLiteral("%2")))
        text = text.arg(grouped ? QStringLiteral("sum") : QString(),
                        grouped ? QStringLiteral(" GROUP BY Agr") : QString());
    return text;
}

QDateTime dateTimeOf(const SqlStatement& s, int column)
{
    if (s.isNull(column))
        return QDateTime();
    // Read from the engine's bytes without a text made of them: the list holds many.
    qint64 seconds = 0;
    if (secondsFromStorage(s.utf8(column), seconds))
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return dateTimeFromStorage(s.text(column));
}

Money moneyOf(const SqlStatement& s, int column)
{
    return s.isNull(column) ? Money() : Money::fromUnits(s.int64(column));
}

std::unique_ptr<SqlStatement> run(SqlConnection& connection, const QString& sql,
                                  std::optional<qint64> agreement)
{
    std::unique_ptr<SqlStatement> s = connection.prepare(sql);
    if (agreement)
        s->bind(QStringLiteral("agreement"), *agreement);
    return s;
}

} // namespace

void AgreementBalances::clear()
{
    m_entries.clear();
    m_read = false;
    forgetTotal();
}

void AgreementBalances::read(SqlConnection& connection, const RentalRules& rules)
{
    BusyScope busy;
    m_rules = rules;
    QHash<qint64, Entry> before;
    before.swap(m_entries);
    try {
        try {
            readInto(connection, rules, std::nullopt, true);
        } catch (const DatabaseError&) {
            // A sum beyond what the engine adds up: read row by row, each sum checked, so that
            // only the agreements concerned cannot be counted.
            m_entries.clear();
            readInto(connection, rules, std::nullopt, false);
        }
    } catch (...) {
        m_entries.swap(before);
        throw;
    }
    m_read = true;
    forgetTotal();
}

void AgreementBalances::readOne(SqlConnection& connection, const RentalRules& rules, qint64 agreement)
{
    m_rules = rules;
    m_entries.remove(agreement);
    forgetTotal();
    readInto(connection, rules, agreement, false);
}

std::optional<AgreementBalance> AgreementBalances::readBalance(SqlConnection& connection,
                                                               const RentalRules& rules, qint64 agreement)
{
    AgreementBalances one;
    one.readInto(connection, rules, agreement, false);
    const auto it = one.m_entries.constFind(agreement);
    if (it == one.m_entries.constEnd())
        return std::nullopt;
    if (it->beyondRange)
        throw DatabaseError(Money::tooLargeText(chargeLabel()));
    return it->balance;
}

void AgreementBalances::readInto(SqlConnection& connection, const RentalRules& rules,
                                 std::optional<qint64> agreement, bool grouped)
{
    const QString charged = chargeLabel();
    const QString paid = QStringLiteral("Оплачено");
    const QString deposit = QStringLiteral("Залог");
    // A sum beyond money's range marks the agreement; the others are counted as usual. An
    // agreement's rows mostly follow each other: its entry is looked up once for them (nothing
    // is added to the entries after the agreements are read, so the entry stays where it is).
    std::optional<qint64> lastKey;
    Entry* last = nullptr;
    auto guarded = [&](qint64 key, auto&& add) {
        if (lastKey != key) {
            const auto it = m_entries.find(key);
            last = it == m_entries.end() ? nullptr : &*it;
            lastKey = key;
        }
        if (!last || last->beyondRange)
            return;
        try {
            add(last->balance);
        } catch (const DatabaseError&) {
            last->beyondRange = true;
        }
    };
    {
        const auto s =
            run(connection, statement(HeaderSql, true, agreement, grouped, QStringLiteral("RntAgrID")),
                agreement);
        while (s->next()) {
            Entry& e = m_entries[s->int64(0)];
            e.balance.handedOut = dateTimeOf(*s, 1);
            e.balance.returnDue = dateTimeOf(*s, 2);
            e.balance.returned = dateTimeOf(*s, 3);
            e.balance.depositHeld = moneyOf(*s, 4);
        }
    }
    {
        const auto s = run(connection, statement(PositionsSql, true, agreement, grouped), agreement);
        while (s->next()) {
            // Read before the guard: a value the engine cannot read is an error of the read.
            const qint64 key = s->int64(0);
            const Money pay = moneyOf(*s, 1);
            const bool settled = !s->isNull(2);
            const Money chrg = moneyOf(*s, 2), lateFee = moneyOf(*s, 3), rate = moneyOf(*s, 4);
            guarded(key, [&](AgreementBalance& b) {
                b.paid = b.paid.plus(pay, paid);
                if (settled)
                    b.settledCharge = b.settledCharge.plus(chrg, charged).plus(lateFee, charged);
                else
                    b.addCounting(rules, rate);
            });
        }
    }
    {
        const auto s = run(connection, statement(ChargesSql, true, agreement, grouped), agreement);
        while (s->next()) {
            const qint64 key = s->int64(0);
            const Money amount = moneyOf(*s, 1);
            guarded(key,
                    [&](AgreementBalance& b) { b.settledCharge = b.settledCharge.plus(amount, charged); });
        }
    }
    {
        const auto s = run(connection, statement(PaymentsSql, false, agreement, grouped), agreement);
        while (s->next()) {
            const qint64 key = s->int64(0);
            const qint64 kind = s->int64(1);
            const Money amount = moneyOf(*s, 2);
            guarded(key, [&](AgreementBalance& b) {
                if (kind == 2 || kind == 3)
                    b.paid = b.paid.plus(amount, paid);
                else
                    b.depositHeld = b.depositHeld.minus(amount, deposit);
            });
        }
    }
}

const AgreementBalance* AgreementBalances::find(qint64 agreement) const
{
    const auto it = m_entries.constFind(agreement);
    return it == m_entries.constEnd() || it->beyondRange ? nullptr : &it->balance;
}

bool AgreementBalances::isBeyondRange(qint64 agreement) const
{
    const auto it = m_entries.constFind(agreement);
    return it != m_entries.constEnd() && it->beyondRange;
}

std::optional<Money> AgreementBalances::owed(qint64 agreement, const QDateTime& now) const
{
    const AgreementBalance* b = find(agreement);
    if (!b)
        return std::nullopt;
    try {
        return b->owed(m_rules, now);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

void AgreementBalances::countFixedTotal() const
{
    m_counting.clear();
    Money total;
    bool inRange = true;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        if (it->beyondRange)
            continue;
        const AgreementBalance& b = it->balance;
        // Out, with positions still counting: what it owes grows with time.
        if (b.countingPositions > 0 && b.handedOut.isValid() && !b.returned.isValid()) {
            m_counting.push_back(it.key());
            continue;
        }
        // Otherwise the moment is not asked.
        const std::optional<Money> due = owed(it.key(), QDateTime());
        if (!due || *due <= Money())
            continue;
        if (const std::optional<Money> sum = Money::sum(total, *due))
            total = *sum;
        else
            inRange = false;
    }
    m_fixedTotal = inRange ? std::optional<Money>(total) : std::nullopt;
    m_totalKnown = true;
}

std::optional<Money> AgreementBalances::totalOwed(const QDateTime& now) const
{
    if (!m_totalKnown)
        countFixedTotal();
    if (!m_fixedTotal)
        return std::nullopt;
    Money total = *m_fixedTotal;
    for (qint64 key : m_counting) {
        const std::optional<Money> due = owed(key, now);
        if (!due || *due <= Money())
            continue;
        const std::optional<Money> sum = Money::sum(total, *due);
        if (!sum)
            return std::nullopt;
        total = *sum;
    }
    return total;
}

QStringList AgreementBalances::statements()
{
    QStringList all;
    for (const std::optional<qint64> agreement : {std::optional<qint64>(), std::optional<qint64>(1)})
        for (const bool grouped : {true, false}) {
            all << statement(HeaderSql, true, agreement, grouped, QStringLiteral("RntAgrID"));
            all << statement(PositionsSql, true, agreement, grouped);
            all << statement(ChargesSql, true, agreement, grouped);
            all << statement(PaymentsSql, false, agreement, grouped);
        }
    return all;
}

} // namespace arenda
