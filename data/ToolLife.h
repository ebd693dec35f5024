#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace arenda {

class SqlConnection;

// A tool's life beside its rentals (schema addition 3): its repairs and its write-off. A repair
// runs from its start until its end (without end while none is known; "Из ремонта" ends it
// then); a tool written off stays in the inventory with its history, and is rented no more.
// Both are few: every repair and every write-off is read at once and kept, and read again after
// a change of them (a command here, or another desk's change in the log).
class ToolLife
{
public:
    explicit ToolLife(SqlConnection& connection) : m_connection(connection) {}

    struct Repair
    {
        qint64 key = 0;
        qint64 tool = 0;
        QDateTime from;
        QDateTime until; // invalid: not known yet
        QString note;
        QString desk;
        // Whether the repair holds the tool at the moment, or during [start, end) (end invalid:
        // without end). Periods that only touch do not overlap.
        bool covers(const QDateTime& at) const;
        bool overlaps(const QDateTime& start, const QDateTime& end) const;
    };
    struct WriteOff
    {
        QDateTime date;
        QString reason;
    };

    // Reads every repair and write-off (when the database has addition 3; else there are none).
    void read();
    bool isRead() const { return m_read; }
    // Drops what is kept: read again when next asked.
    void forget();
    // The tools' rows changed elsewhere (their write-off may have): read again by key.
    void toolsChanged(const std::vector<qint64>& tools);

    // The tool's repairs, the earliest first.
    std::vector<Repair> repairsOf(qint64 tool);
    // The repair that holds the tool at the moment; the first that overlaps the period.
    std::optional<Repair> repairAt(qint64 tool, const QDateTime& at);
    std::optional<Repair> repairDuring(qint64 tool, const QDateTime& start, const QDateTime& end);
    std::optional<WriteOff> writeOffOf(qint64 tool);
    bool isWrittenOff(qint64 tool) { return writeOffOf(tool).has_value(); }
    bool anyWrittenOff();
    // Changes with every change of what is kept.
    quint64 generation() const { return m_generation; }

    // "в ремонте до dd.MM.yyyy" ("в ремонте" while its end is not known), "списан dd.MM.yyyy".
    static QString repairText(const Repair& repair);
    static QString writeOffText(const WriteOff& writeOff);

    // The commands, each in a transaction of its own, raising a DatabaseError with the reason it
    // is refused (then nothing is written). Sends the tool to repair for [from, until): refused
    // for a written-off tool, an end not after the start, a period that overlaps another repair
    // and a note longer than 255 characters.
    void sendToRepair(qint64 tool, const QDateTime& from, const QDateTime& until, const QString& note,
                      const QString& desk);
    // Ends the repair that holds the tool at the moment there; refused when none does.
    void backFromRepair(qint64 tool, const QDateTime& at);
    // Writes the tool off at the moment for the reason (not empty, at most 255 characters);
    // refused for a tool written off already. A repair running on then ends then.
    void writeOff(qint64 tool, const QDateTime& at, const QString& reason);

private:
    void ensureRead();

    SqlConnection& m_connection;
    bool m_read = false;
    quint64 m_generation = 0;
    QHash<qint64, std::vector<Repair>> m_repairs; // by tool, the earliest first
    QHash<qint64, WriteOff> m_writeOffs;
};

} // namespace arenda
