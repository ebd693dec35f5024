#include "dataset/sqlite/SqliteConnection.h"

#include "dataset/DatabaseError.h"
#include "dataset/sqlite/SqliteDialect.h"
#include "dataset/sqlite/SqliteStatement.h"
#include "dataset/sqlite/SqliteStorageCheck.h"

#include <QDir>
#include <QFileInfo>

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

// How long a statement waits for another program's lock before it gives up.
constexpr int DefaultBusyTimeoutMs = 5000;

// The online backup: pages a step (a moment's hold on the others' writes), how often the copy
// may start anew before the rest goes in one step, and the pause while another program writes.
constexpr int BackUpStepPages = 4096;
constexpr int BackUpRestarts = 3;
constexpr int BackUpBusySleepMs = 20;

} // namespace

SqliteConnection::SqliteConnection() = default;

SqliteConnection::~SqliteConnection()
{
    disconnect();
}

sqlite3* SqliteConnection::handle() const
{
    return m_db;
}

QString SqliteConnection::lastErrorText() const
{
    if (!m_db)
        return QStringLiteral("Нет соединения с базой данных.");
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void SqliteConnection::fail(bool deleting) const
{
    if (!m_db)
        throw DatabaseError(lastErrorText());
    throw errorFor(sqlite3_extended_errcode(m_db), lastErrorText(), deleting);
}

DatabaseError SqliteConnection::errorFor(int code, const QString& engineText, bool deleting) const
{
    using Reason = DatabaseError::Reason;
    switch (code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return DatabaseError(deleting ? Reason::ReferenceInUse : Reason::ReferenceMissing, QString(),
                             engineText, code);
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
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return DatabaseError(Reason::NotADatabase, m_path, engineText, code);
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return DatabaseError(Reason::CannotOpen, m_path, engineText, code);
    case SQLITE_PERM:
        return DatabaseError(Reason::NoPermission, m_path, engineText, code);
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

void SqliteConnection::openFile(const QString& path, int flags)
{
    disconnect();
    m_path = path;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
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
        sqlite3_progress_handler(m_db, 1000, &SqliteConnection::progress, this);
}

int SqliteConnection::progress(void* connection)
{
    const auto* self = static_cast<const SqliteConnection*>(connection);
    return self->m_interruption && self->m_interruption() ? 1 : 0;
}

void SqliteConnection::setInterruption(std::function<bool()> requested)
{
    m_interruption = std::move(requested);
    if (m_db)
        sqlite3_progress_handler(m_db, m_interruption ? 1000 : 0,
                                 m_interruption ? &SqliteConnection::progress : nullptr, this);
}

void SqliteConnection::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

void SqliteConnection::applyKey(const QString& password)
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

void SqliteConnection::connect()
{
    const QString path = pathOf(m_database);
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("Не указан файл базы данных."));
    const QFileInfo file(path);
    if (!file.exists())
        throw DatabaseError(DatabaseError::Reason::FileMissing, QDir::toNativeSeparators(path));
    if (!file.isFile() || !file.isReadable())
        throw DatabaseError(DatabaseError::Reason::CannotOpen, QDir::toNativeSeparators(path), QString(),
                            SQLITE_CANTOPEN);
    BusyScope busy;
    m_wrongPassword = false;
    openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    applyKey(m_password);
    // The key is only checked when the file is first read.
    try {
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const DatabaseError&) {
        m_wrongPassword = (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_NOTADB;
        disconnect();
        throw;
    }
    // A file that cannot be written, or whose folder cannot take the journal of a write, is
    // read only: saving would only be refused.
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1 || !file.isWritable() ||
                 !QFileInfo(file.absolutePath()).isWritable();
    if (!m_sessionSql.isEmpty()) {
        try {
            exec(m_sessionSql);
        } catch (const DatabaseError&) {
            disconnect();
            throw;
        }
    }
}

void SqliteConnection::setSessionSql(const QString& sql)
{
    m_sessionSql = sql;
    if (m_db && !sql.isEmpty())
        exec(sql);
}

std::optional<qint64> SqliteConnection::dataVersion()
{
    if (!m_db)
        return std::nullopt;
    // Asked about once a second while the program is idle: quietly, without the busy state of a
    // statement the user waits for.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<qint64> version;
    if (sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

void SqliteConnection::create(const QString& path, const QString& password)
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

void SqliteConnection::changePassword(const QString& newPassword)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    const QByteArray key = newPassword.toUtf8();
    if (sqlite3_rekey(m_db, key.constData(), int(key.size())) != SQLITE_OK)
        fail();
    m_password = newPassword;
}

void SqliteConnection::lockExclusively()
{
    // Taken by the first write and kept, in this locking mode, until the connection closes.
    exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    exec(QStringLiteral("BEGIN EXCLUSIVE"));
    exec(QStringLiteral("COMMIT"));
}

void SqliteConnection::setScratchWrites(bool on)
{
    if (on) {
        exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        exec(QStringLiteral("PRAGMA synchronous = OFF"));
        exec(QStringLiteral("PRAGMA cache_size = -262144"));
        exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    } else {
        exec(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        exec(QStringLiteral("PRAGMA cache_size = -2000"));
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
        exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
}

void SqliteConnection::setBulkReads(bool on)
{
    exec(on ? QStringLiteral("PRAGMA cache_size = -262144") : QStringLiteral("PRAGMA cache_size = -2000"));
}

void SqliteConnection::backUp(const QString& path, const CopyProgress& progress)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    // The copy is a database file of its own under the same key.
    SqliteConnection target;
    target.openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    target.applyKey(m_password);
    BusyScope busy;
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (!backup)
        target.fail();
    int restarts = 0;
    int remainingBefore = -1;
    int busyMs = 0;
    int rc = SQLITE_OK;
    bool interrupted = false;
    qint64 versionBefore = -1;
    do {
        // Read before the step: a commit after it would start the copy anew, so the version of
        // the step that finishes the copy is never newer than the copy.
        versionBefore = scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        // A step of pages holds the others' writes back for a moment; after a few starts anew the
        // rest goes in one step.
        rc = sqlite3_backup_step(backup, restarts < BackUpRestarts ? BackUpStepPages : -1);
        const int remaining = sqlite3_backup_remaining(backup);
        if (remainingBefore >= 0 && remaining > remainingBefore)
            ++restarts;
        remainingBefore = remaining;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program is writing: its transaction ends within the busy timeout.
            if (busyMs >= DefaultBusyTimeoutMs)
                break;
            sqlite3_sleep(BackUpBusySleepMs);
            busyMs += BackUpBusySleepMs;
        } else {
            busyMs = 0;
        }
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            progress(total - remaining, total);
        }
        if (m_interruption && m_interruption()) {
            interrupted = true;
            break;
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (interrupted)
        throw DatabaseError(DatabaseError::Reason::Interrupted, QString());
    if (rc != SQLITE_DONE) {
        // The reason is the target's (a full disk) or, when it has none, the source's.
        const int targetCode = sqlite3_extended_errcode(target.m_db);
        if (targetCode != SQLITE_OK && targetCode != SQLITE_DONE)
            throw target.errorFor(targetCode, target.lastErrorText(), false);
        throw errorFor(rc, QString::fromUtf8(sqlite3_errstr(rc)), false);
    }
    m_dataVersionAtBackUp = versionBefore;
}

bool SqliteConnection::changedSinceBackUp()
{
    return m_dataVersionAtBackUp < 0 ||
           scalar(QStringLiteral("PRAGMA data_version")).toLongLong() != m_dataVersionAtBackUp;
}

void SqliteConnection::beginSnapshot()
{
    // The shared lock is taken by the first read.
    exec(QStringLiteral("BEGIN"));
}

std::unique_ptr<StorageCheck> SqliteConnection::storageCheck()
{
    return std::make_unique<SqliteStorageCheck>(*this);
}

void SqliteConnection::disconnect()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_readOnly = false;
}

void SqliteConnection::exec(const QString& sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    BusyScope busy;
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(m_db);
        const QString message = error ? QString::fromUtf8(error) : lastErrorText();
        sqlite3_free(error);
        throw errorFor(code, message, SqlDialect::deletes(sql));
    }
}

const SqlDialect& SqliteConnection::dialect() const
{
    static const SqliteDialect dialect;
    return dialect;
}

std::unique_ptr<SqlStatement> SqliteConnection::prepare(const QString& sql)
{
    return std::make_unique<SqliteStatement>(*this, sql);
}

std::unique_ptr<SqlConnection> SqliteConnection::openAnother() const
{
    if (!m_db)
        return nullptr;
    auto other = std::make_unique<SqliteConnection>();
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

qint64 SqliteConnection::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteConnection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

void SqliteConnection::beginWriteTransaction()
{
    // Takes the write lock at once, so that what is read inside the transaction stays as read
    // until the transaction ends.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool SqliteConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void SqliteConnection::commit()
{
    exec(QStringLiteral("COMMIT"));
}

void SqliteConnection::rollback()
{
    exec(QStringLiteral("ROLLBACK"));
}

} // namespace arenda
