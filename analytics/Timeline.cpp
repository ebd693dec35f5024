#include "analytics/Timeline.h"

#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"

#include <QHash>
#include <algorithm>

namespace arenda {

QString Timeline::stateTitle(State state)
{
    switch (state) {
    case State::Returned:
        return QStringLiteral("возвращён");
    case State::Out:
        return QStringLiteral("выдан");
    case State::Overdue:
        return QStringLiteral("просрочен");
    case State::Booked:
        return QStringLiteral("бронь");
    }
    return QString();
}

std::vector<Timeline::Type> Timeline::types(SqlConnection& connection)
{
    std::vector<Type> list;
    const auto query = connection.prepare(QStringLiteral("SELECT TpID, TpNm FROM Tp"));
    while (query->next())
        list.push_back({query->int64(0), query->text(1)});
    std::sort(list.begin(), list.end(),
              [](const Type& a, const Type& b) { return QString::localeAwareCompare(a.name, b.name) < 0; });
    return list;
}

Timeline Timeline::compute(SqlConnection& connection, const ReportPeriod& period, const QDateTime& now,
                           qint64 type, const QString& search)
{
    Timeline timeline;
    timeline.period = period;
    timeline.now = now;
    const QString ofType = type ? QStringLiteral(" WHERE o.Tp = :type") : QString();
    const QString needle = search.trimmed();
    QHash<qint64, size_t> index;
    {
        // The type's tools (index ixRntObjTp).
        const auto query = connection.prepare(
            QStringLiteral("SELECT o.RntObjID, t.TpNm, b.BrndNm, o.Mdl, o.SN FROM RntObj o LEFT JOIN Tp t ON "
                           "t.TpID = o.Tp LEFT JOIN Brnd b ON b.BrndID = o.Brnd") +
            ofType);
        if (type)
            query->bind(QStringLiteral("type"), type);
        while (query->next()) {
            QStringList parts;
            for (int column = type ? 2 : 1; column <= 4; ++column)
                if (!query->isNull(column) && !query->text(column).trimmed().isEmpty())
                    parts << query->text(column).trimmed();
            Row row;
            row.tool = query->int64(0);
            row.name = parts.join(QLatin1Char(' '));
            if (!needle.isEmpty() && !row.name.contains(needle, Qt::CaseInsensitive) &&
                !query->text(1).contains(needle, Qt::CaseInsensitive))
                continue;
            ++timeline.matching;
            timeline.rows.push_back(std::move(row));
        }
    }
    std::sort(timeline.rows.begin(), timeline.rows.end(), [](const Row& a, const Row& b) {
        const int byName = QString::localeAwareCompare(a.name, b.name);
        return byName != 0 ? byName < 0 : a.tool < b.tool;
    });
    if (timeline.rows.size() > size_t(MaxTools))
        timeline.rows.resize(size_t(MaxTools));
    for (size_t i = 0; i < timeline.rows.size(); ++i)
        index.insert(timeline.rows[i].tool, i);
    if (timeline.rows.empty())
        return timeline;

    // The spans that touch the period: handed out before its end, back (or due, or now) after its
    // start (the positions by tool, index ixArgObjObj).
    const QString nowText = dateTimeToStorage(now);
    const auto query = connection.prepare(
        QStringLiteral(
            "SELECT p.Obj, a.RntAgrID, a.N, c.Nm, a.IssDt, a.RtnDt, COALESCE(p.RtnDt, a.FactRtnDt) FROM "
            "RntObj o JOIN ArgObj p ON p.Obj = o.RntObjID JOIN RntAgr a ON a.RntAgrID = p.Agr LEFT JOIN "
            "Clnt c ON c.ClntID = a.Clnt") +
        (type ? ofType + QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
        QStringLiteral(
            "a.IssDt < :to AND COALESCE(p.RtnDt, a.FactRtnDt, CASE WHEN a.RtnDt > :now THEN a.RtnDt "
            "ELSE :now END) > :from"));
    if (type)
        query->bind(QStringLiteral("type"), type);
    query->bind(QStringLiteral("from"), dateTimeToStorage(period.start()));
    query->bind(QStringLiteral("to"), dateTimeToStorage(period.end()));
    query->bind(QStringLiteral("now"), nowText);
    while (query->next()) {
        const auto found = index.constFind(query->int64(0));
        if (found == index.constEnd())
            continue;
        Span span;
        span.agreement = query->int64(1);
        span.number = query->text(2);
        span.client = query->text(3);
        span.from = dateTimeFromStorage(query->text(4));
        const QDateTime due = query->isNull(5) ? QDateTime() : dateTimeFromStorage(query->text(5));
        if (!query->isNull(6)) {
            span.to = dateTimeFromStorage(query->text(6));
            span.state = State::Returned;
        } else if (span.from > now) {
            span.to = due.isValid() ? due : span.from;
            span.state = State::Booked;
        } else if (due.isValid() && due < now) {
            span.to = now;
            span.state = State::Overdue;
        } else {
            span.to = due.isValid() ? due : now;
            span.state = State::Out;
        }
        timeline.rows[*found].spans.push_back(std::move(span));
    }
    for (Row& row : timeline.rows)
        std::sort(row.spans.begin(), row.spans.end(),
                  [](const Span& a, const Span& b) { return a.from < b.from; });
    return timeline;
}

ReportTable Timeline::table() const
{
    ReportTable t;
    t.title = QStringLiteral("График занятости");
    t.addColumn(QStringLiteral("Инструмент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Договор"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Клиент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("С"), ReportTable::Kind::DateTime);
    t.addColumn(QStringLiteral("По"), ReportTable::Kind::DateTime);
    t.addColumn(QStringLiteral("Состояние"), ReportTable::Kind::Text);
    for (const Row& row : rows)
        for (const Span& span : row.spans)
            t.rows.push_back(
                {row.name, span.number, span.client, span.from, span.to, stateTitle(span.state)});
    return t;
}

} // namespace arenda
