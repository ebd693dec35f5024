#pragma once

#include "DatabaseError.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace arenda {

class Connection;

// One prepared statement. Parameters are bound by name (":name"); rows are stepped through
// with next() and read column by column.
class Statement
{
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Names of the statement's parameters without the leading colon, in order.
    QStringList parameterNames() const;
    // Binds a value to every parameter of this name; unknown names are ignored.
    void bind(const QString& name, const QVariant& value);
    void bindAt(int index, const QVariant& value); // 1-based
    void clearBindings();

    // Steps to the next row; false when there is none. The first call runs the statement.
    bool next();
    // Runs a statement that returns no rows.
    void exec();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of a column of a table ("INTEGER", "MONEY", ...), upper case; empty for
    // an expression.
    QString columnDeclType(int column) const;
    // The table a result column comes from; empty for an expression.
    QString columnTable(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's value as stored: qint64, double, QString, QByteArray or a null QVariant.
    QVariant value(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    Connection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_deletes = false; // a DELETE: a refused reference means the row is still in use
};

// The connection to one encrypted database file (SQLCipher). Opening never creates a file.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The database string: a path, or "file=PATH".
    void setDatabase(const QString& database) { m_database = database; }
    QString database() const { return m_database; }
    void setPassword(const QString& password) { m_password = password; }

    // Opens the file with the password and checks that it can be read; any failure raises a
    // DatabaseError (errorFor) and leaves the connection closed.
    void connect();
    void disconnect();
    bool isConnected() const { return m_db != nullptr; }
    // The open database cannot be written: the file or its folder is not writable.
    bool isReadOnly() const { return m_readOnly; }
    // How long a statement waits for another program's lock (5 s unless set).
    void setBusyTimeout(int milliseconds);
    // Whether the last connect() failed because the file cannot be read with the password: a
    // wrong password, or a file that is no database at all (the engine cannot tell the two
    // apart). The file is only read on such a try, never written.
    bool isWrongPassword() const { return m_wrongPassword; }

    // Opens a new, empty encrypted database at path (the file must not exist).
    void create(const QString& path, const QString& password);
    // Re-keys the open database with a new password.
    void changePassword(const QString& newPassword);

    void exec(const QString& sql);
    // Runs a statement and returns the first column of its first row (null when no row).
    QVariant scalar(const QString& sql);
    qint64 lastInsertId() const;
    int changes() const;

    void beginTransaction();
    // Begins a transaction that holds the write lock from its start.
    void beginWriteTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Called with true before a statement runs and false after it, for a busy cursor.
    using BusyHook = std::function<void(bool)>;
    static void setBusyHook(BusyHook hook);
    static void notifyBusy(bool busy);

    sqlite3* handle() const;
    // Raises the DatabaseError for the engine's current error (errorFor).
    [[noreturn]] void fail(bool deleting = false) const;
    QString lastErrorText() const;
    // The connection's error mapping: the engine's error code and text turned into the error
    // the user reads. deleting tells that the statement was a delete, so that a refused
    // reference means a row still in use rather than a reference to a missing row.
    DatabaseError errorFor(int code, const QString& engineText, bool deleting) const;

private:
    void openFile(const QString& path, bool create);
    void applyKey(const QString& password);

    sqlite3* m_db = nullptr;
    QString m_database;
    QString m_path; // of the file opened last, for messages
    QString m_password;
    bool m_readOnly = false;
    bool m_wrongPassword = false;
};

// A write transaction for the lifetime of the object: rolled back unless committed. Inside a
// transaction that is already open it does nothing, and the outer transaction decides.
class WriteTransaction
{
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_own = false;
};

// Sets a busy state for the lifetime of the object.
class BusyScope
{
public:
    BusyScope() { Connection::notifyBusy(true); }
    ~BusyScope() { Connection::notifyBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace arenda
