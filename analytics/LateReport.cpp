#include "analytics/LateReport.h"

#include "analytics/BalanceReader.h"
#include "analytics/ReportPeriod.h"
#include "data/Settlement.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace arenda {

namespace {

// Open agreements past their planned return with a position still out.
const QString LateCondition = QStringLiteral(
    "a.FactRtnDt IS NULL AND a.RtnDt < :now AND a.IssDt <= :now AND EXISTS (SELECT 1 FROM ArgObj o WHERE "
    "o.Agr = a.RntAgrID AND o.RtnDt IS NULL)");

} // namespace

QString LateReport::bucketTitle(int bucket)
{
    switch (bucket) {
    case 0:
        return QStringLiteral("1–3 дн.");
    case 1:
        return QStringLiteral("4–7 дн.");
    case 2:
        return QStringLiteral("8–30 дн.");
    case 3:
        return QStringLiteral("более 30 дн.");
    default:
        return QString();
    }
}

int LateReport::bucketOf(qint64 daysLate)
{
    if (daysLate <= 3)
        return 0;
    if (daysLate <= 7)
        return 1;
    if (daysLate <= 30)
        return 2;
    return 3;
}

LateReport LateReport::compute(SqlConnection& connection, const QDateTime& now)
{
    LateReport report;
    report.now = now;
    const QString nowText = dateTimeToStorage(now);
    const SqlDialect& sql = connection.dialect();
    QHash<qint64, size_t> index;
    {
        const auto query = connection.prepare(
            QStringLiteral(
                "SELECT a.RntAgrID, a.N, c.Nm, c.Tel, a.IssDt, a.RtnDt, (:nowSeconds - %1 + 86399) / "
                "86400, (SELECT count(*) FROM ArgObj o WHERE o.Agr = a.RntAgrID AND o.RtnDt IS NULL), "
                "(SELECT sum(o.Prc) FROM ArgObj o WHERE o.Agr = a.RntAgrID AND o.RtnDt IS NULL) FROM "
                "RntAgr a LEFT JOIN Clnt c ON c.ClntID = a.Clnt WHERE ")
                .arg(sql.epochSeconds(QStringLiteral("a.RtnDt"))) +
            LateCondition);
        query->bind(QStringLiteral("now"), nowText);
        query->bind(QStringLiteral("nowSeconds"), epochSeconds(now));
        while (query->next()) {
            Agreement agreement;
            agreement.key = query->int64(0);
            agreement.number = query->text(1);
            agreement.client = query->text(2);
            agreement.telephone = query->text(3);
            agreement.handedOut = dateTimeFromStorage(query->text(4));
            agreement.returnDue = dateTimeFromStorage(query->text(5));
            agreement.daysLate = std::max<qint64>(1, query->int64(6));
            agreement.bucket = bucketOf(agreement.daysLate);
            agreement.toolsOut = int(query->int64(7));
            agreement.value = query->isNull(8) ? Money() : Money::fromUnits(query->int64(8));
            index.insert(agreement.key, report.agreements.size());
            report.agreements.push_back(std::move(agreement));
        }
    }
    const RentalRules rules = readRentalRules(connection);
    const QHash<qint64, AgreementBalance> balances =
        BalanceReader::read(connection, rules, LateCondition, {{QStringLiteral("now"), nowText}});
    for (auto it = balances.constBegin(); it != balances.constEnd(); ++it) {
        const auto found = index.constFind(it.key());
        if (found != index.constEnd())
            report.agreements[*found].owed = std::max(Money(), it->owed(rules, now));
    }
    std::sort(report.agreements.begin(), report.agreements.end(), [](const Agreement& a, const Agreement& b) {
        return a.daysLate != b.daysLate ? a.daysLate > b.daysLate : a.key < b.key;
    });
    std::array<QSet<QString>, BucketCount> clients;
    const QString label = QStringLiteral("Просрочено");
    for (const Agreement& agreement : report.agreements) {
        Bucket& bucket = report.buckets[size_t(agreement.bucket)];
        ++bucket.agreements;
        clients[size_t(agreement.bucket)].insert(agreement.client);
        bucket.owed = bucket.owed.plus(agreement.owed, label);
        bucket.value = bucket.value.plus(agreement.value, label);
    }
    for (int i = 0; i < BucketCount; ++i)
        report.buckets[size_t(i)].clients = int(clients[size_t(i)].size());
    return report;
}

ReportTable LateReport::table() const
{
    ReportTable t;
    t.title = QStringLiteral("Просроченные договоры");
    t.addColumn(QStringLiteral("Просрочка"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Договор"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Клиент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Телефон"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Выдан"), ReportTable::Kind::DateTime);
    t.addColumn(QStringLiteral("Вернуть до"), ReportTable::Kind::DateTime);
    t.addColumn(QStringLiteral("Дней просрочки"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Инструментов"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Долг"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Рын. стоимость"), ReportTable::Kind::Money);
    for (const Agreement& a : agreements)
        t.rows.push_back({bucketTitle(a.bucket), a.number, a.client, a.telephone, a.handedOut, a.returnDue,
                          a.daysLate, qint64(a.toolsOut), QVariant::fromValue(a.owed),
                          QVariant::fromValue(a.value)});
    return t;
}

ReportTable LateReport::bucketTable() const
{
    ReportTable t;
    t.title = QStringLiteral("Просрочки по срокам");
    t.addColumn(QStringLiteral("Просрочка"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Договоров"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Клиентов"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Долг"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Рын. стоимость"), ReportTable::Kind::Money);
    for (int i = 0; i < BucketCount; ++i) {
        const Bucket& b = buckets[size_t(i)];
        t.rows.push_back({bucketTitle(i), qint64(b.agreements), qint64(b.clients),
                          QVariant::fromValue(b.owed), QVariant::fromValue(b.value)});
    }
    return t;
}

} // namespace arenda
