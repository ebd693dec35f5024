#include "Connection.h"

#include "DatabaseError.h"

#include <QFileInfo>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

namespace {

Connection::BusyHook& busyHook()
{
    static Connection::BusyHook hook;
    return hook;
}

QString pathOf(const QString& database)
{
    if (database.startsWith(QLatin1String("file="), Qt::CaseInsensitive))
        return database.mid(5);
    return database;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& connection, const QString& sql) : m_connection(connection)
{
    if (!connection.isConnected())
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.fail();
    }
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("Пустой текст запроса."));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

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

void Statement::bind(const QString& name, const QVariant& value)
{
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(m_stmt, i);
        if (!raw)
            continue;
        const QString n = QString::fromUtf8(raw + 1);
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            bindAt(i, value);
    }
}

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
        m_connection.fail();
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
    const QString message = m_connection.lastErrorText();
    sqlite3_reset(m_stmt);
    throw DatabaseError(message);
}

void Statement::exec()
{
    BusyScope busy;
    while (next()) {
    }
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
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

QByteArray Statement::blob(int column) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArray(p, n) : QByteArray();
}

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

void Connection::setBusyHook(BusyHook hook)
{
    busyHook() = std::move(hook);
}

void Connection::notifyBusy(bool busy)
{
    if (busyHook())
        busyHook()(busy);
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

void Connection::fail() const
{
    throw DatabaseError(lastErrorText());
}

void Connection::openFile(const QString& path, bool create)
{
    disconnect();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(message);
    }
    m_db = db;
}

void Connection::applyKey(const QString& password)
{
    if (password.isEmpty()) {
        disconnect();
        throw DatabaseError(QStringLiteral("Не задан пароль базы данных."));
    }
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK) {
        const QString message = lastErrorText();
        disconnect();
        throw DatabaseError(message);
    }
}

void Connection::connect()
{
    const QString path = pathOf(m_database);
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("Не указан файл базы данных."));
    BusyScope busy;
    m_wrongPassword = false;
    openFile(path, false);
    applyKey(m_password);
    // The key is only checked when the file is first read.
    try {
        sqlite3_extended_result_codes(m_db, 1);
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const DatabaseError&) {
        m_wrongPassword = (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_NOTADB;
        disconnect();
        throw;
    }
}

void Connection::create(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("Файл уже существует: %1").arg(path));
    openFile(path, true);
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
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::exec(const QString& sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    BusyScope busy;
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : lastErrorText();
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

QVariant Connection::scalar(const QString& sql)
{
    BusyScope busy;
    Statement st(*this, sql);
    if (!st.next())
        return QVariant();
    return st.value(0);
}

qint64 Connection::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

void Connection::beginTransaction()
{
    exec(QStringLiteral("BEGIN"));
}

void Connection::commit()
{
    exec(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    exec(QStringLiteral("ROLLBACK"));
}

} // namespace arenda
