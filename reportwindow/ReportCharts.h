#pragma once

class QChart;

namespace arenda {

struct ClientsReport;
struct IncomeReport;
struct LateReport;
struct ToolsReport;

// The charts above the reports' tables (Qt Charts): each a new chart the caller owns; amounts in
// roubles.
namespace reportcharts {

// Stacked bars of the kinds by bucket, and a line of the same buckets a year before where there
// was income then.
QChart* income(const IncomeReport& report);
// The 20 tools with the most time out (top) or the least (bottom) as horizontal bars of their
// share of the time owned.
QChart* tools(const ToolsReport& report, bool top);
// What the late agreements owe and the market value of their tools out, by bucket.
QChart* late(const LateReport& report);
// The 20 clients with the most income, as horizontal bars.
QChart* clients(const ClientsReport& report);

} // namespace reportcharts

} // namespace arenda
