#include "data/ChangeFollower.h"

#include "data/ChangeLog.h"

namespace arenda {

void ChangeFollower::start(SqlConnection& connection)
{
    m_position = ChangeLog::lastPosition(connection);
    m_lastRead = m_position;
    m_read.clear();
    m_waiting.clear();
    m_clock.start();
}

ChangeFollower::Changes ChangeFollower::follow(SqlConnection& connection)
{
    Changes changes;
    if (!m_clock.isValid())
        m_clock.start();
    const auto lose = [&] {
        start(connection);
        changes = Changes();
        changes.lost = true;
        return changes;
    };
    // The log was cut past this desk's place: what went is not known.
    if (m_lastRead > 0 && !ChangeLog::hasEntry(connection, m_lastRead))
        return lose();
    const std::vector<ChangeLog::Entry> entries = ChangeLog::since(connection, m_position, MostRows + 1);
    if (entries.size() > std::size_t(MostRows))
        return lose();
    for (const ChangeLog::Entry& entry : entries) {
        m_lastRead = std::max(m_lastRead, entry.id);
        if (!m_read.insert(entry.id).second)
            continue;
        m_waiting.remove(entry.id);
        ++changes.rows;
        ++m_rowsRead;
        changes.keys[entry.table].push_back(entry.key);
        if (entry.agreement)
            changes.agreements.insert(*entry.agreement);
    }
    // Keys missing before the newest row read are waited for; the place moves past what came and
    // what was waited for long enough.
    const qint64 now = m_clock.elapsed();
    const qint64 newest = m_read.empty() ? m_position : *m_read.rbegin();
    for (qint64 id = m_position + 1; id < newest; ++id)
        if (!m_read.count(id) && !m_waiting.contains(id))
            m_waiting.insert(id, now);
    while (m_position < newest) {
        const qint64 next = m_position + 1;
        if (m_read.erase(next) == 0) {
            const auto waiting = m_waiting.constFind(next);
            if (waiting != m_waiting.cend() && now - *waiting < HoleWaitMs)
                break;
            m_waiting.remove(next);
        }
        m_position = next;
    }
    return changes;
}

} // namespace arenda
