#include "analytics/ToolsReport.h"

#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QHash>
#include <algorithm>

namespace arenda {

namespace {

QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(QLatin1Char(' '));
}

} // namespace

double ToolsReport::share(qint64 secondsOut, int toolCount) const
{
    if (secondsOwned <= 0 || toolCount <= 0)
        return 0;
    return 100.0 * double(secondsOut) / (double(secondsOwned) * toolCount);
}

qint64 ToolsReport::idleFor(const Tool& tool) const
{
    if (tool.outNow)
        return 0;
    if (!tool.lastBack.isValid())
        return -1;
    return std::max<qint64>(0, tool.lastBack.secsTo(now) / 86400);
}

ToolsReport ToolsReport::compute(SqlConnection& connection, const ReportPeriod& period, const QDateTime& now,
                                 int idleDays)
{
    ToolsReport report;
    report.period = period;
    report.now = now;
    report.idleDays = idleDays;
    const qint64 from = epochSeconds(period.start());
    const qint64 end = std::min(epochSeconds(period.end()), epochSeconds(now));
    report.secondsOwned = std::max<qint64>(0, end - from);

    // The inventory, by type and name.
    QHash<qint64, size_t> byKey;
    {
        const auto query = connection.prepare(QStringLiteral(
            "SELECT o.RntObjID, o.Tp, t.TpNm, b.BrndNm, o.Mdl, o.SN FROM RntObj o LEFT JOIN Tp t ON t.TpID = "
            "o.Tp LEFT JOIN Brnd b ON b.BrndID = o.Brnd"));
        while (query->next()) {
            Tool tool;
            tool.key = query->int64(0);
            tool.type = query->isNull(1) ? 0 : query->int64(1);
            tool.typeName = query->text(2);
            tool.name = joined({query->text(3), query->text(4), query->text(5)});
            report.tools.push_back(std::move(tool));
        }
    }
    // Every position handed out before now (a server sums whole numbers as decimals: the seconds
    // are cast back): its time out within the period, the end of its span
    // (now while it is out), and its rent paid when its agreement is dated in the period.
    {
        const SqlDialect& sql = connection.dialect();
        const QString handedOut = sql.epochSeconds(QStringLiteral("a.IssDt"));
        const QString back = QStringLiteral("COALESCE(%1, %2, :now)")
                                 .arg(sql.epochSeconds(QStringLiteral("p.RtnDt")),
                                      sql.epochSeconds(QStringLiteral("a.FactRtnDt")));
        const auto query = connection.prepare(
            QStringLiteral(
                "SELECT Obj, CAST(sum(CASE WHEN Hi > Lo THEN Hi - Lo ELSE 0 END) AS bigint), max(Back), "
                "sum(Paid) "
                "FROM ("
                "SELECT Obj, Back, Paid, CASE WHEN Iss > :from THEN Iss ELSE :from END AS Lo, "
                "CASE WHEN Back < :end THEN Back ELSE :end END AS Hi FROM ("
                "SELECT p.Obj AS Obj, %1 AS Iss, %2 AS Back, CASE WHEN a.Dt >= :periodStart AND a.Dt < "
                ":periodEnd THEN p.Pay END AS Paid FROM ArgObj p JOIN RntAgr a ON a.RntAgrID = p.Agr "
                "WHERE a.IssDt <= :nowText) AS Spans) AS Parts GROUP BY Obj")
                .arg(handedOut, back));
        query->bind(QStringLiteral("now"), epochSeconds(now));
        query->bind(QStringLiteral("from"), from);
        query->bind(QStringLiteral("end"), end);
        query->bind(QStringLiteral("periodStart"), dateTimeToStorage(period.start()));
        query->bind(QStringLiteral("periodEnd"), dateTimeToStorage(period.end()));
        query->bind(QStringLiteral("nowText"), dateTimeToStorage(now));
        QHash<qint64, size_t> index;
        for (size_t i = 0; i < report.tools.size(); ++i)
            index.insert(report.tools[i].key, i);
        const qint64 nowSeconds = epochSeconds(now);
        while (query->next()) {
            const auto found = index.constFind(query->int64(0));
            if (found == index.constEnd())
                continue;
            Tool& tool = report.tools[*found];
            tool.secondsOut = query->int64(1);
            const qint64 last = query->int64(2);
            tool.outNow = last >= nowSeconds;
            tool.lastBack = QDateTime::fromSecsSinceEpoch(last, Qt::UTC);
            if (!query->isNull(3))
                tool.income = Money::fromUnits(query->int64(3));
        }
    }

    const QString label = QStringLiteral("Доход");
    std::sort(report.tools.begin(), report.tools.end(), [](const Tool& a, const Tool& b) {
        const int byType = QString::localeAwareCompare(a.typeName, b.typeName);
        if (byType != 0)
            return byType < 0;
        const int byName = QString::localeAwareCompare(a.name, b.name);
        return byName != 0 ? byName < 0 : a.key < b.key;
    });
    for (size_t i = 0; i < report.tools.size(); ++i) {
        const Tool& tool = report.tools[i];
        if (report.types.empty() || report.types.back().key != tool.type) {
            Type type;
            type.key = tool.type;
            type.name = tool.typeName;
            report.types.push_back(type);
        }
        Type& type = report.types.back();
        ++type.tools;
        type.secondsOut += tool.secondsOut;
        type.income = type.income.plus(tool.income, label);
        const qint64 idle = report.idleFor(tool);
        if (!tool.outNow && (idle < 0 || idle > idleDays))
            report.idle.push_back(i);
    }
    std::vector<size_t> order(report.tools.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return report.tools[a].secondsOut > report.tools[b].secondsOut;
    });
    const size_t n = std::min<size_t>(TopCount, order.size());
    report.top.assign(order.begin(), order.begin() + qsizetype(n));
    report.bottom.assign(order.rbegin(), order.rbegin() + qsizetype(n));
    std::stable_sort(report.idle.begin(), report.idle.end(), [&](size_t a, size_t b) {
        const qint64 ia = report.idleFor(report.tools[a]);
        const qint64 ib = report.idleFor(report.tools[b]);
        // Never out first, then the longest idle.
        return (ia < 0 ? std::numeric_limits<qint64>::max() : ia) >
               (ib < 0 ? std::numeric_limits<qint64>::max() : ib);
    });
    return report;
}

