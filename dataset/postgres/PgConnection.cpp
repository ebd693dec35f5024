#include "dataset/postgres/PgConnection.h"

#include "dataset/postgres/PgDialect.h"
#include "dataset/postgres/PgPrepared.h"
#include "dataset/postgres/PgStatementText.h"
#include "dataset/postgres/PgStorageCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>
#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace arenda {
namespace {

// Prepared statements kept on one connection before they are all dropped.
constexpr int MaxPrepared = 256;
// A statement that takes longer than a moment has the wait hook called, every tick.
constexpr int MomentMs = 500;
constexpr int TickMs = 100;
// The program waits this much longer than the server's own statement limit, so that a server
// that answers at all ends a long statement itself.
constexpr int GraceMs = 1000;
// How long a cancel request may take before the connection is dropped without waiting more.
constexpr int CancelWaitMs = 1000;

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A wait for the server: its socket polled in short slices; the wait hook told once the wait
// has lasted a moment (on the windows' thread only); the limit counted from the last time the
// server was heard.
class ServerWait
{
public:
    enum class Outcome
    {
        Ready,
        Silent,
        Interrupted
    };

    ServerWait(int limitMs, const std::function<bool()>& interruption)
        : m_limit(limitMs), m_interruption(interruption)
    {
        const QCoreApplication* application = QCoreApplication::instance();
        m_tells = application && QThread::currentThread() == application->thread();
        m_clock.start();
    }
    ~ServerWait()
    {
        if (m_told)
            SqlConnection::notifyWaiting(false);
    }
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    void heard() { m_heardAt = m_clock.elapsed(); }
    qint64 elapsed() const { return m_clock.elapsed(); }

    // Waits until the socket is ready for events (or in error: libpq tells what happened).
    Outcome wait(int socket, short events)
    {
        for (;;) {
            if (m_interruption && m_interruption())
                return Outcome::Interrupted;
            const qint64 now = m_clock.elapsed();
            qint64 slice = TickMs;
            if (m_limit > 0) {
                const qint64 left = m_heardAt + m_limit + GraceMs - now;
                if (left <= 0)
                    return Outcome::Silent;
                slice = std::min(slice, left);
            }
            if (m_tells && now >= MomentMs) {
                m_told = true;
                SqlConnection::notifyWaiting(true);
            }
            pollfd descriptor = {socket, events, 0};
            const int ready = ::poll(&descriptor, 1, int(slice));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return Outcome::Ready;
        }
    }

private:
    int m_limit;
    const std::function<bool()>& m_interruption;
    QElapsedTimer m_clock;
    qint64 m_heardAt = 0;
    bool m_tells = false;
    bool m_told = false;
};

// Asks the server to stop the statement that runs on the connection. libpq's request waits
// until the server has taken it, which a stopped server never does: it is sent from a thread of
// its own and waited for a moment only.
void cancelRunning(PGconn* conn)
{
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel)
        return;
    auto sent = std::make_shared<std::promise<void>>();
    std::future<void> done = sent->get_future();
    std::thread([cancel, sent] {
        char error[256];
        PQcancel(cancel, error, int(sizeof error));
        PQfreeCancel(cancel);
        sent->set_value();
    }).detach();
    done.wait_for(std::chrono::milliseconds(CancelWaitMs));
}

bool cancelledStatement(const PGresult* result)
{
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return PQresultStatus(result) == PGRES_FATAL_ERROR && state && qstrcmp(state, "57014") == 0;
}

QString firstLine(const char* message)
{
    QString text =
        QString::fromUtf8(message ? message : "").trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    // The server's severity word says nothing to the user.
    for (const char* severity : {"FATAL:", "ERROR:", "PANIC:"})
        if (text.startsWith(QLatin1String(severity)))
            text = text.mid(int(qstrlen(severity))).trimmed();
    return text;
}

} // namespace

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    disconnect();
}

