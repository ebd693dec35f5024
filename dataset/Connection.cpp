/*
 * Opens a keyed SQLite file, runs SQL on it and turns engine failures into DatabaseError values
 * with a reason. A connection gets its handle in openFile(), passes the key in applyKey() and then
 * makes a first read, which shows whether the key fits; m_db is null while there is no connection.
 * A Statement compiles its text on that handle, takes values by index and is stepped with next(),
 * after which the column methods read the current row. Engine failures of both classes pass
 * through errorFor().
 */
#include "dataset/Connection.h"

#include "dataset/DatabaseError.h"
#include "dataset/SqliteDialect.h"

#include <QDir>
#include <QFileInfo>

// Has to stand before the include to affect what the header declares; the code below needs
// sqlite3_key and sqlite3_rekey.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

namespace {

QString pathOf(const QString& database)
{
    if (database.startsWith(QLatin1String("file="), Qt::CaseInsensitive))
        return database.mid(5);
    return database;
}

// Decides how a foreign key failure is told: SQLite gives the same code in both cases, and
// errorFor() reads it as a row still in use after a DELETE and as a missing referenced row
// otherwise.
bool deletes(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
}

// How long a statement waits for another program's lock before it gives up.
constexpr int DefaultBusyTimeoutMs = 5000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(connection), m_deletes(deletes(sql))
{
    if (!connection.isConnected())
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the statement is released
        // here; fail() then leaves by throwing.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.fail(m_deletes);
    }
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("Пустой текст запроса."));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// Entry i of the list belongs to bind index i + 1. For "a = :x AND b = ? AND c = :x" SQLite counts
// two parameters, as the repeated name shares an index, and the result is "x" and an empty string,
// which keeps the positions aligned.
QStringList Statement::parameterNames() const
{
    QStringList names;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_stmt, i);
        QString n = name ? QString::fromUtf8(name) : QString();
        if (!n.isEmpty() &&
            (n[0] == QLatin1Char(':') || n[0] == QLatin1Char('@') || n[0] == QLatin1Char('$')))
            n.remove(0, 1);
        names << n;
    }
    return names;
}

