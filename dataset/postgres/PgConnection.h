#pragma once

#include "dataset/DatabaseError.h"
#include "dataset/EngineHeader.h"
#include "dataset/SqlConnection.h"
#include "dataset/postgres/PgStatement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace arenda {

// The connection to a database on a PostgreSQL server through libpq. The server is named by a
// libpq URI (postgresql://role@host:port/dbname?sslmode=verify-full&sslrootcert=...); the
// password is given apart and passed to libpq as a keyword of its own, never in a URI: a URI
// that holds a password is refused. A lost connection is reported once (ConnectionLost); the
// next statement connects again.
//
// Nothing waits for the server without a limit: connecting and every statement wait at most the
// statement limit (the server ends a longer statement itself; a server that stays silent, as a
// stopped one does, is asked to cancel and the connection is dropped, ServerSilent), and TCP
// keep-alives find a server that is gone while the connection is idle. While a statement waits
// longer than a moment the wait hook is called (SqlConnection::setWaitHook).
class PgConnection : public SqlConnection
{
public:
    static constexpr int DefaultStatementTimeoutMs = 15000;

    PgConnection();
    ~PgConnection() override;

    // Whether text names a server (a postgresql:// or postgres:// URI) rather than a file.
    static bool isServerUri(const QString& text);
    // Raises a DatabaseError when the URI cannot be read or holds a password.
    static void checkUri(const QString& uri);

    void setDatabase(const QString& uri) { m_uri = uri; }
    QString database() const { return m_uri; }
    void setPassword(const QString& password) { m_password = password; }
    // The server for messages: "host, порт port" (or the socket's folder).
    QString serverName() const;
    // The role the connection logs in as.
    QString userName() const;
    // The name of the database on the server.
    QString databaseName() const;

    void connect();
    void disconnect();
    // How long a statement waits for a row another desk holds (5 s unless set).
    void setBusyTimeout(int milliseconds);
    // How long connecting or a statement may take, in milliseconds (15 s unless set; 0: no limit).
    void setStatementTimeout(int milliseconds);
    int statementTimeout() const { return m_statementTimeoutMs; }
    // Lets a wait for the server be given up: while a statement waits, requested is asked now
    // and then, and once it answers true the statement ends with an Interrupted error and the
    // connection is dropped as after a silence. nullptr: never.
    void setInterruption(std::function<bool()> requested) override { m_interruption = std::move(requested); }
    bool isConnected() const override;
    quint64 sessionId() const override { return m_conn ? quint64(m_session) : 0; }
    bool isReadOnly() const override { return m_readOnly; }
    const SqlDialect& dialect() const override;

    std::unique_ptr<SqlStatement> prepare(const QString& sql) override;
    void exec(const QString& sql) override;
    qint64 lastInsertId() const override;
    int changes() const override { return m_changes; }

    void beginWriteTransaction() override;
    // A repeatable-read, read-only transaction: one snapshot for all it reads.
    void beginSnapshot() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    std::unique_ptr<SqlConnection> openAnother() const override;
    // The server keeps the references, types and lengths itself; the check looks for the
    // values its types allow beyond what the program holds, and for the notifying triggers.
    std::unique_ptr<StorageCheck> storageCheck() override;

    void listen(const QStringList& channels) override;
    int notificationSocket() const override;
    QStringList takeNotifications() override;

    // Reads the names of the database's tables and columns again (after the schema changed).
    void readNames();

    // The error for a failed result of this connection.
    DatabaseError errorFor(pg_result* result, bool deleting) const;

private:
    friend class PgStatement;
    // Sends a request with `send` (PQsendQuery and its kin) and waits for its results within the
    // statement limit; returns the last result as PQexec does (an error result before the
    // rest), nullptr when nothing could be sent. A server silent for the limit, or an
    // interruption, drops the connection (abandon).
    pg_result* request(const std::function<int(pg_conn*)>& send);
    [[noreturn]] void abandon(DatabaseError::Reason reason);
    void open();
    void reconnectIfLost();
    void startSession();
    [[noreturn]] void failResult(pg_result* result, bool deleting);
    // Runs a statement without parameters that returns nothing; raises on failure.
    void command(const QString& sql);
    std::shared_ptr<const PgStatement::Prepared> prepared(const QString& sql);
    void forgetPrepared();
    void dropUnusedPrepared();
    DatabaseError connectionError() const;
    QString tableName(unsigned int oid) const;
    // The number of a table's column that is its key alone; 0 when it has none.
    int keyColumnOf(unsigned int oid) const;

    pg_conn* m_conn = nullptr;
    QString m_uri;
    QString m_password;
    bool m_readOnly = false;
    bool m_lost = false; // the connection broke; the next statement connects again
    int m_changes = 0;
    int m_lockTimeoutMs = 5000;
    int m_statementTimeoutMs = DefaultStatementTimeoutMs;
    std::function<bool()> m_interruption;
    bool m_waiting = false;                // a request is waiting for the server
    QStringList m_listening;               // channels as given
    QStringList m_pending;                 // channels notified and not taken yet
    QHash<QString, QString> m_names;       // lower case -> as the database spells it
    QHash<unsigned int, QString> m_tables; // table oid -> name
    QHash<unsigned int, int> m_keyColumns; // table oid -> number of its one-column key
    QHash<QString, std::shared_ptr<const PgStatement::Prepared>> m_prepared;
    int m_preparedCount = 0;
    int m_session = 0; // counts connections made, so that a statement of a broken one is known
};

} // namespace arenda