ReportTable ToolsReport::table() const
{
    ReportTable t;
    t.title = QStringLiteral("Инструменты в работе");
    t.addColumn(QStringLiteral("Тип"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Инструмент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Дней в аренде"), ReportTable::Kind::Days);
    t.addColumn(QStringLiteral("Дней в наличии"), ReportTable::Kind::Days);
    t.addColumn(QStringLiteral("Доля времени в аренде, %"), ReportTable::Kind::Percent);
    t.addColumn(QStringLiteral("Доход"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Простаивает, дней"), ReportTable::Kind::Integer);
    for (const Tool& tool : tools) {
        const qint64 idleDaysNow = idleFor(tool);
        t.rows.push_back({tool.typeName, tool.name, tool.daysOut(), daysOwned(), share(tool.secondsOut),
                          QVariant::fromValue(tool.income),
                          idleDaysNow < 0 ? QVariant() : QVariant(idleDaysNow)});
    }
    return t;
}

ReportTable ToolsReport::typeTable() const
{
    ReportTable t;
    t.title = QStringLiteral("Инструменты в работе по типам");
    t.addColumn(QStringLiteral("Тип"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Инструментов"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Дней в аренде"), ReportTable::Kind::Days);
    t.addColumn(QStringLiteral("Дней в наличии"), ReportTable::Kind::Days);
    t.addColumn(QStringLiteral("Доля времени в аренде, %"), ReportTable::Kind::Percent);
    t.addColumn(QStringLiteral("Доход"), ReportTable::Kind::Money);
    for (const Type& type : types)
        t.rows.push_back({type.name, qint64(type.tools), double(type.secondsOut) / 86400.0,
                          daysOwned() * type.tools, share(type.secondsOut, type.tools),
                          QVariant::fromValue(type.income)});
    return t;
}

ReportTable ToolsReport::idleTable() const
{
    ReportTable t;
    t.title = QStringLiteral("Простаивают больше %1 дн.").arg(idleDays);
    t.addColumn(QStringLiteral("Тип"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Инструмент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Последний возврат"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Простаивает, дней"), ReportTable::Kind::Integer);
    for (size_t i : idle) {
        const Tool& tool = tools[i];
        const qint64 days = idleFor(tool);
        t.rows.push_back({tool.lastBack.isValid() ? QVariant(formatDate(tool.lastBack))
                                                  : QVariant(QStringLiteral("не выдавался")),
                          days < 0 ? QVariant() : QVariant(days)});
        t.rows.back().insert(t.rows.back().begin(), {tool.typeName, tool.name});
    }
    return t;
}

} // namespace arenda
