#include "data/Settlement.h"

#include "data/ColumnValues.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <vector>

namespace arenda {

namespace {

const QString RulesSql =
    QStringLiteral("SELECT GraceMin, MinDays, LateK, LateFine FROM CalcRule ORDER BY CalcRuleID LIMIT 1");

const QString UpdateRulesSql =
    QStringLiteral("UPDATE CalcRule SET GraceMin = :GraceMin, MinDays = :MinDays, LateK = :LateK, "
                   "LateFine = :LateFine WHERE CalcRuleID = (SELECT min(CalcRuleID) FROM CalcRule)");

const QString InsertRulesSql = QStringLiteral("INSERT INTO CalcRule (GraceMin, MinDays, LateK, LateFine) "
                                              "VALUES (:GraceMin, :MinDays, :LateK, :LateFine)");

// The positions not settled yet of agreements that came back (index ixArgObjOpen, then the
// agreement by its key).
const QString UnsettledSql = QStringLiteral(
    "SELECT ArgObj.ArgObjID, ArgObj.RntPrc, ArgObj.RtnDt AS ObjRtnDt, RntAgr.IssDt, RntAgr.RtnDt, "
    "RntAgr.FactRtnDt FROM ArgObj, RntAgr WHERE ArgObj.Chrg IS NULL AND ArgObj.Agr = RntAgr.RntAgrID "
    "AND RntAgr.FactRtnDt IS NOT NULL");

const QString SettleSql =
    QStringLiteral("UPDATE ArgObj SET RtnDt = :RtnDt, Days = :Days, LateDays = :LateDays, Chrg = :Chrg, "
                   "LateFee = :LateFee WHERE ArgObjID = :ArgObjID AND Chrg IS NULL");

void bindRules(SqlStatement& statement, const RentalRules& rules)
{
    statement.bind(QStringLiteral("GraceMin"), qint64(rules.graceMinutes));
    statement.bind(QStringLiteral("MinDays"), qint64(rules.minimumDays));
    statement.bind(QStringLiteral("LateK"), rules.lateFactor.units());
    statement.bind(QStringLiteral("LateFine"), rules.lateFine.units());
}

} // namespace

RentalRules readRentalRules(SqlConnection& connection)
{
    RentalRules rules;
    const std::unique_ptr<SqlStatement> query = connection.prepare(RulesSql);
    if (query->next()) {
        if (!query->isNull(0))
            rules.graceMinutes = int(query->int64(0));
        if (!query->isNull(1))
            rules.minimumDays = int(query->int64(1));
        if (!query->isNull(2))
            rules.lateFactor = Money::fromUnits(query->int64(2));
        if (!query->isNull(3))
            rules.lateFine = Money::fromUnits(query->int64(3));
    }
    return rules;
}

void writeRentalRules(SqlConnection& connection, const RentalRules& rules)
{
    if (const QString fault = rules.fault(); !fault.isEmpty())
        throw DatabaseError(fault);
    WriteTransaction transaction(connection);
    const std::unique_ptr<SqlStatement> update = connection.prepare(UpdateRulesSql);
    bindRules(*update, rules);
    update->exec();
    if (connection.changes() == 0) {
        const std::unique_ptr<SqlStatement> insert = connection.prepare(InsertRulesSql);
        bindRules(*insert, rules);
        insert->exec();
    }
    transaction.commit();
}

int settleReturnedPositions(SqlConnection& connection, const RentalRules& rules,
                            std::optional<qint64> agreement)
{
    struct Unsettled
    {
        qint64 key = 0;
        Money rate;
        QDateTime handedOut;
        QDateTime returnDue;
        QDateTime returned;
    };
    WriteTransaction transaction(connection);
    std::vector<Unsettled> positions;
    {
        const std::unique_ptr<SqlStatement> query = connection.prepare(
            agreement ? UnsettledSql + QStringLiteral(" AND RntAgr.RntAgrID = :agreement") : UnsettledSql);
        if (agreement)
            query->bind(QStringLiteral("agreement"), *agreement);
        while (query->next()) {
            Unsettled p;
            p.returned = query->isNull(2) ? dateTimeOf(*query, 5) : dateTimeOf(*query, 2);
            if (!p.returned.isValid())
                continue; // no date-time the program reads: check reports it
            p.key = query->int64(0);
            p.rate = query->isNull(1) ? Money() : Money::fromUnits(query->int64(1));
            p.handedOut = dateTimeOf(*query, 3);
            p.returnDue = dateTimeOf(*query, 4);
            positions.push_back(p);
        }
    }
    if (!positions.empty()) {
        const std::unique_ptr<SqlStatement> settle = connection.prepare(SettleSql);
        for (const Unsettled& p : positions) {
            const PositionCharge charge =
                PositionCharge::of(rules, p.rate, p.handedOut, p.returnDue, p.returned);
            settle->reset();
            settle->bind(QStringLiteral("RtnDt"), dateTimeToStorage(p.returned));
            settle->bind(QStringLiteral("Days"), qint64(charge.days));
            settle->bind(QStringLiteral("LateDays"), qint64(charge.lateDays));
            settle->bind(QStringLiteral("Chrg"), charge.rent.units());
            settle->bind(QStringLiteral("LateFee"), charge.lateFee.units());
            settle->bind(QStringLiteral("ArgObjID"), p.key);
            settle->exec();
        }
    }
    transaction.commit();
    return int(positions.size());
}

} // namespace arenda
