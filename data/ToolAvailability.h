#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace arenda {

class SqlConnection;
class SqlStatement;

// What the saved agreements say about the tools: which other agreement holds a tool during a
// period, and whether a tool is free, out or overdue at a moment. Every answer is read from the
// database through the positions' index on the tool and the agreements' key; the positions are
// never read whole.
//
// An agreement holds its tools while it is open: it has a hand-out date and no actual return.
// Its period runs from the hand-out to the planned return; one without a planned return, or whose
// planned return has passed while its tools are still out, holds them until they come back.
// A tool is out at a moment when an open agreement holding it was handed out by then.
class ToolAvailability
{
public:
    explicit ToolAvailability(SqlConnection& connection);
    ~ToolAvailability();
    ToolAvailability(const ToolAvailability&) = delete;
    ToolAvailability& operator=(const ToolAvailability&) = delete;

    // Another open agreement holding the tool.
    struct Holder
    {
        qint64 agreement = 0;
        QString number;      // the agreement's number as printed
        QString client;      // the client's name; empty when there is none
        QDateTime handedOut; // when the tool went out
        QDateTime returnDue; // the planned return; invalid when there is none
    };
    // The open agreement, other than exceptAgreement (null: none), that holds the tool during
    // [from, to), the earliest handed out first; to invalid means without end. Periods that only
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
    // The tool's state at moment(); kept per tool until something changes.
    ToolState state(qint64 tool);
    // "свободен", "выдан до dd.MM.yyyy HH:mm", "просрочен с dd.MM.yyyy HH:mm" ("выдан" without a planned
    // return).
    static QString stateText(const ToolState& state);
    // Whether the tool is out (or overdue) at moment(). Answered from the open agreements with
    // their tools, read with one query the first time and then kept: a saved or deleted
    // agreement or position is read again alone (agreementChanged).
    bool isOut(qint64 tool);

    // The open agreements as the program keeps them in memory (key, hand-out, planned return), so
    // that only their positions are read; nothing when they are not at hand, and then they are
    // read from the database with their tools.
    struct OpenAgreement
    {
        qint64 key = 0;
        QDateTime handedOut;
        QDateTime returnDue;
    };
    using OpenAgreements = std::function<std::optional<std::vector<OpenAgreement>>()>;
    void setOpenAgreements(OpenAgreements source) { m_openAgreements = std::move(source); }

    // The moment states are told for; the current time until set.
    QDateTime moment() const { return m_moment; }
    void setMoment(const QDateTime& moment);
    // The agreement (or one of its positions) was saved or deleted: what is kept of it is read
    // again from the database.
    void agreementChanged(qint64 agreement);
    // Drops everything kept (after the lists were read anew: another program may have changed
    // any agreement).
    void forget();
    // Changes with every change of the states: whatever was worked out from them before is
    // stale when it changed.
    quint64 generation() const { return m_generation; }
    // Called when what the agreements hold may have changed: an agreement was saved or deleted,
    // or everything kept was dropped (not for a new moment).
    std::function<void()> afterHoldingsChanged;
    // Finalises the prepared statements (before the connection closes).
    void release();

    // The statements: the holder during a period, the state of one tool, the open agreements
    // with their tools, one agreement, the tools of one agreement, the tools of listed ones.
    static QStringList statements();

private:
    // An open agreement and the tools of its positions.
    struct Holding
    {
        QDateTime handedOut;
        QDateTime returnDue;
        std::vector<qint64> tools;
    };
    SqlStatement& prepared(std::unique_ptr<SqlStatement>& statement, const QString& sql);
    void readHoldings();
    void readToolsOf(const std::vector<OpenAgreement>& open, QHash<qint64, Holding>& holdings);
    void addHolding(qint64 agreement, Holding holding);
    void removeHolding(qint64 agreement);
    ToolState stateFromHoldings(qint64 tool) const;
    void changed();

    SqlConnection& m_connection;
    QDateTime m_moment;
    quint64 m_generation = 0;
    QHash<qint64, ToolState> m_states;
    bool m_holdingsRead = false;
    QHash<qint64, Holding> m_holdings;            // the open agreements, by key
    QHash<qint64, std::vector<qint64>> m_holders; // tool -> the open agreements holding it
    OpenAgreements m_openAgreements;
    std::unique_ptr<SqlStatement> m_stateStatement;
    std::unique_ptr<SqlStatement> m_agreementStatement;
    std::unique_ptr<SqlStatement> m_toolsStatement;
    quint64 m_statementSession = 0; // the connection the statements were prepared on
};

} // namespace arenda
