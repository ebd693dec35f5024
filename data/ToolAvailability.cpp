#include "ToolAvailability.h"

#include "Connection.h"
#include "DateTimeText.h"

namespace arenda {

namespace {

// The open agreements other than one that hold a tool during a period. The positions are
// searched by their tool (index ixArgObjObj), each agreement by its key.
const QString HolderSql =
    QStringLiteral("SELECT RntAgr.RntAgrID, RntAgr.N, Clnt.Nm, RntAgr.IssDt, RntAgr.RtnDt\n"
                   "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr\n"
                   "LEFT JOIN Clnt ON Clnt.ClntID = RntAgr.Clnt\n"
                   "WHERE ArgObj.Obj = :tool AND ArgObj.Agr <> :agreement\n"
                   "  AND RntAgr.IssDt IS NOT NULL AND RntAgr.FactRtnDt IS NULL\n"
                   "  AND (:periodEnd IS NULL OR RntAgr.IssDt < :periodEnd)\n"
                   "  AND (RntAgr.RtnDt IS NULL OR RntAgr.RtnDt < :now OR RntAgr.RtnDt > :periodStart)\n"
                   "ORDER BY RntAgr.IssDt, RntAgr.RntAgrID\n"
                   "LIMIT 1");

// The open agreement holding a tool at a moment, the one due back first (overdue ones come
// first, those without a planned return last).
const QString StateSql =
    QStringLiteral("SELECT RntAgr.RtnDt\n"
                   "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr\n"
                   "WHERE ArgObj.Obj = :tool AND RntAgr.IssDt IS NOT NULL AND RntAgr.IssDt <= :now\n"
                   "  AND RntAgr.FactRtnDt IS NULL\n"
                   "ORDER BY RntAgr.RtnDt IS NULL, RntAgr.RtnDt\n"
                   "LIMIT 1");

// Every tool out at a moment: the open agreements, then their positions by agreement (index
// ixArgObjAgr); the returned ones, most of the positions, are never read.
const QString ToolsOutSql =
    QStringLiteral("SELECT ArgObj.Obj\n"
                   "FROM ArgObj\n"
                   "WHERE ArgObj.Agr IN (SELECT RntAgr.RntAgrID FROM RntAgr\n"
                   "  WHERE RntAgr.FactRtnDt IS NULL AND RntAgr.IssDt IS NOT NULL AND RntAgr.IssDt <= :now)");

QVariant storage(const QDateTime& value)
{
    return value.isValid() ? QVariant(dateTimeToStorage(value)) : QVariant();
}

QDateTime dateTimeOf(const Statement& statement, int column)
{
    return statement.isNull(column) ? QDateTime() : dateTimeFromStorage(statement.text(column));
}

} // namespace

ToolAvailability::ToolAvailability(Connection& connection)
    : m_connection(connection), m_moment(currentDateTime())
{}

ToolAvailability::~ToolAvailability() = default;

std::optional<ToolAvailability::Holder> ToolAvailability::holder(qint64 tool, const QVariant& exceptAgreement,
                                                                 const QDateTime& from, const QDateTime& to)
{
    Statement query(m_connection, HolderSql);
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
    h.issued = dateTimeOf(query, 3);
    h.returnDue = dateTimeOf(query, 4);
    return h;
}

Statement& ToolAvailability::stateStatement()
{
    if (!m_stateStatement || m_statementHandle != m_connection.handle()) {
        m_stateStatement.reset();
        m_stateStatement = std::make_unique<Statement>(m_connection, StateSql);
        m_statementHandle = m_connection.handle();
    }
    return *m_stateStatement;
}

ToolAvailability::ToolState ToolAvailability::state(qint64 tool)
{
    if (const auto kept = m_states.constFind(tool); kept != m_states.constEnd())
        return *kept;
    ToolState result;
    if (!m_outRead || m_out.contains(tool)) {
        Statement& query = stateStatement();
        query.reset();
        query.bind(QStringLiteral("tool"), tool);
        query.bind(QStringLiteral("now"), storage(m_moment));
        try {
            if (query.next()) {
                result.returnDue = dateTimeOf(query, 0);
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

QString ToolAvailability::stateText(const ToolState& state)
{
    switch (state.state) {
    case State::Free:
        return QStringLiteral("свободен");
    case State::Out:
        if (!state.returnDue.isValid())
            return QStringLiteral("выдан");
        return QStringLiteral("выдан до ") + state.returnDue.toString(QStringLiteral("dd.MM.yyyy"));
    case State::Overdue:
        return QStringLiteral("просрочен с ") + state.returnDue.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return QString();
}

void ToolAvailability::readToolsOut()
{
    QSet<qint64> out;
    Statement query(m_connection, ToolsOutSql);
    query.bind(QStringLiteral("now"), storage(m_moment));
    while (query.next())
        if (!query.isNull(0))
            out.insert(query.int64(0));
    m_out = std::move(out);
    m_outRead = true;
}

bool ToolAvailability::isOut(qint64 tool)
{
    if (!m_outRead)
        readToolsOut();
    return m_out.contains(tool);
}

void ToolAvailability::setMoment(const QDateTime& moment)
{
    m_moment = moment;
    forget();
}

void ToolAvailability::forget()
{
    m_states.clear();
    m_out.clear();
    m_outRead = false;
    ++m_generation;
}

QStringList ToolAvailability::statements()
{
    return {HolderSql, StateSql, ToolsOutSql};
}

void ToolAvailability::release()
{
    m_stateStatement.reset();
    m_statementHandle = nullptr;
}

} // namespace arenda
