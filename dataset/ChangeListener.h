#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

namespace arenda {

class SqlConnection;

// Hears the database announce that other desks changed tables (a server's LISTEN/NOTIFY) and
// tells tablesChanged once for the changes that came close together. It watches the
// connection's socket and, since notifications can also arrive with the answer to a statement,
// looks once a second as well; so a change is told within about a second. On an engine that
// sends no notifications but tells its data version (the file), it asks for that twice a second
// and tells every channel it listens to as changed when another program committed since.
class ChangeListener : public QObject
{
    Q_OBJECT

public:
    explicit ChangeListener(SqlConnection& connection, QObject* parent = nullptr);
    ~ChangeListener() override;

    // Listens to the tables' channels and starts watching.
    void start(const QStringList& tables);
    void stop();
    bool isActive() const { return m_active; }

    // Looks for notifications now.
    void poll();

signals:
    void tablesChanged(const QStringList& tables);

private:
    void watchSocket();
    void collect();

    SqlConnection& m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_poll;
    QTimer m_settle; // changes that come close together are told once
    QStringList m_changed;
    int m_socket = -1;
    bool m_active = false;
    QStringList m_channels;
    std::optional<qint64> m_version; // the data version last seen, on an engine without notifications
};

} // namespace arenda