bool PgConnection::isServerUri(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

void PgConnection::checkUri(const QString& uri)
{
    if (!isServerUri(uri))
        throw DatabaseError(QStringLiteral("Адрес сервера базы данных должен начинаться с postgresql://."));
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.trimmed().toUtf8().constData(), &error);
    if (!options) {
        // libpq's message repeats no part of the text that could be a password.
        const QString reason = firstLine(error);
        PQfreemem(error);
        throw DatabaseError(QStringLiteral("Адрес сервера базы данных записан неверно (%1).").arg(reason));
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if ((qstrcmp(o->keyword, "password") == 0 || qstrcmp(o->keyword, "sslpassword") == 0) && o->val &&
            *o->val)
            hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword)
        throw DatabaseError(QStringLiteral(
            "Адрес сервера базы данных содержит пароль. Уберите пароль из адреса: программа спрашивает его "
            "при запуске (или берёт из ARENDA_DB_PASSWORD либо из файла, указанного в --password-file)."));
}

QString PgConnection::serverName() const
{
    QString host;
    QString port;
    if (m_conn) {
        host = QString::fromUtf8(PQhost(m_conn));
        port = QString::fromUtf8(PQport(m_conn));
    } else {
        char* error = nullptr;
        if (PQconninfoOption* options = PQconninfoParse(m_uri.trimmed().toUtf8().constData(), &error)) {
            for (PQconninfoOption* o = options; o->keyword; ++o) {
                if (qstrcmp(o->keyword, "host") == 0 && o->val)
                    host = QString::fromUtf8(o->val);
                if (qstrcmp(o->keyword, "port") == 0 && o->val)
                    port = QString::fromUtf8(o->val);
            }
            PQconninfoFree(options);
        }
        PQfreemem(error);
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    return QStringLiteral("%1, порт %2").arg(host, port);
}

QString PgConnection::userName() const
{
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

QString PgConnection::databaseName() const
{
    return m_conn ? QString::fromUtf8(PQdb(m_conn)) : QString();
}

DatabaseError PgConnection::connectionError() const
{
    using Reason = DatabaseError::Reason;
    const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    const QString engineText = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    const bool passwordRefused = message.contains(QLatin1String("password authentication failed")) ||
                                 message.contains(QLatin1String("проверку подлинности"));
    if (passwordRefused || PQconnectionNeedsPassword(m_conn))
        return DatabaseError(
            Reason::LoginRefused,
            QStringLiteral("%1 на сервере %2").arg(QString::fromUtf8(PQuser(m_conn)), serverName()),
            engineText);
    if (message.contains(QLatin1String("database \"")) && message.contains(QLatin1String("does not exist")))
        return DatabaseError(Reason::NoSuchDatabase, QString::fromUtf8(PQdb(m_conn)), engineText);
    return DatabaseError(Reason::Unreachable, serverName(), engineText);
}

void PgConnection::open()
{
    checkUri(m_uri);
    const QByteArray uri = m_uri.trimmed().toUtf8();
    const QByteArray password = m_password.toUtf8();
    // Keywords before dbname are defaults that the URI may change; those after it are ours. The
    // keep-alives find a server that is gone while the connection is idle.
    std::vector<const char*> keys{"application_name", "keepalives", "keepalives_idle", "keepalives_interval",
                                  "keepalives_count", "dbname",     "client_encoding"};
    std::vector<const char*> values{"arenda", "1", "10", "5", "3", uri.constData(), "UTF8"};
    if (!m_password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!conn)
        throw DatabaseError(DatabaseError::Reason::OutOfMemory, QString());
    m_conn = conn;
    // The server's notices (NOTICE: drop cascades to ...) are not for the user.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    const auto failed = [this](const DatabaseError& error) {
        PQfinish(m_conn);
        m_conn = nullptr;
        return error;
    };
    // Connecting waits no longer than a statement does.
    ServerWait wait(m_statementTimeoutMs, m_interruption);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        switch (wait.wait(PQsocket(conn), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
        case ServerWait::Outcome::Ready:
            break;
        case ServerWait::Outcome::Silent:
            throw failed(DatabaseError(DatabaseError::Reason::Unreachable, serverName(),
                                       QStringLiteral("timeout expired")));
        case ServerWait::Outcome::Interrupted:
            throw failed(DatabaseError(DatabaseError::Reason::Interrupted, QString()));
        }
        polling = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        throw failed(connectionError());
    // Statements are sent without waiting for room in the socket: nothing waits without a limit.
    PQsetnonblocking(conn, 1);
    ++m_session;
    m_lost = false;
    startSession();
}

void PgConnection::startSession()
{
    forgetPrepared();
    // Date-times in the file's form; a lock held by another desk is waited for as long as the
    // file engine waits.
    command(
        QStringLiteral("SET DateStyle TO ISO, YMD; SET IntervalStyle TO iso_8601; SET lock_timeout TO %1; "
                       "SET statement_timeout TO %2; SET extra_float_digits TO 3")
            .arg(m_lockTimeoutMs)
            .arg(m_statementTimeoutMs));
    readNames();
    if (!m_listening.isEmpty()) {
        const QStringList channels = m_listening;
        m_listening.clear();
        listen(channels);
    }
    // Rights: a role that may not change our tables sees the database read-only.
    m_readOnly = false;
    const std::unique_ptr<SqlStatement> rights = prepare(QStringLiteral(
        "SELECT current_setting('transaction_read_only') = 'on' OR pg_is_in_recovery() OR EXISTS ("
        "SELECT 1 FROM pg_catalog.pg_class c WHERE c.relnamespace = to_regnamespace(current_schema()) "
        "AND c.relkind IN ('r', 'p') AND c.relname <> 'DBInfo' "
        "AND NOT (has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
        "AND has_table_privilege(c.oid, 'DELETE')))"));
    m_readOnly = rights->next() && rights->int64(0) != 0;
}

void PgConnection::connect()
{
    disconnect();
    BusyScope busy;
    open();
}

void PgConnection::setBusyTimeout(int milliseconds)
{
    m_lockTimeoutMs = milliseconds;
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK)
        command(QStringLiteral("SET lock_timeout TO %1").arg(milliseconds));
}

void PgConnection::setStatementTimeout(int milliseconds)
{
    m_statementTimeoutMs = std::max(0, milliseconds);
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK)
        command(QStringLiteral("SET statement_timeout TO %1").arg(m_statementTimeoutMs));
}

