#pragma once

#include "analytics/ReportPeriod.h"
#include "analytics/ReportTable.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// The clients by what the desk took in from them over a period (counted as the income report
// counts it), and every client with a debt now: the sum of what their agreements owe by the
// desk's rules (an agreement still out as if returned now), counting only agreements handed out
// by now (a booking owes nothing yet) that owe more than nothing, as the status line's total does.
struct ClientsReport
{
    static constexpr int TopCount = 20;

    struct Client
    {
        qint64 key = 0;
        QString name;
        QString telephone;
        Money income;
        Money debt;
        int agreementsOwing = 0;
    };

    ReportPeriod period;
    QDateTime now;
    // Every client with income in the period or a debt: the most income first, then the most debt.
    std::vector<Client> clients;
    std::vector<size_t> top; // the first TopCount with income
    Money totalIncome;
    Money totalDebt;

    static ClientsReport compute(SqlConnection& connection, const ReportPeriod& period, const QDateTime& now);

    // One line per client.
    ReportTable table() const;
};

} // namespace arenda
