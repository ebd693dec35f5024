#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;

namespace arenda {

class Connection;
class Statement;

// What the saved agreements say about the tools: which other agreement holds a tool during a
// period, and whether a tool is free, out or overdue at a moment. Every answer is read from the
// database through the positions' index on the tool and the agreements' key; the positions are
// never read whole.
//
// An agreement holds its tools while it is open: it has an issue date and no actual return.
// Its period runs from the issue to the planned return; one without a planned return, or whose
// planned return has passed while its tools are still out, holds them until they come back.
// A tool is out at a moment when an open agreement holding it was issued by then.
class ToolAvailability
{
public:
    explicit ToolAvailability(Connection& connection);
    ~ToolAvailability();
    ToolAvailability(const ToolAvailability&) = delete;
    ToolAvailability& operator=(const ToolAvailability&) = delete;

    // Another open agreement holding the tool.
    struct Holder
    {
        qint64 agreement = 0;
        QString number;      // the agreement's number as printed
        QString client;      // the client's name; empty when there is none
        QDateTime issued;    // when the tool went out
        QDateTime returnDue; // the planned return; invalid when there is none
    };
    // The open agreement, other than exceptAgreement (null: none), that holds the tool during
    // [from, to), the earliest issued first; to invalid means without end. Periods that only
    // touch do not overlap; whether a planned return has passed is told at moment(). Nothing
    // when the tool is free for the whole period.
    std::optional<Holder> holder(qint64 tool, const QVariant& exceptAgreement, const QDateTime& from,
                                 const QDateTime& to);

    enum class State
    {
        Free,
        Out,     // returnDue is when it is due back (invalid: no planned return)
        Overdue, // returnDue has passed
    };
    struct ToolState
    {
        State state = State::Free;
        QDateTime returnDue;
    };
    // The tool's state at moment(); kept per tool until forget() or setMoment().
    ToolState state(qint64 tool);
    // "свободен", "выдан до dd.MM.yyyy", "просрочен с dd.MM.yyyy" ("выдан" without a planned
    // return).
    static QString stateText(const ToolState& state);
    // Whether the tool is out (or overdue) at moment(), from the set of all tools out, read
    // with one query the first time it is asked for.
    bool isOut(qint64 tool);

    // The moment states are told for; the current time until set.
    QDateTime moment() const { return m_moment; }
    void setMoment(const QDateTime& moment);
    // Drops what was kept, after agreements or positions were saved or deleted.
    void forget();
    // Counts forget() and setMoment(): whatever was worked out from the states before is stale
    // when it changed.
    quint64 generation() const { return m_generation; }
    // Finalises the prepared statements (before the connection closes).
    void release();

    // The three statements: the holder during a period, the state of one tool, the tools out.
    static QStringList statements();

private:
    Statement& stateStatement();
    void readToolsOut();

    Connection& m_connection;
    QDateTime m_moment;
    quint64 m_generation = 0;
    QHash<qint64, ToolState> m_states;
    QSet<qint64> m_out;
    bool m_outRead = false;
    std::unique_ptr<Statement> m_stateStatement;
    sqlite3* m_statementHandle = nullptr; // the connection the statement was prepared on
};

} // namespace arenda
