#include "data/ToolAvailability.h"

#include "data/ColumnValues.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <algorithm>

namespace arenda {

namespace {

// The open agreements other than one that hold a tool during a period; a position that came back
// on its own holds it until its own return. The positions are
// searched by their tool (index ixArgObjObj), each agreement by its key. The period's end is
// compared before it is tested for null: a server takes a parameter's type from its first use.
const QString HolderSql =
    QStringLiteral("SELECT RntAgr.RntAgrID, RntAgr.N, Clnt.Nm, RntAgr.IssDt, RntAgr.RtnDt\n"
                   "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr\n"
                   "LEFT JOIN Clnt ON Clnt.ClntID = RntAgr.Clnt\n"
                   "WHERE ArgObj.Obj = :tool AND ArgObj.Agr <> :agreement\n"
                   "  AND RntAgr.IssDt IS NOT NULL AND RntAgr.FactRtnDt IS NULL\n"
                   "  AND (ArgObj.RtnDt IS NULL OR ArgObj.RtnDt > :periodStart)\n"
                   "  AND (RntAgr.IssDt < :periodEnd OR :periodEnd IS NULL)\n"
                   "  AND (RntAgr.RtnDt IS NULL OR RntAgr.RtnDt < :now OR RntAgr.RtnDt > :periodStart)\n"
                   "ORDER BY RntAgr.IssDt, RntAgr.RntAgrID\n"
                   "LIMIT 1");

// The open agreements holding a tool at a moment, by positions still out: how many, and the earliest planned
// return among them (overdue ones come first; none when none has a planned return).
const QString StateSql =
    QStringLiteral("SELECT count(*), min(RntAgr.RtnDt)\n"
                   "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr\n"
                   "WHERE ArgObj.Obj = :tool AND RntAgr.IssDt IS NOT NULL AND RntAgr.IssDt <= :now\n"
                   "  AND RntAgr.FactRtnDt IS NULL AND ArgObj.RtnDt IS NULL");

// The open agreements with the tools of their positions still out: the agreements read once, then their
// positions by agreement (index ixArgObjAgr). The returned agreements' positions, most of them,
// are never read.
const QString HoldingsSql = QStringLiteral(
    "SELECT RntAgr.RntAgrID, RntAgr.IssDt, RntAgr.RtnDt, ArgObj.Obj\n"
    "FROM RntAgr CROSS JOIN ArgObj\n"
    "WHERE ArgObj.Agr = RntAgr.RntAgrID AND RntAgr.FactRtnDt IS NULL AND RntAgr.IssDt IS NOT NULL\n"
    "  AND ArgObj.RtnDt IS NULL");

// The tools of the positions of the agreements listed (index ixArgObjAgr); the list, keys only,
// is written into the statement.
const QString ToolsOfSql = QStringLiteral("SELECT Agr, Obj FROM ArgObj WHERE Agr IN (%1) AND RtnDt IS NULL");

// One agreement by its key, and the tools of its positions (index ixArgObjAgr).
const QString AgreementSql =
    QStringLiteral("SELECT IssDt, RtnDt, FactRtnDt FROM RntAgr WHERE RntAgrID = :agreement");
const QString AgreementToolsSql =
    QStringLiteral("SELECT Obj FROM ArgObj WHERE Agr = :agreement AND RtnDt IS NULL");

QVariant storage(const QDateTime& value)
{
    return value.isValid() ? QVariant(dateTimeToStorage(value)) : QVariant();
}

} // namespace

ToolAvailability::ToolAvailability(SqlConnection& connection)
    : m_connection(connection), m_moment(currentDateTime())
{}

ToolAvailability::~ToolAvailability() = default;

std::optional<ToolAvailability::Holder> ToolAvailability::holder(qint64 tool, const QVariant& exceptAgreement,
                                                                 const QDateTime& from, const QDateTime& to)
{
    const std::unique_ptr<SqlStatement> statement = m_connection.prepare(HolderSql);
    SqlStatement& query = *statement;
    query.bind(QStringLiteral("tool"), tool);
    // No agreement has a key below 1.
    query.bind(QStringLiteral("agreement"), exceptAgreement.isValid() && !exceptAgreement.isNull()
                                                ? exceptAgreement.toLongLong()
                                                : qint64(0));
    query.bind(QStringLiteral("periodStart"), storage(from));
    query.bind(QStringLiteral("periodEnd"), storage(to));
    query.bind(QStringLiteral("now"), storage(m_moment));
    if (!query.next())
        return std::nullopt;
    Holder h;
    h.agreement = query.int64(0);
    h.number = query.isNull(1) ? QString() : query.text(1);
    h.client = query.isNull(2) ? QString() : query.text(2);
    h.handedOut = dateTimeOf(query, 3);
    h.returnDue = dateTimeOf(query, 4);
    return h;
}

SqlStatement& ToolAvailability::prepared(std::unique_ptr<SqlStatement>& statement, const QString& sql)
{
    if (m_statementSession != m_connection.sessionId()) {
        m_stateStatement.reset();
        m_agreementStatement.reset();
        m_toolsStatement.reset();
        m_statementSession = m_connection.sessionId();
    }
    if (!statement)
        statement = m_connection.prepare(sql);
    statement->reset();
    return *statement;
}

ToolAvailability::ToolState ToolAvailability::state(qint64 tool)
{
    if (const auto kept = m_states.constFind(tool); kept != m_states.constEnd())
        return *kept;
    ToolState result;
    if (m_holdingsRead) {
        result = stateFromHoldings(tool);
    } else {
        SqlStatement& query = prepared(m_stateStatement, StateSql);
        query.bind(QStringLiteral("tool"), tool);
        query.bind(QStringLiteral("now"), storage(m_moment));
        try {
            if (query.next() && query.int64(0) > 0) {
                result.returnDue = dateTimeOf(query, 1);
                result.state =
                    result.returnDue.isValid() && result.returnDue < m_moment ? State::Overdue : State::Out;
            }
        } catch (...) {
            query.reset();
            throw;
        }
        query.reset();
    }
    m_states.insert(tool, result);
    return result;
}

ToolAvailability::ToolState ToolAvailability::stateFromHoldings(qint64 tool) const
{
    // As the state's statement: of the open agreements handed out by the moment, the one due back
    // first; one without a planned return only when no other is.
    ToolState result;
    const auto holders = m_holders.constFind(tool);
    if (holders == m_holders.constEnd())
        return result;
    bool found = false;
    for (qint64 agreement : *holders) {
        const Holding& h = m_holdings[agreement];
        if (h.handedOut > m_moment)
            continue;
        if (!found ||
            (h.returnDue.isValid() && (!result.returnDue.isValid() || h.returnDue < result.returnDue)))
            result.returnDue = h.returnDue;
        found = true;
    }
    if (found)
        result.state =
            result.returnDue.isValid() && result.returnDue < m_moment ? State::Overdue : State::Out;
    return result;
}

QString ToolAvailability::stateText(const ToolState& state)
{
    switch (state.state) {
    case State::Free:
        return QStringLiteral("свободен");
    case State::Out:
        if (!state.returnDue.isValid())
            return QStringLiteral("выдан");
        return QStringLiteral("выдан до ") + state.returnDue.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case State::Overdue:
        return QStringLiteral("просрочен с ") + state.returnDue.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    return QString();
}

void ToolAvailability::addHolding(qint64 agreement, Holding holding)
{
    for (qint64 tool : holding.tools) {
        std::vector<qint64>& holders = m_holders[tool];
        if (std::find(holders.begin(), holders.end(), agreement) == holders.end())
            holders.push_back(agreement);
    }
    m_holdings.insert(agreement, std::move(holding));
}

void ToolAvailability::removeHolding(qint64 agreement)
{
    const auto it = m_holdings.find(agreement);
    if (it == m_holdings.end())
        return;
    for (qint64 tool : it->tools) {
        const auto holders = m_holders.find(tool);
        if (holders == m_holders.end())
            continue;
        std::erase(*holders, agreement);
        if (holders->empty())
            m_holders.erase(holders);
    }
    m_holdings.erase(it);
}

void ToolAvailability::readToolsOf(const std::vector<OpenAgreement>& open, QHash<qint64, Holding>& holdings)
{
    // In key order, so that the positions are read where they lie; a few thousand keys per
    // statement.
    std::vector<qint64> keys;
    keys.reserve(open.size());
    for (const OpenAgreement& a : open) {
        Holding& h = holdings[a.key];
        h.handedOut = a.handedOut;
        h.returnDue = a.returnDue;
        keys.push_back(a.key);
    }
    std::sort(keys.begin(), keys.end());
    constexpr std::size_t Chunk = 4000;
    for (std::size_t from = 0; from < keys.size(); from += Chunk) {
        QString list;
        for (std::size_t i = from; i < std::min(keys.size(), from + Chunk); ++i) {
            if (i > from)
                list += QLatin1Char(',');
            list += QString::number(keys[i]);
        }
        const std::unique_ptr<SqlStatement> statement = m_connection.prepare(ToolsOfSql.arg(list));
        SqlStatement& query = *statement;
        while (query.next())
            if (!query.isNull(1))
                holdings[query.int64(0)].tools.push_back(query.int64(1));
    }
}

void ToolAvailability::readHoldings()
{
    BusyScope busy;
    QHash<qint64, Holding> holdings;
    if (const auto open = m_openAgreements ? m_openAgreements() : std::nullopt) {
        readToolsOf(*open, holdings);
        m_holdings.clear();
        m_holders.clear();
        for (auto it = holdings.begin(); it != holdings.end(); ++it)
            if (!it->tools.empty())
                addHolding(it.key(), std::move(it.value()));
        m_holdingsRead = true;
        return;
    }
    const std::unique_ptr<SqlStatement> statement = m_connection.prepare(HoldingsSql);
    SqlStatement& query = *statement;
    while (query.next()) {
        Holding& h = holdings[query.int64(0)];
        if (h.tools.empty()) {
            h.handedOut = dateTimeOf(query, 1);
            h.returnDue = dateTimeOf(query, 2);
        }
        if (!query.isNull(3))
            h.tools.push_back(query.int64(3));
    }
    m_holdings.clear();
    m_holders.clear();
    for (auto it = holdings.begin(); it != holdings.end(); ++it)
        addHolding(it.key(), std::move(it.value()));
    m_holdingsRead = true;
}

bool ToolAvailability::isOut(qint64 tool)
{
    if (!m_holdingsRead)
        readHoldings();
    const auto holders = m_holders.constFind(tool);
    if (holders == m_holders.constEnd())
        return false;
    for (qint64 agreement : *holders)
        if (m_holdings[agreement].handedOut <= m_moment)
            return true;
    return false;
}

void ToolAvailability::setMoment(const QDateTime& moment)
{
    m_moment = moment;
    changed();
}

void ToolAvailability::agreementChanged(qint64 agreement)
{
    if (m_holdingsRead) {
        removeHolding(agreement);
        SqlStatement& header = prepared(m_agreementStatement, AgreementSql);
        header.bind(QStringLiteral("agreement"), agreement);
        bool open = false;
        Holding h;
        try {
            if (header.next() && !header.isNull(0) && header.isNull(2)) {
                open = true;
                h.handedOut = dateTimeOf(header, 0);
                h.returnDue = dateTimeOf(header, 1);
            }
            header.reset();
            if (open) {
                SqlStatement& tools = prepared(m_toolsStatement, AgreementToolsSql);
                tools.bind(QStringLiteral("agreement"), agreement);
                while (tools.next())
                    if (!tools.isNull(0))
                        h.tools.push_back(tools.int64(0));
                tools.reset();
            }
        } catch (...) {
            // Whatever was kept may be wrong now: everything is read again when next asked.
            forget();
            throw;
        }
        if (open && !h.tools.empty())
            addHolding(agreement, std::move(h));
    }
    changed();
    if (afterHoldingsChanged)
        afterHoldingsChanged();
}

void ToolAvailability::forget()
{
    m_holdings.clear();
    m_holders.clear();
    m_holdingsRead = false;
    changed();
    if (afterHoldingsChanged)
        afterHoldingsChanged();
}

void ToolAvailability::changed()
{
    m_states.clear();
    ++m_generation;
}

QStringList ToolAvailability::statements()
{
    return {HolderSql,    StateSql,          HoldingsSql,
            AgreementSql, AgreementToolsSql, ToolsOfSql.arg(QStringLiteral("1, 2"))};
}

void ToolAvailability::release()
{
    m_stateStatement.reset();
    m_agreementStatement.reset();
    m_toolsStatement.reset();
    m_statementSession = 0;
}

} // namespace arenda
