#include "data/ToolCard.h"

#include "data/ColumnValues.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <algorithm>

namespace arenda {

namespace {

const QString ToolSql = QStringLiteral(
    "SELECT Tp.TpNm, Brnd.BrndNm, RntObj.Mdl, RntObj.SN, RntObj.RntPrc, RntObj.Dpst, RntObj.Prc FROM RntObj "
    "LEFT JOIN Tp ON Tp.TpID = RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd "
    "WHERE RntObj.RntObjID = :tool");
// The tool's positions (index ixArgObjObj), their agreements and clients by key.
const QString RentalsSql = QStringLiteral(
    "SELECT ArgObj.ArgObjID, RntAgr.RntAgrID, RntAgr.N, RntAgr.Dt, Clnt.Nm, RntAgr.IssDt, RntAgr.RtnDt, "
    "RntAgr.FactRtnDt, ArgObj.RtnDt AS ObjRtnDt, ArgObj.RntPrc, ArgObj.Days, ArgObj.Chrg, ArgObj.LateFee "
    "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr LEFT JOIN Clnt ON Clnt.ClntID = "
    "RntAgr.Clnt "
    "WHERE ArgObj.Obj = :tool");

constexpr qint64 SecondsPerDay = 24 * 3600;

// The days of one stretch out, as the rules count a rental's days without their minimum: at
// least one.
int stretchDays(const RentalRules& rules, qint64 seconds)
{
    qint64 whole = seconds / SecondsPerDay;
    if (seconds % SecondsPerDay > qint64(rules.graceMinutes) * 60)
        ++whole;
    return int(std::max<qint64>(whole, 1));
}

} // namespace

std::optional<ToolCard> ToolCard::read(SqlConnection& connection, ToolLife& life, const RentalRules& rules,
                                       qint64 tool, const QDateTime& now)
{
    ToolCard card;
    card.tool = tool;
    {
        const std::unique_ptr<SqlStatement> q = connection.prepare(ToolSql);
        q->bind(QStringLiteral("tool"), tool);
        if (!q->next())
            return std::nullopt;
        card.type = textOf(*q, 0);
        card.brand = textOf(*q, 1);
        card.model = textOf(*q, 2);
        card.serialNumber = textOf(*q, 3);
        card.rate = moneyOf(*q, 4);
        card.deposit = moneyOf(*q, 5);
        card.value = moneyOf(*q, 6);
    }
    std::vector<std::pair<QDateTime, QDateTime>> periods;
    const std::unique_ptr<SqlStatement> q = connection.prepare(RentalsSql);
    q->bind(QStringLiteral("tool"), tool);
    while (q->next()) {
        Rental r;
        r.position = q->int64(0);
        r.agreement = q->int64(1);
        r.number = textOf(*q, 2);
        r.date = dateTimeOf(*q, 3);
        r.client = textOf(*q, 4);
        r.handedOut = dateTimeOf(*q, 5);
        r.returnDue = dateTimeOf(*q, 6);
        const QDateTime agreementBack = dateTimeOf(*q, 7);
        const QDateTime positionBack = dateTimeOf(*q, 8);
        r.returned = positionBack.isValid() ? positionBack : agreementBack;
        r.settled = !q->isNull(11);
        const bool handedOut = r.handedOut.isValid() && r.handedOut <= now;
        r.out = handedOut && (!r.returned.isValid() || r.returned > now);
        if (r.settled) {
            r.days = q->isNull(10) ? 0 : int(q->int64(10));
            r.income = Money::sum(moneyOf(*q, 11), moneyOf(*q, 12));
            if (q->isNull(10) && handedOut && r.returned.isValid())
                r.days = rules.days(r.handedOut, r.returned);
        } else if (handedOut) {
            const QDateTime until = r.returned.isValid() && r.returned <= now ? r.returned : now;
            try {
                const PositionCharge charge =
                    PositionCharge::of(rules, moneyOf(*q, 9), r.handedOut, r.returnDue, until);
                r.days = charge.days;
                r.income = charge.total();
            } catch (const DatabaseError&) {
                r.days = rules.days(r.handedOut, until);
                r.income.reset(); // beyond money's range: shown as such
            }
        } else {
            r.income = Money();
        }
        if (handedOut)
            periods.emplace_back(r.handedOut, r.out ? QDateTime() : r.returned);
        if (r.income)
            card.income = Money::sum(card.income, *r.income).value_or(card.income);
        card.rentals.push_back(std::move(r));
    }
    // The latest hand-out first; those not handed out yet before every other.
    std::stable_sort(card.rentals.begin(), card.rentals.end(), [](const Rental& a, const Rental& b) {
        const QDateTime ka = a.handedOut.isValid() ? a.handedOut : a.date;
        const QDateTime kb = b.handedOut.isValid() ? b.handedOut : b.date;
        if (a.handedOut.isValid() != b.handedOut.isValid())
            return !a.handedOut.isValid();
        if (ka != kb)
            return ka > kb;
        return a.position > b.position;
    });
    card.daysOutInYear = daysOut(periods, now, rules);
    card.repairs = life.repairsOf(tool);
    card.writeOff = life.writeOffOf(tool);
    return card;
}

int ToolCard::daysOut(const std::vector<std::pair<QDateTime, QDateTime>>& periods, const QDateTime& now,
                      const RentalRules& rules)
{
    const QDateTime yearAgo = now.addDays(-365);
    std::vector<std::pair<QDateTime, QDateTime>> clipped;
    for (const auto& [from, until] : periods) {
        if (!from.isValid())
            continue;
        const QDateTime start = std::max(from, yearAgo);
        const QDateTime end = until.isValid() ? std::min(until, now) : now;
        if (start < end)
            clipped.emplace_back(start, end);
    }
    std::sort(clipped.begin(), clipped.end());
    int days = 0;
    for (std::size_t i = 0; i < clipped.size();) {
        const QDateTime start = clipped[i].first;
        QDateTime end = clipped[i].second;
        for (++i; i < clipped.size() && clipped[i].first <= end; ++i)
            end = std::max(end, clipped[i].second);
        days += stretchDays(rules, start.secsTo(end));
    }
    return days;
}

} // namespace arenda
