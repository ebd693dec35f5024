#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

namespace arenda {

class SqlConnection;

// A desk's place in the change log: the rows it has read up to, and what changed since. On a
// server a change can be committed after one with a later key (two desks saving at once), so a
// key missing after the last row read is waited for a while (HoleWaitMs) before the desk goes
// past it: a save rolled back leaves such a key for ever. When the log cannot be followed (the
// row last read was removed from it, or more changed than is worth following row by row), the
// desk is told to read everything again, once, and goes on from the log's end.
class ChangeFollower
{
public:
    static constexpr int HoleWaitMs = 60000;
    // More changes than this at once are read again whole.
    static constexpr int MostRows = 5000;

    struct Changes
    {
        std::map<QString, std::vector<qint64>> keys; // table -> keys of the rows changed, in log order
        std::set<qint64> agreements;                 // agreements whose rows changed
        qint64 rows = 0;                             // rows of the log read
        bool lost = false;                           // read everything again
    };

    // From the end of the log on.
    void start(SqlConnection& connection);
    Changes follow(SqlConnection& connection);
    qint64 position() const { return m_position; }
    // The rows of the log read since the start.
    qint64 rowsRead() const { return m_rowsRead; }

private:
    qint64 m_position = 0; // every row up to it was read, or will never come
    qint64 m_lastRead = 0; // the newest row read
    qint64 m_rowsRead = 0;
    std::set<qint64> m_read;         // rows after the position already read
    QHash<qint64, qint64> m_waiting; // missing key -> when it was first missed (ms of m_clock)
    QElapsedTimer m_clock;
};

} // namespace arenda