// Indexes start at 1. A statement that has been stepped must be reset before new values are bound,
// or SQLite refuses and this throws. Types without a case of their own, such as strings, are bound
// as the text QVariant makes of them.
void Statement::bindAt(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as the local buffer is gone
            // when this block ends.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        m_connection.fail(m_deletes);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built first, while the connection still describes the failed step; the reset
    // then ends the run so that the statement can be bound and stepped again.
    const DatabaseError error = m_connection.errorFor(sqlite3_extended_errcode(m_connection.handle()),
                                                      m_connection.lastErrorText(), m_deletes);
    sqlite3_reset(m_stmt);
    throw error;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QString Statement::columnDeclType(int column) const
{
    const char* t = sqlite3_column_decltype(m_stmt, column);
    return t ? QString::fromUtf8(t).toUpper() : QString();
}

QString Statement::columnTable(int column) const
{
    const char* t = sqlite3_column_table_name(m_stmt, column);
    return t ? QString::fromUtf8(t) : QString();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before the byte count because fetching may convert the value to UTF-8,
    // and the count must be that of the converted form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

// The view points into memory owned by SQLite: it must not be used after the following next() or
// reset(), after the statement is destroyed, or once the same column is read in another form.
QByteArrayView Statement::utf8(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArrayView(p, n) : QByteArrayView();
}

QByteArray Statement::blob(int column) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArray(p, n) : QByteArray();
}

// Follows the type of the value stored in this row, not the column's declared type, so one column
// can give different QVariant types from row to row. NULL gives an invalid QVariant.
QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection()
{
    disconnect();
}

sqlite3* Connection::handle() const
{
    return m_db;
}

QString Connection::lastErrorText() const
{
    if (!m_db)
        return QStringLiteral("Нет соединения с базой данных.");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// Does not return: bindAt() and changePassword() rely on the throw to stop. It reports the
// handle's latest error, so no other call that changes that error may come in between.
void Connection::fail(bool deleting) const
{
    if (!m_db)
        throw DatabaseError(lastErrorText());
    throw errorFor(sqlite3_extended_errcode(m_db), lastErrorText(), deleting);
}

DatabaseError Connection::errorFor(int code, const QString& engineText, bool deleting) const
{
    using Reason = DatabaseError::Reason;
    switch (code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return DatabaseError(deleting ? Reason::ReferenceInUse : Reason::ReferenceMissing, QString(),
                             engineText, code);
    // For "NOT NULL constraint failed: T.Name" the part after the last colon is " T.Name"; trimmed
    // and cut at the last dot, it leaves "Name".
    case SQLITE_CONSTRAINT_NOTNULL: {
        // "NOT NULL constraint failed: Table.Column": the sentence names the column.
        const QString column =
            engineText.section(QLatin1Char(':'), -1).trimmed().section(QLatin1Char('.'), -1);
        return DatabaseError(Reason::Required, column, engineText, code);
    }
    case SQLITE_CONSTRAINT_CHECK:
        return DatabaseError(Reason::Invalid, QString(), engineText, code);
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return DatabaseError(Reason::Duplicate, QString(), engineText, code);
    default:
        break;
    }
    // The low byte is the primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff = 5 (SQLITE_BUSY), so
    // the variants of a failure share one reason. Constraint kinds need the full code and are
    // therefore sorted out above; the rest of them end as Refused.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return DatabaseError(Reason::NotADatabase, m_path, engineText, code);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DatabaseError(Reason::CannotOpen, m_path, engineText, code);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError(Reason::Busy, QString(), engineText, code);
    case SQLITE_FULL:
        return DatabaseError(Reason::DiskFull, QString(), engineText, code);
    case SQLITE_READONLY:
        return DatabaseError(Reason::ReadOnly, QString(), engineText, code);
    case SQLITE_CONSTRAINT:
        return DatabaseError(Reason::Refused, QString(), engineText, code);
    case SQLITE_IOERR:
        return DatabaseError(Reason::Io, QString(), engineText, code);
    case SQLITE_CORRUPT:
        return DatabaseError(Reason::Corrupt, QString(), engineText, code);
    case SQLITE_INTERRUPT:
        return DatabaseError(Reason::Interrupted, QString(), engineText, code);
    case SQLITE_NOMEM:
        return DatabaseError(Reason::OutOfMemory, QString(), engineText, code);
    default:
        return DatabaseError(Reason::Engine, QString(), engineText, code);
    }
}

void Connection::openFile(const QString& path, int flags)
{
    disconnect();
    m_path = path;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when the open fails; it carries the detailed error
        // and still has to be closed. Without one, only the result code describes the failure.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw errorFor(code, message, false);
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, DefaultBusyTimeoutMs);
    if (m_interruption)
        sqlite3_progress_handler(m_db, 1000, &Connection::progress, this);
}

// SQLite calls this about every 1000 virtual machine steps of a running statement. A result of 1
// aborts the statement with SQLITE_INTERRUPT, which errorFor() reports as Interrupted. The stored
// function must not use this connection itself.
int Connection::progress(void* connection)
{
    const auto* self = static_cast<const Connection*>(connection);
    return self->m_interruption && self->m_interruption() ? 1 : 0;
}

void Connection::setInterruption(std::function<bool()> requested)
{
    // Kept even while no file is open, because openFile() installs the handler on each new handle;
    // an empty function removes it from the current one.
    m_interruption = std::move(requested);
    if (m_db)
        sqlite3_progress_handler(m_db, m_interruption ? 1000 : 0,
                                 m_interruption ? &Connection::progress : nullptr, this);
}

void Connection::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

// Must follow openFile() directly, before a statement reads the file. Success means only that the
// key was taken, not that it fits. On failure the error is built before disconnect(), which drops
// the handle it is read from.
void Connection::applyKey(const QString& password)
{
    if (password.isEmpty()) {
        disconnect();
        throw DatabaseError(QStringLiteral("Не задан пароль базы данных."));
    }
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK) {
        const DatabaseError error = errorFor(sqlite3_extended_errcode(m_db), lastErrorText(), false);
        disconnect();
        throw error;
    }
}

