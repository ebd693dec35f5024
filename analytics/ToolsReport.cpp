#include "analytics/ToolsReport.h"

#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <limits>

namespace arenda {

namespace {

// The manufacturer, model and serial number, each trimmed, with blanks between.
QString joined(std::initializer_list<QString> parts)
{
    QString text;
    for (const QString& part : parts) {
        const QString kept = part.trimmed();
        if (kept.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += kept;
    }
    return text;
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

    // The types by name, the manufacturers by key.
    QHash<qint64, QString> typeNames;
    QHash<qint64, QString> brandNames;
    {
        const auto query = connection.prepare(QStringLiteral("SELECT TpID, TpNm FROM Tp"));
        while (query->next())
            typeNames.insert(query->int64(0), query->text(1));
    }
    {
        const auto query = connection.prepare(QStringLiteral("SELECT BrndID, BrndNm FROM Brnd"));
        while (query->next())
            brandNames.insert(query->int64(0), query->text(1));
    }
    // The inventory, by its key.
    QHash<qint64, size_t> index;
    {
        const auto query = connection.prepare(
            QStringLiteral("SELECT RntObjID, Tp, Brnd, Mdl, SN FROM RntObj ORDER BY RntObjID"));
        while (query->next()) {
            Tool tool;
            tool.key = query->int64(0);
            tool.type = query->isNull(1) ? 0 : query->int64(1);
            tool.typeName = typeNames.value(tool.type);
            tool.name = joined({query->isNull(2) ? QString() : brandNames.value(query->int64(2)),
                                query->text(3), query->text(4)});
            report.tools.push_back(std::move(tool));
        }
        index.reserve(qsizetype(report.tools.size()));
        for (size_t i = 0; i < report.tools.size(); ++i)
            index.insert(report.tools[i].key, i);
    }
    const auto each = [&](SqlStatement& query, const std::function<void(Tool&)>& take) {
        while (query.next()) {
            const auto found = index.constFind(query.int64(0));
            if (found != index.constEnd())
                take(report.tools[*found]);
        }
    };
    const SqlDialect& sql = connection.dialect();
    const QString nowText = dateTimeToStorage(now);
    {
        // In one pass over the positions handed out before now: each one's time out within the
        // period (counted only for a span that reaches into it), its rent paid when its agreement
        // is dated within the period, and the end of the tool's last span (now while it is out).
        // A server sums whole numbers as decimals: the seconds are cast back.
        const QString back = QStringLiteral("COALESCE(%1, %2, :now)")
                                 .arg(sql.epochSeconds(QStringLiteral("p.RtnDt")),
                                      sql.epochSeconds(QStringLiteral("a.FactRtnDt")));
        const QString overlap =
            sql.least(back, QStringLiteral(":end")) + QStringLiteral(" - ") +
            sql.greatest(sql.epochSeconds(QStringLiteral("a.IssDt")), QStringLiteral(":from"));
        const auto query = connection.prepare(
            QStringLiteral(
                "SELECT p.Obj, CAST(sum(CASE WHEN a.IssDt < :endText AND COALESCE(p.RtnDt, a.FactRtnDt, "
                ":nowText) > :fromText THEN %1 ELSE 0 END) AS bigint), sum(CASE WHEN a.Dt >= "
                ":periodStart AND a.Dt < :periodEnd THEN p.Pay END), max(COALESCE(p.RtnDt, a.FactRtnDt, "
                ":nowText)) FROM RntAgr a CROSS JOIN ArgObj p WHERE p.Agr = a.RntAgrID AND a.IssDt <= "
                ":nowText GROUP BY p.Obj")
                .arg(overlap));
        query->bind(QStringLiteral("now"), epochSeconds(now));
        query->bind(QStringLiteral("from"), from);
        query->bind(QStringLiteral("end"), end);
        query->bind(QStringLiteral("fromText"), dateTimeToStorage(period.start()));
        query->bind(QStringLiteral("endText"),
                    dateTimeToStorage(QDateTime::fromSecsSinceEpoch(end, Qt::UTC)));
        query->bind(QStringLiteral("nowText"), nowText);
        query->bind(QStringLiteral("periodStart"), dateTimeToStorage(period.start()));
        query->bind(QStringLiteral("periodEnd"), dateTimeToStorage(period.end()));
        each(*query, [&](Tool& tool) {
            tool.secondsOut = std::max<qint64>(0, query->int64(1));
            if (!query->isNull(2))
                tool.income = Money::fromUnits(query->int64(2));
            const QString last = query->text(3);
            tool.outNow = last >= nowText;
            tool.lastBack = dateTimeFromStorage(last);
        });
    }

    // By type, the types by name; within a type by key.
    std::vector<qint64> typeOrder;
    for (auto it = typeNames.constBegin(); it != typeNames.constEnd(); ++it)
        typeOrder.push_back(it.key());
    std::sort(typeOrder.begin(), typeOrder.end(), [&](qint64 a, qint64 b) {
        const int byName = QString::localeAwareCompare(typeNames.value(a), typeNames.value(b));
        return byName != 0 ? byName < 0 : a < b;
    });
    QHash<qint64, size_t> rank;
    for (size_t i = 0; i < typeOrder.size(); ++i)
        rank.insert(typeOrder[i], i + 1); // 0: tools without a type, first
    std::vector<std::vector<Tool>> byType(typeOrder.size() + 1);
    for (Tool& tool : report.tools)
        byType[rank.value(tool.type, 0)].push_back(std::move(tool));
    report.tools.clear();
    for (std::vector<Tool>& tools : byType)
        for (Tool& tool : tools)
            report.tools.push_back(std::move(tool));

    const QString label = QStringLiteral("Доход");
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
        const qint64 idleDaysNow = report.idleFor(tool);
        if (!tool.outNow && (idleDaysNow < 0 || idleDaysNow > idleDays))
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
    // Never out first, then the longest idle.
    std::vector<qint64> idleFor(report.tools.size(), 0);
    for (size_t i : report.idle) {
        const qint64 days = report.idleFor(report.tools[i]);
        idleFor[i] = days < 0 ? std::numeric_limits<qint64>::max() : days;
    }
    std::stable_sort(report.idle.begin(), report.idle.end(),
                     [&](size_t a, size_t b) { return idleFor[a] > idleFor[b]; });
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
