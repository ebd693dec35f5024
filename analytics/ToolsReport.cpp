#include "analytics/ToolsReport.h"

#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <QHash>
#include <algorithm>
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

// The same from the engine's UTF-8 bytes, made into one text at the end: the inventory has
// hundreds of thousands of names. A part that begins or ends with a byte beyond ASCII (which
// may be a blank of another script) is left to joined().
class NameJoiner
{
public:
    // The part without blanks of ASCII at its ends; false when it may have others there.
    static bool trimmed(QByteArrayView& part)
    {
        while (!part.isEmpty() && isBlank(part.front()))
            part = part.sliced(1);
        while (!part.isEmpty() && isBlank(part.back()))
            part.chop(1);
        return part.isEmpty() || (uchar(part.front()) < 0x80 && uchar(part.back()) < 0x80);
    }
    void add(QByteArrayView part)
    {
        if (part.isEmpty())
            return;
        if (!m_text.isEmpty())
            m_text += ' ';
        m_text += part;
    }
    QString take()
    {
        const QString text = QString::fromUtf8(m_text);
        m_text.clear();
        return text;
    }

private:
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    QByteArray m_text;
};

// Places in a list by the rows' keys: a table as long as the keys' range when the keys lie close
// together (as a database's keys do), else a hash.
class KeyIndex
{
public:
    static constexpr size_t None = std::numeric_limits<size_t>::max();

    // keys in any order, each once
    explicit KeyIndex(const std::vector<qint64>& keys)
    {
        if (keys.empty())
            return;
        const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
        m_first = *low;
        const quint64 range = quint64(*high) - quint64(m_first);
        if (range < 8 * quint64(keys.size()) + 4096) {
            m_table.assign(size_t(range) + 1, Absent);
            for (size_t i = 0; i < keys.size(); ++i)
                m_table[size_t(keys[i] - m_first)] = quint32(i);
        } else {
            m_hash.reserve(qsizetype(keys.size()));
            for (size_t i = 0; i < keys.size(); ++i)
                m_hash.insert(keys[i], i);
        }
    }
    size_t find(qint64 key) const
    {
        if (m_table.empty())
            return m_hash.value(key, None);
        if (key < m_first || quint64(key) - quint64(m_first) >= m_table.size())
            return None;
        const quint32 at = m_table[size_t(key - m_first)];
        return at == Absent ? None : size_t(at);
    }

private:
    static constexpr quint32 Absent = std::numeric_limits<quint32>::max();
    qint64 m_first = 0;
    std::vector<quint32> m_table;
    QHash<qint64, size_t> m_hash;
};