void Connection::connect()
{
    const QString path = pathOf(m_database);
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("Не указан файл базы данных."));
    const QFileInfo file(path);
    if (!file.exists())
        throw DatabaseError(DatabaseError::Reason::FileMissing, QDir::toNativeSeparators(path));
    if (!file.isFile() || !file.isReadable())
        throw DatabaseError(DatabaseError::Reason::CannotOpen, QDir::toNativeSeparators(path));
    BusyScope busy;
    m_wrongPassword = false;
    openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    applyKey(m_password);
    // The key is only checked when the file is first read.
    try {
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const DatabaseError&) {
        // Has to be read before disconnect() clears m_db. Under a wrong key the file's header does
        // not decrypt to SQLite's, so the first read ends in SQLITE_NOTADB; a file that is no
        // database gives the same code and sets the flag too.
        m_wrongPassword = (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_NOTADB;
        disconnect();
        throw;
    }
    // A file that cannot be written, or whose folder cannot take the journal of a write, is
    // read only: saving would only be refused.
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1 || !file.isWritable() ||
                 !QFileInfo(file.absolutePath()).isWritable();
}

void Connection::create(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("Файл уже существует: %1").arg(path));
    openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    applyKey(password);
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DatabaseError&) {
        disconnect();
        throw;
    }
}

void Connection::changePassword(const QString& newPassword)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    const QByteArray key = newPassword.toUtf8();
    if (sqlite3_rekey(m_db, key.constData(), int(key.size())) != SQLITE_OK)
        fail();
    m_password = newPassword;
}

void Connection::disconnect()
{
    if (m_db) {
        // sqlite3_close_v2 accepts statements that are not finalised yet and frees the handle with
        // the last of them, so a Statement may be destroyed after the disconnect.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_readOnly = false;
}

void Connection::exec(const QString& sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    BusyScope busy;
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(m_db);
        const QString message = error ? QString::fromUtf8(error) : lastErrorText();
        sqlite3_free(error);
        throw errorFor(code, message, deletes(sql));
    }
}

const SqlDialect& Connection::dialect() const
{
    static const SqliteDialect dialect;
    return dialect;
}

std::unique_ptr<SqlStatement> Connection::prepare(const QString& sql)
{
    return std::make_unique<Statement>(*this, sql);
}

// Gives a second, read-only connection to the same file with its own handle, or null when this one
// is closed or the file cannot be opened and read; engine errors are not passed on. The first read
// is there to check the key, as in connect().
std::unique_ptr<SqlConnection> Connection::openAnother() const
{
    if (!m_db)
        return nullptr;
    auto other = std::make_unique<Connection>();
    other->m_database = m_database;
    other->m_password = m_password;
    try {
        other->openFile(m_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        other->applyKey(m_password);
        other->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DatabaseError&) {
        return nullptr;
    }
    other->m_readOnly = true;
    return other;
}

qint64 Connection::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// A plain BEGIN takes no lock until the first read or write, so a later write can still fail as
// Busy; beginWriteTransaction() meets that failure at the start.
void Connection::beginTransaction()
{
    exec(QStringLiteral("BEGIN"));
}

void Connection::beginWriteTransaction()
{
    // Takes the write lock at once, so that what is read inside the transaction stays as read
    // until the transaction ends.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// Asks the engine instead of keeping a flag, because SQLite can roll a transaction back by itself
// after some errors, such as a full disk.
bool Connection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

// When a COMMIT fails as Busy, the transaction stays open, so it can be tried again or rolled
// back.
void Connection::commit()
{
    exec(QStringLiteral("COMMIT"));
}

// Throws when no transaction is open, which is also the case after SQLite has rolled back by
// itself; inTransaction() tells beforehand.
void Connection::rollback()
{
    exec(QStringLiteral("ROLLBACK"));
}

} // namespace arenda
