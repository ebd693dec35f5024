#pragma once

#include "analytics/ReportPeriod.h"
#include "analytics/ReportTable.h"
#include "dataset/Money.h"
#include "dataset/SqlDialect.h"

#include <QDate>
#include <array>
#include <vector>

namespace arenda {

class SqlConnection;
class SqlStatement;

// What the desk took in over a period, by day, week or month and by kind: rent paid, late fees
// paid, damage and other charges paid, and deposits kept (the money movements of those kinds, by
// their moment). A kept deposit's share that paid a debt is recorded twice at the counter (as
// the rent, fee or charge it paid, noted «из залога», and in the kept deposit's total): it is
// counted once, as a deposit kept. An agreement without any money movement (made before they
// were recorded) counts its positions' "Оплачено" as rent, on the agreement's date. The same
// days a year before are counted too, bucket by bucket.
struct IncomeReport
{
    using Unit = SqlDialect::DateUnit;
    enum Kind
    {
        Rent,
        LateFees,
        Damage,
        DepositsKept,
        KindCount
    };
    static QString kindTitle(int kind);
    // The money movements (alias "y") that are income, as a condition; its parameter is bound by
    // bindPaymentCondition.
    static QString paymentCondition();
    static void bindPaymentCondition(SqlStatement& statement);
    // A movement's amount as income: rent given back (kind 7) counts against it.
    static QString signedAmount();
    // "День", "Неделя", "Месяц".
    static QString unitTitle(Unit unit);

    struct Bucket
    {
        QDate first; // the first day of the day, week (Monday) or month; never before the period
        std::array<Money, KindCount> amounts{};
        Money total;
        Money yearBefore; // the total of the same bucket a year before
    };

    ReportPeriod period;
    Unit unit = Unit::Month;
    std::vector<Bucket> buckets; // every bucket of the period, in order, empty ones too
    std::array<Money, KindCount> totals{};
    Money total;
    Money totalYearBefore;
    bool hasYearBefore = false; // anything was taken in the same days a year before

    static IncomeReport compute(SqlConnection& connection, const ReportPeriod& period, Unit unit);

    // "Период", the kinds, "Итого", "Год назад"; one line per bucket.
    ReportTable table() const;
    // The bucket's label: "05.01.2027", "нед. 04.01.2027", "январь 2027".
    QString label(const Bucket& bucket) const;
};

} // namespace arenda
