#pragma once

#include "dataset/DatabaseError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace arenda {

class SqlDialect;
class StorageCheck;

// One statement prepared on a connection. Parameters are written ":Name" and bound by their
// position (1-based) or by name; rows are stepped through with next() and read column by column.
// An engine implements it for its own statements.
class SqlStatement
{
public:
    SqlStatement() = default;
    virtual ~SqlStatement() = default;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // What an engine tells apart in a value bound to a statement.
    enum class BoundKind
    {
        Null,
        Boolean,
        Integer, // qint64 and the other integers
        Real,    // double, float
        Bytes,   // QByteArray
        DateTime,
        Text, // anything else, as its text
    };
    static BoundKind boundKind(const QVariant& value);

    // Names of the statement's parameters without the leading colon, in order.
    virtual QStringList parameterNames() const = 0;
    // Binds a value: qint64 and the other integers, double, QString, QByteArray or null.
    virtual void bindAt(int index, const QVariant& value) = 0;
    // Binds a value to every parameter of this name (without regard to case); unknown names
    // are ignored.
    void bind(const QString& name, const QVariant& value);

    // Steps to the next row; false when there is none. The first call runs the statement.
    // Raises the connection's DatabaseError when the engine fails.
    virtual bool next() = 0;
    // Runs a statement that returns no rows.
    void exec();
    // Makes the statement ready to run again, keeping its bound values.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The declared type of a column of a table ("INTEGER", "MONEY", ...), upper case; empty for
    // an expression.
    virtual QString columnDeclType(int column) const = 0;
    // The table a result column comes from; empty for an expression.
    virtual QString columnTable(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual QString text(int column) const = 0;
    // The text of a column as UTF-8 bytes, valid until the statement moves on; no copy.
    virtual QByteArrayView utf8(int column) const = 0;
    virtual QByteArray blob(int column) const = 0;
    // The column's value as stored: qint64, double, QString, QByteArray or a null QVariant.
    virtual QVariant value(int column) const = 0;
    // The type of value() (QMetaType::LongLong, Double, QString, QByteArray; UnknownType for
    // null), without reading the value where the engine can tell.
    virtual int valueType(int column) const { return value(column).typeId(); }
    // The exact text of a decimal value (a server's numeric, which value() reads as the layer's
    // money and refuses beyond its range), for comparing values as they are stored; nothing for
    // a value of another kind, or on an engine that keeps no decimals.
    virtual std::optional<QByteArrayView> decimalText(int column) const
    {
        Q_UNUSED(column);
        return std::nullopt;
    }
};

// A connection to a database as the dataset layer needs it: statements with ":Name" parameters,
// the key of a new row, write transactions and the engine's errors turned into DatabaseErrors,
// and what else differs between the engines (the SQL they read, the checks of their storage,
// a change of the password, how a running statement is stopped). Each engine implements it in
// a folder of its own: the SQLCipher file (sqlite/SqliteConnection), a PostgreSQL server
// (postgres/PgConnection); DatabaseConnection picks one for a path or an address.
class SqlConnection
{
public:
    SqlConnection() = default;
    virtual ~SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    virtual bool isConnected() const = 0;
    // Changes whenever the connection is made anew (statements prepared before are gone).
    virtual quint64 sessionId() const = 0;
    // The open database cannot be written.
    virtual bool isReadOnly() const = 0;
    // The SQL this engine understands: every statement the dataset layer writes comes from it.
    virtual const SqlDialect& dialect() const = 0;

    // Prepares a statement; raises a DatabaseError when the engine refuses it.
    virtual std::unique_ptr<SqlStatement> prepare(const QString& sql) = 0;
    // Runs statements that return no rows.
    virtual void exec(const QString& sql) = 0;
    // The key the database assigned to the row inserted last on this connection.
    virtual qint64 lastInsertId() const = 0;
    // How many rows the statement run last changed.
    virtual int changes() const = 0;

    // A transaction that holds the write lock from its start, so that what is read inside it
    // stays as read until it ends.
    virtual void beginWriteTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // Another connection to the same database with the same credentials, for reading on another
    // thread while this one reads too; nullptr when the engine cannot give one.
    virtual std::unique_ptr<SqlConnection> openAnother() const { return nullptr; }

    // Lets a running statement be stopped (a signal to a command-line tool): while it runs,
    // requested is asked now and then, and once it answers true the statement ends with an
    // Interrupted error (a server is asked to cancel it, and the connection is dropped, so that
    // nothing is left half-written). nullptr: never.
    virtual void setInterruption(std::function<bool()> requested) = 0;