// Each tool's time out within the period, its income and the end of its last span: the
// agreements handed out by now with their dates, then one pass over the positions, summed here
// (a grouped statement spends most of its time on the dates' seconds, the join and the groups
// of hundreds of thousands of tools). A position is out from its agreement's hand-out until it
// came back (its own return, else the agreement's, else now while it is out); its time within
// the period [from, end) counts for a span that reaches into it, its rent paid when its
// agreement is dated within the period, and the end of the tool's last span (now while it is
// out).
void sumPositions(SqlConnection& connection, ToolsReport& report, qint64 from, qint64 end)
{
    constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
    const auto secondsAt = [](const SqlStatement& query, int column, qint64& value) {
        return !query.isNull(column) && secondsFromStorage(query.utf8(column), value);
    };
    struct Dates
    {
        qint64 handedOut = 0;
        qint64 returned = NoDate;
        qint64 dated = NoDate;
    };
    std::vector<qint64> agreements;
    std::vector<Dates> dates;
    {
        const auto query = connection.prepare(
            QStringLiteral("SELECT RntAgrID, IssDt, FactRtnDt, Dt FROM RntAgr WHERE IssDt <= :now"));
        query->bind(QStringLiteral("now"), dateTimeToStorage(report.now));
        while (query->next()) {
            Dates d;
            secondsAt(*query, 1, d.handedOut);
            secondsAt(*query, 2, d.returned);
            secondsAt(*query, 3, d.dated);
            agreements.push_back(query->int64(0));
            dates.push_back(d);
        }
    }
    const KeyIndex agreementIndex(agreements);
    std::vector<qint64> tools(report.tools.size());
    for (size_t i = 0; i < tools.size(); ++i)
        tools[i] = report.tools[i].key;
    const KeyIndex toolIndex(tools);

    struct Sums
    {
        qint64 seconds = 0;
        qint64 lastBack = NoDate; // never handed out
        Money income;
    };
    std::vector<Sums> sums(report.tools.size());
    const qint64 now = epochSeconds(report.now);
    const qint64 periodEnd = epochSeconds(report.period.end());
    const QString label = QStringLiteral("Доход");
    const auto query = connection.prepare(QStringLiteral("SELECT Agr, Obj, RtnDt, Pay FROM ArgObj"));
    while (query->next()) {
        if (query->isNull(0) || query->isNull(1))
            continue;
        const size_t agreement = agreementIndex.find(query->int64(0));
        const size_t tool = agreement == KeyIndex::None ? KeyIndex::None : toolIndex.find(query->int64(1));
        if (tool == KeyIndex::None)
            continue;
        const Dates& d = dates[agreement];
        Sums& sum = sums[tool];
        qint64 back = 0;
        if (!secondsAt(*query, 2, back))
            back = d.returned != NoDate ? d.returned : now;
        if (d.handedOut < end && back > from)
            sum.seconds += std::min(back, end) - std::max(d.handedOut, from);
        if (d.dated != NoDate && d.dated >= from && d.dated < periodEnd && !query->isNull(3))
            sum.income = sum.income.plus(Money::fromUnits(query->int64(3)), label);
        sum.lastBack = std::max(sum.lastBack, back);
    }
    for (size_t i = 0; i < report.tools.size(); ++i) {
        const Sums& sum = sums[i];
        if (sum.lastBack == NoDate)
            continue;
        ToolsReport::Tool& tool = report.tools[i];
        tool.secondsOut = std::max<qint64>(0, sum.seconds);
        tool.income = sum.income;
        tool.outNow = sum.lastBack >= now;
        tool.lastBack = QDateTime::fromSecsSinceEpoch(sum.lastBack, Qt::UTC);
    }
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

    // The types by name, the manufacturers by key (their names also trimmed, in UTF-8).
    QHash<qint64, QString> typeNames;
    QHash<qint64, QString> brandNames;
    QHash<qint64, QByteArray> brandBytes;
    {
        const auto query = connection.prepare(QStringLiteral("SELECT TpID, TpNm FROM Tp"));
        while (query->next())
            typeNames.insert(query->int64(0), query->text(1));
    }
    {
        const auto query = connection.prepare(QStringLiteral("SELECT BrndID, BrndNm FROM Brnd"));
        while (query->next()) {
            brandNames.insert(query->int64(0), query->text(1));
            brandBytes.insert(query->int64(0), query->text(1).trimmed().toUtf8());
        }
    }
    // The inventory by its key, then by type (the types by name; tools without a type first).
    {
        std::vector<Tool> byKey;
        const auto query = connection.prepare(
            QStringLiteral("SELECT RntObjID, Tp, Brnd, Mdl, SN FROM RntObj ORDER BY RntObjID"));
        NameJoiner name;
        while (query->next()) {
            Tool tool;
            tool.key = query->int64(0);
            tool.type = query->isNull(1) ? 0 : query->int64(1);
            tool.typeName = typeNames.value(tool.type);
            const bool branded = !query->isNull(2);
            const qint64 brand = branded ? query->int64(2) : 0;
            QByteArrayView model = query->isNull(3) ? QByteArrayView() : query->utf8(3);
            QByteArrayView serial = query->isNull(4) ? QByteArrayView() : query->utf8(4);
            if (NameJoiner::trimmed(model) && NameJoiner::trimmed(serial)) {
                name.add(branded ? brandBytes.value(brand) : QByteArray());
                name.add(model);
                name.add(serial);
                tool.name = name.take();
            } else {
                tool.name =
                    joined({branded ? brandNames.value(brand) : QString(), query->text(3), query->text(4)});
            }
            byKey.push_back(std::move(tool));
        }
        std::vector<qint64> typeOrder;
        for (auto it = typeNames.constBegin(); it != typeNames.constEnd(); ++it)
            typeOrder.push_back(it.key());
        std::sort(typeOrder.begin(), typeOrder.end(), [&](qint64 a, qint64 b) {
            const int byName = QString::localeAwareCompare(typeNames.value(a), typeNames.value(b));
            return byName != 0 ? byName < 0 : a < b;
        });
        QHash<qint64, size_t> rank;
        for (size_t i = 0; i < typeOrder.size(); ++i)
            rank.insert(typeOrder[i], i + 1); // 0: tools without a type
        std::vector<size_t> rankOf(byKey.size());
        std::vector<size_t> place(typeOrder.size() + 2, 0);
        for (size_t i = 0; i < byKey.size(); ++i) {
            rankOf[i] = rank.value(byKey[i].type, 0);
            ++place[rankOf[i] + 1];
        }
        for (size_t r = 1; r < place.size(); ++r)
            place[r] += place[r - 1];
        std::vector<size_t> order(byKey.size());
        for (size_t i = 0; i < byKey.size(); ++i)
            order[place[rankOf[i]]++] = i;
        report.tools.reserve(byKey.size());
        for (size_t i : order)
            report.tools.push_back(std::move(byKey[i]));
    }
    sumPositions(connection, report, from, end);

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
    // The most time out first, and the least first, each in the tools' order among equals.
    std::vector<size_t> order(report.tools.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t n = std::min<size_t>(TopCount, order.size());
    const auto firstOf = [&](std::vector<size_t>& chosen, auto before) {
        std::partial_sort(order.begin(), order.begin() + qsizetype(n), order.end(), before);
        chosen.assign(order.begin(), order.begin() + qsizetype(n));
    };
    firstOf(report.top, [&](size_t a, size_t b) {
        const qint64 x = report.tools[a].secondsOut, y = report.tools[b].secondsOut;
        return x != y ? x > y : a < b;
    });
    firstOf(report.bottom, [&](size_t a, size_t b) {
        const qint64 x = report.tools[a].secondsOut, y = report.tools[b].secondsOut;
        return x != y ? x < y : a > b;
    });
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
