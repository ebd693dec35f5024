#include "dataset/ChangeListener.h"

#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

namespace arenda {

namespace {

constexpr int PollMs = 1000;
// The file's data version is asked for twice a second: a question costs a few microseconds, and
// a change shows at the other desk within half a second and the time to read it.
constexpr int VersionPollMs = 500;
constexpr int SettleMs = 150;

} // namespace

ChangeListener::ChangeListener(SqlConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &ChangeListener::poll);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // The list is emptied before the signal goes out, so names collected while the receivers
        // run go into the next batch.
        QStringList changed;
        changed.swap(m_changed);
        if (!changed.isEmpty())
            emit tablesChanged(changed);
    });
}

ChangeListener::~ChangeListener() = default;

void ChangeListener::start(const QStringList& tables)
{
    stop();
    m_connection.listen(tables);
    m_channels = tables;
    if (m_connection.notificationSocket() < 0) {
        // The engine sends no notifications: its data version tells of other programs' commits.
        m_version = m_connection.dataVersion();
        if (m_version) {
            m_active = true;
            m_poll.start(VersionPollMs);
        }
        return;
    }
    m_active = true;
    watchSocket();
    m_poll.start(PollMs);
}

void ChangeListener::stop()
{
    m_active = false;
    m_poll.stop();
    m_settle.stop();
    m_notifier.reset();
    m_socket = -1;
    m_changed.clear();
    m_version.reset();
}

void ChangeListener::watchSocket()
{
    const int socket = m_connection.notificationSocket();
    if (socket == m_socket)
        return;
    m_notifier.reset();
    m_socket = socket;
    if (socket < 0)
        return; // the connection is down; the next action connects again
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(socket), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ChangeListener::poll);
}

void ChangeListener::poll()
{
    if (!m_active)
        return;
    if (m_version) {
        std::optional<qint64> version;
        try {
            version = m_connection.dataVersion();
        } catch (const DatabaseError&) {
            return; // told by the next action
        }
        if (version && *version != *m_version) {
            m_version = version;
            emit tablesChanged(m_channels);
        }
        return;
    }
    collect();
    watchSocket();
}

void ChangeListener::collect()
{
    QStringList tables;
    try {
        tables = m_connection.takeNotifications();
    } catch (const DatabaseError&) {
        return; // told by the next action
    }
    for (const QString& table : tables)
        if (!m_changed.contains(table))
            m_changed << table;
    // A running timer is not restarted, so a steady stream of changes cannot put the signal off:
    // names taken at 0, 60 and 140 ms go out together at about 150 ms.
    if (!m_changed.isEmpty() && !m_settle.isActive())
        m_settle.start();
}

} // namespace arenda
