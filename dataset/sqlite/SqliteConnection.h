#pragma once

#include "dataset/DatabaseError.h"
#include "dataset/EngineHeader.h"
#include "dataset/SqlConnection.h"

#include <QString>
#include <functional>
#include <memory>

struct sqlite3;

namespace arenda {

// The connection to one encrypted database file (SQLCipher). Opening never creates a file.
class SqliteConnection : public SqlConnection
{
public:
    SqliteConnection();
    ~SqliteConnection() override;

    // The database string: a path, or "file=PATH".
    void setDatabase(const QString& database) { m_database = database; }
    QString database() const { return m_database; }
    void setPassword(const QString& password) { m_password = password; }

    // Opens the file with the password and checks that it can be read; any failure raises a
    // DatabaseError (errorFor) and leaves the connection closed.
    void connect();
    void disconnect();
    bool isConnected() const override { return m_db != nullptr; }
    quint64 sessionId() const override { return quint64(quintptr(m_db)); }
    // The open database cannot be written: the file or its folder is not writable.
    bool isReadOnly() const override { return m_readOnly; }
    // How long a statement waits for another program's lock (5 s unless set).
    void setBusyTimeout(int milliseconds);
    // Whether the last connect() failed because the file cannot be read with the password: a
    // wrong password, or a file that is no database at all (the engine cannot tell the two
    // apart). The file is only read on such a try, never written.
    bool isWrongPassword() const { return m_wrongPassword; }
    // While a statement runs, requested is asked every thousand steps of the engine.
    void setInterruption(std::function<bool()> requested) override;

    // Opens a new, empty encrypted database at path (the file must not exist).
    void create(const QString& path, const QString& password);
    // The file's password is its key: it is re-keyed in place, every page rewritten under a
    // journal beside the file.
    bool canChangePassword() const override { return true; }
    void changePassword(const QString& newPassword) override;
    // The engine's exclusive lock, kept until the connection is closed.
    void lockExclusively() override;
    // No journal, no waits for the disk, a large cache and none of the schema's checks of each
    // row while on: the rows' writer keeps the storage rules itself (arenda-db check reads them
    // all afterwards).
    void setScratchWrites(bool on) override;
    // A page cache of up to 256 MB, taken as pages are read: the file's pages are decrypted once
    // while the reports read them (the largest, the clients', reads about 140 MB).
    void setBulkReads(bool on) override;
    // The engine's online backup into a new file keyed with this file's password.
    bool canBackUp() const override { return true; }
    void backUp(const QString& path, const CopyProgress& progress) override;
    // By the engine's data version, which changes with every other connection's commit.
    bool changedSinceBackUp() override;
    void beginSnapshot() override;
    std::unique_ptr<StorageCheck> storageCheck() override;
    // PRAGMA data_version: changes with every commit of another connection to the file.
    std::optional<qint64> dataVersion() override;
    void setSessionSql(const QString& sql) override;

    const SqlDialect& dialect() const override;
    std::unique_ptr<SqlStatement> prepare(const QString& sql) override;
    void exec(const QString& sql) override;
    qint64 lastInsertId() const override;
    int changes() const override;

    void beginWriteTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    // A read-only connection to the same file with the same password.
    std::unique_ptr<SqlConnection> openAnother() const override;

    sqlite3* handle() const;
    // Raises the DatabaseError for the engine's current error (errorFor).
    [[noreturn]] void fail(bool deleting = false) const;
    QString lastErrorText() const;
    // The connection's error mapping: the engine's error code and text turned into the error
    // the user reads. deleting tells that the statement was a delete, so that a refused
    // reference means a row still in use rather than a reference to a missing row.
    DatabaseError errorFor(int code, const QString& engineText, bool deleting) const;

private:
    void openFile(const QString& path, int flags);
    void applyKey(const QString& password);
    static int progress(void* connection);

    sqlite3* m_db = nullptr;
    QString m_database;
    QString m_path; // of the file opened last, for messages
    QString m_password;
    bool m_readOnly = false;
    bool m_wrongPassword = false;
    std::function<bool()> m_interruption;
    qint64 m_dataVersionAtBackUp = -1;
    QString m_sessionSql;
};

} // namespace arenda