pg_result* PgConnection::request(const std::function<int(pg_conn*)>& send)
{
    // A statement asked for while another waits (from the wait window's painting) would mix
    // their answers.
    if (m_waiting)
        throw DatabaseError(
            QStringLiteral("Программа ещё ждёт ответа сервера базы данных: повторите действие, "
                           "когда он ответит."));
    const QScopedValueRollback<bool> waiting(m_waiting, true);
    if (!send(m_conn))
        return nullptr;
    ServerWait wait(m_statementTimeoutMs, m_interruption);
    const auto await = [&](short events) {
        switch (wait.wait(PQsocket(m_conn), events)) {
        case ServerWait::Outcome::Ready:
            return;
        case ServerWait::Outcome::Silent:
            abandon(DatabaseError::Reason::ServerSilent);
        case ServerWait::Outcome::Interrupted:
            abandon(DatabaseError::Reason::Interrupted);
        }
    };
    // What is sent may wait for room in the socket.
    for (int flushed = PQflush(m_conn); flushed != 0; flushed = PQflush(m_conn)) {
        if (flushed < 0)
            break; // the connection broke: the results below say so
        await(POLLIN | POLLOUT);
        if (!PQconsumeInput(m_conn))
            break;
        wait.heard();
    }
    ResultPtr last(nullptr, &PQclear);
    for (;;) {
        while (PQisBusy(m_conn)) {
            await(POLLIN);
            if (!PQconsumeInput(m_conn))
                break;
            wait.heard();
        }
        PGresult* result = PQgetResult(m_conn);
        if (!result)
            break;
        // As PQexec: the last result, but an error before whatever follows it.
        if (last && PQresultStatus(last.get()) == PGRES_FATAL_ERROR)
            PQclear(result);
        else
            last.reset(result);
    }
    // The server's own limit ended the statement: told as a silence is.
    if (last && m_statementTimeoutMs > 0 && cancelledStatement(last.get()) &&
        wait.elapsed() >= m_statementTimeoutMs - TickMs)
        abandon(DatabaseError::Reason::ServerSilent);
    return last.release();
}

void PgConnection::abandon(DatabaseError::Reason reason)
{
    // The server ends the statement when it can (a stopped server once it goes on), and the
    // connection is dropped at once, so that an open transaction is rolled back rather than left
    // holding its locks; the socket stays open until the next action connects again.
    cancelRunning(m_conn);
    ::shutdown(PQsocket(m_conn), SHUT_RDWR);
    m_lost = true;
    if (reason == DatabaseError::Reason::ServerSilent)
        throw DatabaseError(reason, QString::number((m_statementTimeoutMs + 999) / 1000));
    throw DatabaseError(reason, QString());
}

