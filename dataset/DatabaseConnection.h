#pragma once

#include "dataset/SqlConnection.h"

#include <QString>
#include <functional>
#include <memory>

namespace arenda {

class PgConnection;
class SqliteConnection;

// The connection to the program's database wherever it lies: an encrypted file (a path) or a
// database on a PostgreSQL server (a postgresql:// URI). setDatabase chooses the engine; every
// other call goes to it. The one place that knows both engines.
class DatabaseConnection : public SqlConnection
{
public:
    DatabaseConnection();
    ~DatabaseConnection() override;

    // Whether the text names a database on a server (a postgresql:// or postgres:// URI)
    // rather than a file.
    static bool isServerAddress(const QString& text);

    // A file path, "file=PATH", or a libpq URI (postgresql://role@host:port/dbname?...).
    void setDatabase(const QString& database);
    QString database() const { return m_database; }
    void setPassword(const QString& password);

    // Connects; any failure raises a DatabaseError and leaves the connection closed.
    void connect();
    void disconnect();
    // How long a statement waits for a lock another program or desk holds (5 s unless set).
    void setBusyTimeout(int milliseconds);
    // How long a server may take over a statement (PgConnection::setStatementTimeout); the file
    // has no such limit.
    void setStatementTimeout(int milliseconds);
    // Whether the last connect() failed for the password (a file that cannot be read with it,
    // or a server that refused the role's password).
    bool isWrongPassword() const;

    bool isConnected() const override { return engine().isConnected(); }
    quint64 sessionId() const override { return engine().sessionId(); }
    bool isReadOnly() const override { return engine().isReadOnly(); }
    const SqlDialect& dialect() const override { return engine().dialect(); }
    std::unique_ptr<SqlStatement> prepare(const QString& sql) override { return engine().prepare(sql); }
    void exec(const QString& sql) override { engine().exec(sql); }
    qint64 lastInsertId() const override { return engine().lastInsertId(); }
    int changes() const override { return engine().changes(); }
    void beginWriteTransaction() override { engine().beginWriteTransaction(); }
    void commit() override { engine().commit(); }
    void rollback() override { engine().rollback(); }
    bool inTransaction() const override { return engine().inTransaction(); }
    std::unique_ptr<SqlConnection> openAnother() const override { return engine().openAnother(); }
    void listen(const QStringList& channels) override { engine().listen(channels); }
    int notificationSocket() const override { return engine().notificationSocket(); }
    QStringList takeNotifications() override { return engine().takeNotifications(); }
    std::optional<qint64> dataVersion() override { return engine().dataVersion(); }
    void setSessionSql(const QString& sql) override;
    void setInterruption(std::function<bool()> requested) override;
    bool canChangePassword() const override { return engine().canChangePassword(); }
    void changePassword(const QString& newPassword) override { engine().changePassword(newPassword); }
    void lockExclusively() override { engine().lockExclusively(); }
    void setScratchWrites(bool on) override { engine().setScratchWrites(on); }
    void setBulkReads(bool on) override { engine().setBulkReads(on); }
    bool canBackUp() const override { return engine().canBackUp(); }
    void backUp(const QString& path, const CopyProgress& progress) override
    {
        engine().backUp(path, progress);
    }
    bool changedSinceBackUp() override { return engine().changedSinceBackUp(); }
    void beginSnapshot() override { engine().beginSnapshot(); }
    std::unique_ptr<StorageCheck> storageCheck() override;

private:
    SqlConnection& engine() const;

    QString m_database;
    QString m_password;
    std::unique_ptr<SqliteConnection> m_file;
    std::unique_ptr<PgConnection> m_server;
    bool m_loginRefused = false;
    int m_statementTimeoutMs;
    std::function<bool()> m_interruption;
    QString m_sessionSql;
};

} // namespace arenda