    // Whether this engine changes the database's password itself (the file's key), rather than
    // leaving it to the server's own tools.
    virtual bool canChangePassword() const { return false; }
    // Changes the password of the open database; only where canChangePassword().
    virtual void changePassword(const QString& newPassword);
    // Takes the database for this connection alone until it is closed, for a change that
    // rewrites all of it (a new password); raises a Busy error when another connection reads
    // or writes it now. Only where canChangePassword().
    virtual void lockExclusively();
    // The database is new and is thrown away when anything fails: with on, the engine may give
    // up what keeps it whole through a crash (a journal, the waits for the disk) and its own
    // checks of each row (the writer keeps the storage rules) to write many rows faster; off
    // restores it.
    virtual void setScratchWrites(bool on) { Q_UNUSED(on); }
    // The connection is about to read much of the database (reports): with on, the engine may
    // keep more of it in memory; off restores it.
    virtual void setBulkReads(bool on) { Q_UNUSED(on); }
    // The checks of the database that only the engine can make, on this connection.
    virtual std::unique_ptr<StorageCheck> storageCheck() = 0;

    // Told between the steps of a long copy how much of the whole is done (the file's pages).
    using CopyProgress = std::function<void(qint64 done, qint64 total)>;
    // Whether the engine writes a copy of the open database into a file itself, with the same
    // key (the file's online backup).
    virtual bool canBackUp() const { return false; }
    // Writes a consistent copy of the open database into the empty file at path, encrypted with
    // the same key: the database as it was when the copy ended. Others may write meanwhile; the
    // copy goes in steps that hold their writes back only for a moment each, starts again when
    // another connection changed the database between two steps, and after a few such starts
    // is made in one step that holds the writes back until it ends. Not inside a write
    // transaction of this connection (the engine refuses to copy a database being written). A
    // signal (setInterruption) stops it with an Interrupted error. Only where canBackUp();
    // raises a DatabaseError.
    virtual void backUp(const QString& path, const CopyProgress& progress);
    // Whether another connection has changed the database since backUp() ended on this one.
    virtual bool changedSinceBackUp() { return true; }
    // A transaction that reads the database as it was at its start while others go on writing
    // (a server's snapshot); on a file, a read transaction, whose lock holds others' writes back
    // until it ends. Ended with commit() or rollback().
    virtual void beginSnapshot() = 0;

    // Changes at other desks. A server announces a change of a table on the channel named
    // after the table; listen() asks for the channels given, notificationSocket() is readable
    // when a notification may have come (-1: the engine sends none), and takeNotifications()
    // returns the channels notified by other connections since the last call, each once.
    virtual void listen(const QStringList& channels) { Q_UNUSED(channels); }
    virtual int notificationSocket() const { return -1; }
    virtual QStringList takeNotifications() { return QStringList(); }
    // Changes at other programs on a database without notifications: a number that differs
    // from the one asked before when another connection committed a change since (the file's
    // data version); nothing on an engine that notifies instead.
    virtual std::optional<qint64> dataVersion() { return std::nullopt; }

    // Statements that every session of this connection begins with, such as the settings a
    // program gives its own sessions and another program's lack: run now when connected, and
    // again whenever the connection is made anew. Empty: none.
    virtual void setSessionSql(const QString& sql) { Q_UNUSED(sql); }

    // Runs a statement and returns the first column of its first row (null when no row).
    QVariant scalar(const QString& sql);
    // Runs a statement and returns the first column of every row, as text.
    QStringList texts(const QString& sql);

    // Called with true before a statement runs and false after it, for a busy cursor; on the
    // thread of the program's windows only.
    using BusyHook = std::function<void(bool)>;
    static void setBusyHook(BusyHook hook);
    static void notifyBusy(bool busy);

    // Called while a statement has waited for the database longer than a moment: with true
    // about every tenth of a second (so that a wait window can show and keep itself painted),
    // and once with false when that wait ends. On the thread of the program's windows only.
    using WaitHook = std::function<void(bool)>;
    static void setWaitHook(WaitHook hook);
    static void notifyWaiting(bool waiting);
};

// A write transaction for the lifetime of the object: rolled back unless committed. Inside a
// transaction that is already open it does nothing, and the outer transaction decides.
class WriteTransaction
{
public:
    explicit WriteTransaction(SqlConnection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    SqlConnection& m_connection;
    bool m_own = false;
};

// Sets a busy state for the lifetime of the object.
class BusyScope
{
public:
    BusyScope() { SqlConnection::notifyBusy(true); }
    ~BusyScope() { SqlConnection::notifyBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace arenda
