#include "data/ToolLife.h"

#include "data/ColumnValues.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/FieldKind.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <algorithm>

namespace arenda {

namespace {

const QString RepairsSql = QStringLiteral(
    "SELECT ObjRprID, Obj, BgnDt, EndDt, Note, Desk FROM ObjRpr ORDER BY Obj, BgnDt, ObjRprID");
// The tools written off (index ixRntObjWrOff).
const QString WriteOffsSql =
    QStringLiteral("SELECT RntObjID, WrOffDt, WrOffNote FROM RntObj WHERE WrOffDt IS NOT NULL");
const QString WriteOffOfSql =
    QStringLiteral("SELECT WrOffDt, WrOffNote FROM RntObj WHERE RntObjID = :tool AND WrOffDt IS NOT NULL");
const QString InsertRepairSql = QStringLiteral(
    "INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note, Desk) VALUES (:Obj, :BgnDt, :EndDt, :Note, :Desk)");
const QString EndRepairSql = QStringLiteral("UPDATE ObjRpr SET EndDt = :EndDt WHERE ObjRprID = :key");
const QString WriteOffSql =
    QStringLiteral("UPDATE RntObj SET WrOffDt = :WrOffDt, WrOffNote = :WrOffNote WHERE RntObjID = :tool");

QVariant storage(const QDateTime& value)
{
    return value.isValid() ? QVariant(dateTimeToStorage(value)) : QVariant();
}

QString dateText(const QDateTime& value)
{
    return value.toString(QStringLiteral("dd.MM.yyyy"));
}

bool hasToolLife(SqlConnection& connection)
{
    return connection.dialect().hasTable(connection, QStringLiteral("ObjRpr"));
}

} // namespace

bool ToolLife::Repair::covers(const QDateTime& at) const
{
    return from <= at && (!until.isValid() || at < until);
}

bool ToolLife::Repair::overlaps(const QDateTime& start, const QDateTime& end) const
{
    return (!end.isValid() || from < end) && (!until.isValid() || start < until);
}

void ToolLife::read()
{
    QHash<qint64, std::vector<Repair>> repairs;
    QHash<qint64, WriteOff> writeOffs;
    if (hasToolLife(m_connection)) {
        const std::unique_ptr<SqlStatement> q = m_connection.prepare(RepairsSql);
        while (q->next()) {
            Repair r;
            r.key = q->int64(0);
            r.tool = q->int64(1);
            r.from = dateTimeOf(*q, 2);
            r.until = dateTimeOf(*q, 3);
            r.note = textOf(*q, 4);
            r.desk = textOf(*q, 5);
            repairs[r.tool].push_back(std::move(r));
        }
        const std::unique_ptr<SqlStatement> w = m_connection.prepare(WriteOffsSql);
        while (w->next())
            writeOffs.insert(w->int64(0), WriteOff{dateTimeOf(*w, 1), textOf(*w, 2)});
    }
    m_repairs = std::move(repairs);
    m_writeOffs = std::move(writeOffs);
    m_read = true;
    ++m_generation;
}

void ToolLife::forget()
{
    m_read = false;
    m_repairs.clear();
    m_writeOffs.clear();
    ++m_generation;
}

void ToolLife::ensureRead()
{
    if (!m_read)
        read();
}

void ToolLife::toolsChanged(const std::vector<qint64>& tools)
{
    if (!m_read || tools.empty() || !hasToolLife(m_connection))
        return;
    const std::unique_ptr<SqlStatement> q = m_connection.prepare(WriteOffOfSql);
    for (const qint64 tool : tools) {
        q->reset();
        q->bind(QStringLiteral("tool"), tool);
        if (q->next())
            m_writeOffs.insert(tool, WriteOff{dateTimeOf(*q, 0), textOf(*q, 1)});
        else
            m_writeOffs.remove(tool);
    }
    ++m_generation;
}

std::vector<ToolLife::Repair> ToolLife::repairsOf(qint64 tool)
{
    ensureRead();
    return m_repairs.value(tool);
}

std::optional<ToolLife::Repair> ToolLife::repairAt(qint64 tool, const QDateTime& at)
{
    ensureRead();
    const auto found = m_repairs.constFind(tool);
    if (found == m_repairs.constEnd())
        return std::nullopt;
    for (const Repair& r : *found)
        if (r.covers(at))
            return r;
    return std::nullopt;
}

std::optional<ToolLife::Repair> ToolLife::repairDuring(qint64 tool, const QDateTime& start,
                                                       const QDateTime& end)
{
    ensureRead();
    const auto found = m_repairs.constFind(tool);
    if (found == m_repairs.constEnd())
        return std::nullopt;
    for (const Repair& r : *found)
        if (r.overlaps(start, end))
            return r;
    return std::nullopt;
}

std::optional<ToolLife::WriteOff> ToolLife::writeOffOf(qint64 tool)
{
    ensureRead();
    const auto found = m_writeOffs.constFind(tool);
    if (found == m_writeOffs.constEnd())
        return std::nullopt;
    return *found;
}

bool ToolLife::anyWrittenOff()
{
    ensureRead();
    return !m_writeOffs.isEmpty();
}

QString ToolLife::repairText(const Repair& repair)
{
    return repair.until.isValid() ? QStringLiteral("в ремонте до ") + dateText(repair.until)
                                  : QStringLiteral("в ремонте");
}

QString ToolLife::writeOffText(const WriteOff& writeOff)
{
    return QStringLiteral("списан ") + dateText(writeOff.date);
}

void ToolLife::sendToRepair(qint64 tool, const QDateTime& from, const QDateTime& until, const QString& note,
                            const QString& desk)
{
    read(); // another desk may have sent it meanwhile
    if (!from.isValid())
        throw DatabaseError(QStringLiteral("Укажите, с какого дня инструмент в ремонте."));
    if (until.isValid() && until <= from)
        throw DatabaseError(QStringLiteral("Конец ремонта должен быть позже его начала."));
    if (textLength(note.trimmed()) > MaxTextLength) // kept trimmed
        throw DatabaseError(QStringLiteral("Примечание к ремонту длиннее 255 знаков."));
    if (const auto off = writeOffOf(tool))
        throw DatabaseError(
            QStringLiteral("Инструмент списан %1: в ремонт его не отправить.").arg(dateText(off->date)));
    if (const auto other = repairDuring(tool, from, until))
        throw DatabaseError(
            QStringLiteral("Инструмент уже в ремонте в эти дни (с %1%2).")
                .arg(dateText(other->from),
                     other->until.isValid() ? QStringLiteral(" до ") + dateText(other->until) : QString()));
    WriteTransaction transaction(m_connection);
    const std::unique_ptr<SqlStatement> insert = m_connection.prepare(InsertRepairSql);
    insert->bind(QStringLiteral("Obj"), tool);
    insert->bind(QStringLiteral("BgnDt"), storage(from));
    insert->bind(QStringLiteral("EndDt"), storage(until));
    insert->bind(QStringLiteral("Note"), note.trimmed().isEmpty() ? QVariant() : QVariant(note.trimmed()));
    insert->bind(QStringLiteral("Desk"), desk.isEmpty() ? QVariant() : QVariant(desk.left(255)));
    insert->exec();
    transaction.commit();
    read();
}

void ToolLife::backFromRepair(qint64 tool, const QDateTime& at)
{
    read();
    const auto repair = repairAt(tool, at);
    if (!repair)
        throw DatabaseError(QStringLiteral("Инструмент сейчас не в ремонте."));
    WriteTransaction transaction(m_connection);
    const std::unique_ptr<SqlStatement> end = m_connection.prepare(EndRepairSql);
    // A repair that began this very second ends a second later: it keeps a period.
    end->bind(QStringLiteral("EndDt"), storage(std::max(at, repair->from.addSecs(1))));
    end->bind(QStringLiteral("key"), repair->key);
    end->exec();
    transaction.commit();
    read();
}

void ToolLife::writeOff(qint64 tool, const QDateTime& at, const QString& reason)
{
    read();
    if (reason.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Укажите причину списания."));
    if (textLength(reason.trimmed()) > MaxTextLength)
        throw DatabaseError(QStringLiteral("Причина списания длиннее 255 знаков."));
    if (const auto off = writeOffOf(tool))
        throw DatabaseError(QStringLiteral("Инструмент уже списан %1.").arg(dateText(off->date)));
    WriteTransaction transaction(m_connection);
    if (const auto repair = repairAt(tool, at)) {
        const std::unique_ptr<SqlStatement> end = m_connection.prepare(EndRepairSql);
        end->bind(QStringLiteral("EndDt"), storage(std::max(at, repair->from.addSecs(1))));
        end->bind(QStringLiteral("key"), repair->key);
        end->exec();
    }
    const std::unique_ptr<SqlStatement> update = m_connection.prepare(WriteOffSql);
    update->bind(QStringLiteral("WrOffDt"), storage(at));
    update->bind(QStringLiteral("WrOffNote"), reason.trimmed());
    update->bind(QStringLiteral("tool"), tool);
    update->exec();
    transaction.commit();
    read();
}

} // namespace arenda
