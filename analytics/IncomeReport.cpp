#include "analytics/IncomeReport.h"

#include "dataset/DateTimeText.h"
#include "dataset/ProgramLocale.h"
#include "dataset/SqlConnection.h"

#include <QHash>

namespace arenda {

namespace {

struct Sums
{
    QHash<QDate, std::array<Money, IncomeReport::KindCount>> byBucket;
};

QDate bucketStart(const QDate& day, IncomeReport::Unit unit)
{
    switch (unit) {
    case IncomeReport::Unit::Day:
        return day;
    case IncomeReport::Unit::Week:
        return day.addDays(1 - day.dayOfWeek());
    case IncomeReport::Unit::Month:
        return QDate(day.year(), day.month(), 1);
    }
    return day;
}

QDate nextBucket(const QDate& first, IncomeReport::Unit unit)
{
    switch (unit) {
    case IncomeReport::Unit::Day:
        return first.addDays(1);
    case IncomeReport::Unit::Week:
        return first.addDays(7);
    case IncomeReport::Unit::Month:
        return first.addMonths(1);
    }
    return first.addDays(1);
}

// The income of the period by bucket (the bucket's first day, as the statements give it) and kind.
Sums sumsOf(SqlConnection& connection, const ReportPeriod& period, IncomeReport::Unit unit)
{
    const SqlDialect& sql = connection.dialect();
    Sums sums;
    const QString label = QStringLiteral("Доход");
    const auto add = [&](const QString& bucketText, int kind, qint64 units) {
        const QDate day = QDate::fromString(bucketText.left(10), Qt::ISODate);
        Money& amount = sums.byBucket[day][size_t(kind)];
        amount = amount.plus(Money::fromUnits(units), label);
    };
    const QString from = dateTimeToStorage(period.start());
    const QString to = dateTimeToStorage(period.end());
    {
        // Payments by their moment (index ixAgrPayDt).
        const auto query = connection.prepare(
            QStringLiteral("SELECT ") + sql.dateBucket(QStringLiteral("y.Dt"), unit) +
            QStringLiteral(" AS Bucket, y.Kind, sum(y.Amt) FROM AgrPay y WHERE y.Dt >= :from AND y.Dt < :to "
                           "AND ") +
            IncomeReport::paymentCondition() + QStringLiteral(" GROUP BY Bucket, y.Kind"));
        IncomeReport::bindPaymentCondition(*query);
        query->bind(QStringLiteral("from"), from);
        query->bind(QStringLiteral("to"), to);
        while (query->next()) {
            const qint64 kind = query->int64(1);
            // Rent given back is less rent.
            if (kind == 7)
                add(query->text(0), IncomeReport::Rent, -query->int64(2));
            else
                add(query->text(0), kind == 6 ? IncomeReport::DepositsKept : int(kind - 1), query->int64(2));
        }
    }
    {
        // Agreements without money movements: their positions' "Оплачено" on the agreement's date
        // (index ixRntAgrDt, then the positions and movements by agreement).
        const auto query = connection.prepare(
            QStringLiteral("SELECT ") + sql.dateBucket(QStringLiteral("a.Dt"), unit) +
            QStringLiteral(" AS Bucket, sum(p.Pay) FROM RntAgr a JOIN ArgObj p ON p.Agr = a.RntAgrID WHERE "
                           "a.Dt >= :from AND a.Dt < :to AND p.Pay IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                           "AgrPay y WHERE y.Agr = a.RntAgrID) GROUP BY Bucket"));
        query->bind(QStringLiteral("from"), from);
        query->bind(QStringLiteral("to"), to);
        while (query->next())
            if (!query->isNull(1))
                add(query->text(0), IncomeReport::Rent, query->int64(1));
    }
    return sums;
}

} // namespace

QString IncomeReport::paymentCondition()
{
    return QStringLiteral(
        "(y.Kind IN (6, 7) OR (y.Kind IN (1, 2, 3) AND COALESCE(y.Note, '') <> :fromDeposit))");
}

QString IncomeReport::signedAmount()
{
    return QStringLiteral("CASE WHEN y.Kind = 7 THEN -y.Amt ELSE y.Amt END");
}

void IncomeReport::bindPaymentCondition(SqlStatement& statement)
{
    // The rows of a kept deposit's share that paid a debt, as the return writes them.
    statement.bind(QStringLiteral("fromDeposit"), QStringLiteral("из залога"));
}

QString IncomeReport::kindTitle(int kind)
{
    switch (kind) {
    case Rent:
        return QStringLiteral("Аренда");
    case LateFees:
        return QStringLiteral("Просрочка");
    case Damage:
        return QStringLiteral("Ущерб и прочее");
    case DepositsKept:
        return QStringLiteral("Удержано из залогов");
    default:
        return QString();
    }
}

QString IncomeReport::unitTitle(Unit unit)
{
    switch (unit) {
    case Unit::Day:
        return QStringLiteral("День");
    case Unit::Week:
        return QStringLiteral("Неделя");
    case Unit::Month:
        return QStringLiteral("Месяц");
    }
    return QString();
}

IncomeReport IncomeReport::compute(SqlConnection& connection, const ReportPeriod& period, Unit unit)
{
    IncomeReport report;
    report.period = period;
    report.unit = unit;
    const Sums now = sumsOf(connection, period, unit);
    const ReportPeriod before = period.yearBefore();
    const Sums then = sumsOf(connection, before, unit);
    const QString label = QStringLiteral("Доход");

    // The buckets of the period; a bucket that begins before the period is named by its first day
    // within it.
    for (QDate first = bucketStart(period.first, unit); first <= period.last;
         first = nextBucket(first, unit)) {
        Bucket bucket;
        bucket.first = std::max(first, period.first);
        if (const auto found = now.byBucket.constFind(first); found != now.byBucket.constEnd())
            bucket.amounts = *found;
        for (int kind = 0; kind < KindCount; ++kind) {
            bucket.total = bucket.total.plus(bucket.amounts[size_t(kind)], label);
            report.totals[size_t(kind)] =
                report.totals[size_t(kind)].plus(bucket.amounts[size_t(kind)], label);
        }
        report.total = report.total.plus(bucket.total, label);
        report.buckets.push_back(bucket);
    }
    // A year before, bucket by bucket in the same order.
    size_t i = 0;
    for (QDate first = bucketStart(before.first, unit); first <= before.last && i < report.buckets.size();
         first = nextBucket(first, unit), ++i) {
        if (const auto found = then.byBucket.constFind(first); found != then.byBucket.constEnd()) {
            for (const Money& amount : *found)
                report.buckets[i].yearBefore = report.buckets[i].yearBefore.plus(amount, label);
            report.hasYearBefore = true;
        }
        report.totalYearBefore = report.totalYearBefore.plus(report.buckets[i].yearBefore, label);
    }
    return report;
}

QString IncomeReport::label(const Bucket& bucket) const
{
    switch (unit) {
    case Unit::Day:
        return bucket.first.toString(QStringLiteral("dd.MM.yyyy"));
    case Unit::Week:
        return QStringLiteral("нед. ") + bucket.first.toString(QStringLiteral("dd.MM.yyyy"));
    case Unit::Month:
        return programLocale().standaloneMonthName(bucket.first.month()) + QLatin1Char(' ') +
               QString::number(bucket.first.year());
    }
    return QString();
}

ReportTable IncomeReport::table() const
{
    ReportTable t;
    t.title = QStringLiteral("Доходы");
    t.addColumn(QStringLiteral("Период"), ReportTable::Kind::Text);
    for (int kind = 0; kind < KindCount; ++kind)
        t.addColumn(kindTitle(kind), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Итого"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Год назад"), ReportTable::Kind::Money);
    for (const Bucket& bucket : buckets) {
        std::vector<QVariant> row{label(bucket)};
        for (const Money& amount : bucket.amounts)
            row.push_back(QVariant::fromValue(amount));
        row.push_back(QVariant::fromValue(bucket.total));
        row.push_back(hasYearBefore ? QVariant::fromValue(bucket.yearBefore) : QVariant());
        t.rows.push_back(std::move(row));
    }
    return t;
}

} // namespace arenda