void PgConnection::disconnect()
{
    forgetPrepared();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_readOnly = false;
    m_lost = false;
    m_names.clear();
    m_tables.clear();
    m_keyColumns.clear();
}

bool PgConnection::isConnected() const
{
    return m_conn != nullptr || m_lost;
}

void PgConnection::reconnectIfLost()
{
    if (!m_conn && !m_lost)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    if (m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK)
        return;
    BusyScope busy;
    m_lost = true;
    forgetPrepared();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    open(); // the connection stays lost until it is made; it listens again as before
    // What was notified while the connection was down is not known: every table counts as
    // changed.
    for (const QString& channel : m_listening)
        if (!m_pending.contains(channel))
            m_pending << channel;
}

const SqlDialect& PgConnection::dialect() const
{
    static const PgDialect dialect;
    return dialect;
}

void PgConnection::dropUnusedPrepared()
{
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        if (it.value().use_count() == 1) {
            command(QStringLiteral("DEALLOCATE ") + QString::fromLatin1(it.value()->name));
            it = m_prepared.erase(it);
        } else {
            ++it;
        }
    }
}

void PgConnection::forgetPrepared()
{
    m_prepared.clear();
    m_preparedCount = 0;
}

std::shared_ptr<const PgStatement::Prepared> PgConnection::prepared(const QString& sql)
{
    if (const auto found = m_prepared.constFind(sql); found != m_prepared.constEnd())
        return *found;
    if (m_prepared.size() >= MaxPrepared)
        dropUnusedPrepared();
    const PgStatementText translated = PgStatementText::translate(sql, m_names);
    auto prepared = std::make_shared<PgStatement::Prepared>();
    prepared->name = "arenda_" + QByteArray::number(++m_preparedCount);
    prepared->parameterNames = translated.parameterNames;
    prepared->deletes = SqlDialect::deletes(sql);
    prepared->session = m_session;
    BusyScope busy;
    const QByteArray text = translated.sql.toUtf8();
    PGresult* result = request([&](PGconn* conn) {
        return PQsendPrepare(conn, prepared->name.constData(), text.constData(),
                             int(translated.parameterNames.size()), nullptr);
    });
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failResult(result, prepared->deletes);
    PQclear(result);
    prepared->description =
        request([&](PGconn* conn) { return PQsendDescribePrepared(conn, prepared->name.constData()); });
    if (PQresultStatus(prepared->description) != PGRES_COMMAND_OK) {
        PGresult* failed = prepared->description;
        prepared->description = nullptr;
        failResult(failed, prepared->deletes);
    }
    m_prepared.insert(sql, prepared);
    return prepared;
}

