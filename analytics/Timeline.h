#pragma once

#include "analytics/ReportPeriod.h"
#include "analytics/ReportTable.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// The tools of a type (or every tool) whose description holds a search text, one row each, with
// the spans of their agreements that touch a period, past and future. A span runs from the
// agreement's hand-out to the position's return (its own, else the agreement's); one still out
// runs to its planned return, or to now when that has passed (it is overdue). A span whose
// hand-out is after now is a booking.
struct Timeline
{
    // At most this many tools are shown; more are counted in `matching`.
    static constexpr int MaxTools = 5000;

    enum class State
    {
        Returned,
        Out,
        Overdue,
        Booked
    };
    static QString stateTitle(State state);

    struct Span
    {
        qint64 agreement = 0;
        QString number;
        QString client;
        QDateTime from;
        QDateTime to;
        State state = State::Returned;
    };
    struct Row
    {
        qint64 tool = 0;
        QString name;
        std::vector<Span> spans; // by hand-out
    };
    struct Type
    {
        qint64 key = 0;
        QString name;
    };

    ReportPeriod period;
    QDateTime now;
    std::vector<Row> rows;
    int matching = 0; // tools that match, shown or not

    // The tool types, by name, for choosing one.
    static std::vector<Type> types(SqlConnection& connection);
    // type 0: every type. The search text is looked for in the type, manufacturer, model and serial
    // number without regard to case; empty: every tool.
    static Timeline compute(SqlConnection& connection, const ReportPeriod& period, const QDateTime& now,
                            qint64 type, const QString& search = QString());

    // One line per span: tool, agreement, client, from, to, state.
    ReportTable table() const;
};

} // namespace arenda
