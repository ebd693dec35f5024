#pragma once

#include "analytics/ReportPeriod.h"
#include "analytics/ReportTable.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// How the tools worked over a period. A tool is out from its agreement's hand-out until its
// position came back (its own return, else the agreement's, else now while it is out); its days
// out are the part of those spans within the period and before now, in days of 24 hours. The
// inventory keeps no purchase date: a tool counts as owned for the whole period up to now. Its
// income is the rent paid ("Оплачено") of its positions on agreements dated within the period. A
// tool is idle when it is not out now and has not been out for more than the given number of
// days (or never was).
struct ToolsReport
{
    static constexpr int DefaultIdleDays = 90;
    static constexpr int TopCount = 20;

    struct Tool
    {
        qint64 key = 0;
        qint64 type = 0;
        QString typeName;
        QString name; // manufacturer, model and serial number
        qint64 secondsOut = 0;
        Money income;
        bool outNow = false;
        QDateTime lastBack; // the end of its last span out; invalid when it never was out
        double daysOut() const { return double(secondsOut) / 86400.0; }
    };
    struct Type
    {
        qint64 key = 0;
        QString name;
        int tools = 0;
        qint64 secondsOut = 0;
        Money income;
    };

    ReportPeriod period;
    QDateTime now;
    int idleDays = DefaultIdleDays;
    qint64 secondsOwned = 0;    // of one tool: the period up to now
    std::vector<Tool> tools;    // by type, then name
    std::vector<Type> types;    // by name
    std::vector<size_t> top;    // indexes into tools: the most time out, at most TopCount
    std::vector<size_t> bottom; // the least time out, at most TopCount
    std::vector<size_t> idle;   // idle tools, the longest idle first

    static ToolsReport compute(SqlConnection& connection, const ReportPeriod& period, const QDateTime& now,
                               int idleDays = DefaultIdleDays);

    double daysOwned() const { return double(secondsOwned) / 86400.0; }
    // The share of the time owned that a tool or type was out, in percent.
    double share(qint64 secondsOut, int toolCount = 1) const;
    // Whole days since the tool was last out (as of now); -1 when it never was.
    qint64 idleFor(const Tool& tool) const;

    // One line per tool: type, tool, days out, days owned, share, income, idle days.
    ReportTable table() const;
    ReportTable typeTable() const;
    ReportTable idleTable() const;
};

} // namespace arenda