std::unique_ptr<SqlStatement> PgConnection::prepare(const QString& sql)
{
    if (sql.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Пустой текст запроса."));
    reconnectIfLost();
    return std::unique_ptr<SqlStatement>(new PgStatement(*this, prepared(sql)));
}

void PgConnection::command(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    PGresult* result = request([&text](PGconn* conn) { return PQsendQuery(conn, text.constData()); });
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        failResult(result, SqlDialect::deletes(sql));
    const char* changed = PQcmdTuples(result);
    m_changes = changed && *changed ? int(integerFromText(changed, int(qstrlen(changed)))) : 0;
    PQclear(result);
}

void PgConnection::exec(const QString& sql)
{
    reconnectIfLost();
    BusyScope busy;
    // Statements of several parts are sent as they are (a schema file's text): no parameters.
    const PgStatementText translated = PgStatementText::translate(sql, m_names);
    if (!translated.parameterNames.isEmpty())
        throw DatabaseError(QStringLiteral("Запрос с параметрами нужно подготовить: %1").arg(sql.left(80)));
    command(translated.sql);
    // A changed schema: names read again, statements prepared before it prepared anew.
    static const QRegularExpression changesSchema(QStringLiteral("\\b(CREATE|ALTER|DROP)\\s"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (changesSchema.match(sql).hasMatch()) {
        readNames();
        dropUnusedPrepared();
    }
}

void PgConnection::readNames()
{
    m_names.clear();
    m_tables.clear();
    m_keyColumns.clear();
    PGresult* result = request([](PGconn* conn) {
        return PQsendQuery(conn, "SELECT c.oid, c.relname, a.attname, a.attnum, "
                                 "a.attnum = ANY(k.indkey) AND k.indnatts = 1 "
                                 "FROM pg_catalog.pg_class c "
                                 "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                                 "AND a.attnum > 0 AND NOT a.attisdropped "
                                 "LEFT JOIN pg_catalog.pg_index k ON k.indrelid = c.oid AND k.indisprimary "
                                 "WHERE c.relnamespace = to_regnamespace(current_schema()) "
                                 "AND c.relkind IN ('r', 'p', 'v', 'm')");
    });
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        failResult(result, false);
    const auto remember = [this](const QString& name) {
        // Only names that folding to lower case would change need quotes.
        if (name != name.toLower())
            m_names.insert(name.toLower(), QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")));
    };
    for (int row = 0; row < PQntuples(result); ++row) {
        const QString table = QString::fromUtf8(PQgetvalue(result, row, 1));
        const auto oid = Oid(integerFromText(PQgetvalue(result, row, 0), PQgetlength(result, row, 0)));
        m_tables.insert(oid, table);
        if (!PQgetisnull(result, row, 4) && PQgetvalue(result, row, 4)[0] == 't')
            m_keyColumns.insert(
                oid, int(integerFromText(PQgetvalue(result, row, 3), PQgetlength(result, row, 3))));
        remember(table);
        if (!PQgetisnull(result, row, 2))
            remember(QString::fromUtf8(PQgetvalue(result, row, 2)));
    }
    PQclear(result);
}

QString PgConnection::tableName(unsigned int oid) const
{
    return oid == InvalidOid ? QString() : m_tables.value(oid);
}

int PgConnection::keyColumnOf(unsigned int oid) const
{
    return oid == InvalidOid ? 0 : m_keyColumns.value(oid);
}

qint64 PgConnection::lastInsertId() const
{
    if (!m_conn || m_lost)
        return 0;
    // The value the session's last insert drew from a key's sequence.
    auto* self = const_cast<PgConnection*>(this); // asking changes nothing the caller sees
    const bool inside = inTransaction();
    PGresult* result = self->request([inside](PGconn* conn) {
        return PQsendQuery(conn, inside ? "SAVEPOINT arenda_lastval; SELECT lastval()" : "SELECT lastval()");
    });
    qint64 id = 0;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        id = integerFromText(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0));
    PQclear(result);
    if (inside)
        PQclear(self->request([id](PGconn* conn) {
            return PQsendQuery(conn, id ? "RELEASE SAVEPOINT arenda_lastval"
                                        : "ROLLBACK TO SAVEPOINT arenda_lastval");
        }));
    return id;
}

void PgConnection::beginWriteTransaction()
{
    reconnectIfLost();
    command(QStringLiteral("BEGIN"));
}

void PgConnection::beginSnapshot()
{
    reconnectIfLost();
    command(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
}

void PgConnection::commit()
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    if (m_lost)
        throw DatabaseError(DatabaseError::Reason::ConnectionLost, QString());
    PGresult* result = request([](PGconn* conn) { return PQsendQuery(conn, "COMMIT"); });
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failResult(result, false);
    // COMMIT of a transaction that failed is a rollback.
    const bool rolledBack = qstrcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    PQclear(result);
    if (rolledBack)
        throw DatabaseError(DatabaseError::Reason::Refused, QString());
}

void PgConnection::rollback()
{
    if (!m_conn || m_lost || PQstatus(m_conn) != CONNECTION_OK)
        return; // the server ended the transaction with the connection
    command(QStringLiteral("ROLLBACK"));
}

bool PgConnection::inTransaction() const
{
    if (!m_conn || m_lost)
        return false; // a lost connection's transaction is rolled back by the server
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::unique_ptr<SqlConnection> PgConnection::openAnother() const
{
    if (!m_conn)
        return nullptr;
    auto other = std::make_unique<PgConnection>();
    other->m_uri = m_uri;
    other->m_password = m_password;
    other->m_statementTimeoutMs = m_statementTimeoutMs;
    try {
        other->open();
        other->command(QStringLiteral("SET default_transaction_read_only TO on"));
    } catch (const DatabaseError&) {
        return nullptr;
    }
    other->m_readOnly = true;
    return other;
}

std::unique_ptr<StorageCheck> PgConnection::storageCheck()
{
    return std::make_unique<PgStorageCheck>(*this);
}

void PgConnection::listen(const QStringList& channels)
{
    reconnectIfLost();
    for (const QString& channel : channels) {
        if (m_listening.contains(channel))
            continue;
        command(QStringLiteral("LISTEN ") + dialect().quoted(channel));
        m_listening << channel;
    }
}

int PgConnection::notificationSocket() const
{
    return m_conn && !m_lost ? PQsocket(m_conn) : -1;
}

QStringList PgConnection::takeNotifications()
{
    if (m_conn && !m_lost) {
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
            // Told at the next action, which connects again.
            m_lost = true;
        } else {
            const int self = PQbackendPID(m_conn);
            while (PGnotify* notify = PQnotifies(m_conn)) {
                const QString channel = QString::fromUtf8(notify->relname);
                if (notify->be_pid != self && !m_pending.contains(channel))
                    m_pending << channel;
                PQfreemem(notify);
            }
        }
    }
    QStringList taken;
    taken.swap(m_pending);
    return taken;
}

void PgConnection::failResult(PGresult* result, bool deleting)
{
    const DatabaseError error = errorFor(result, deleting);
    PQclear(result);
    if (error.reason() == DatabaseError::Reason::ConnectionLost)
        m_lost = true;
    throw error;
}

DatabaseError PgConnection::errorFor(PGresult* result, bool deleting) const
{
    using Reason = DatabaseError::Reason;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString engineText =
        result ? firstLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (!state || PQstatus(m_conn) != CONNECTION_OK) {
        const QString text = engineText.isEmpty() ? firstLine(PQerrorMessage(m_conn)) : engineText;
        // No answer from the server: the connection broke.
        if (PQstatus(m_conn) != CONNECTION_OK)
            return DatabaseError(Reason::ConnectionLost, QString(), text);
        if (!state)
            return DatabaseError(Reason::Engine, QString(), text);
    }
    const QByteArray s(state);
    const int code = DatabaseError::packSqlState(state);
    const auto is = [&s](const char* prefix) { return s.startsWith(prefix); };
    if (s == "23503")
        return DatabaseError(deleting ? Reason::ReferenceInUse : Reason::ReferenceMissing, QString(),
                             engineText, code);
    if (s == "23502")
        return DatabaseError(Reason::Required,
                             QString::fromUtf8(PQresultErrorField(result, PG_DIAG_COLUMN_NAME)), engineText,
                             code);
    if (s == "23514")
        return DatabaseError(Reason::Invalid, QString(), engineText, code);
    if (s == "23505")
        return DatabaseError(Reason::Duplicate, QString(), engineText, code);
    if (is("23") || s == "P0001")
        return DatabaseError(Reason::Refused, QString(), engineText, code);
    if (is("22"))
        return DatabaseError(Reason::Invalid, QString(), engineText, code);
    if (is("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DatabaseError(Reason::ConnectionLost, QString(), engineText, code);
    if (s == "55P03" || s == "40001" || s == "40P01")
        return DatabaseError(Reason::Busy, QString(), engineText, code);
    if (s == "42501" || s == "25006")
        return DatabaseError(Reason::ReadOnly, QString(), engineText, code);
    if (is("28"))
        return DatabaseError(Reason::LoginRefused, QString(), engineText, code);
    if (s == "53100")
        return DatabaseError(Reason::DiskFull, QString(), engineText, code);
    if (s == "53200")
        return DatabaseError(Reason::OutOfMemory, QString(), engineText, code);
    if (s == "57014")
        return DatabaseError(Reason::Interrupted, QString(), engineText, code);
    if (s == "58030")
        return DatabaseError(Reason::Io, QString(), engineText, code);
    if (is("XX00"))
        return DatabaseError(Reason::Corrupt, QString(), engineText, code);
    return DatabaseError(Reason::Engine, QString(), engineText, code);
}

} // namespace arenda
