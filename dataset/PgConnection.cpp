#include "dataset/PgConnection.h"

#include "dataset/PgDialect.h"
#include "dataset/PgPrepared.h"
#include "dataset/PgStatementText.h"

#include <QRegularExpression>
#include <libpq-fe.h>

namespace arenda {
namespace {

// Prepared statements kept on one connection before they are all dropped.
constexpr int MaxPrepared = 256;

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
    // Freed before the throw, which is why the finding is carried in a flag. An empty password
    // value in the address counts as none.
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

// Must run before PQfinish, because the message and the names are read from m_conn. The reason is
// found by searching the whole message, while only its first line is kept as the engine's text.
// PQconnectionNeedsPassword covers a server that asked for a password when none was given.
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
    // Keywords before dbname are defaults that the URI may change; those after it are ours.
    std::vector<const char*> keys{"connect_timeout", "application_name", "dbname", "client_encoding"};
    std::vector<const char*> values{"10", "arenda", uri.constData(), "UTF8"};
    if (!m_password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The arrays run in parallel and end with a null. The last argument, 1, lets dbname be
    // expanded as a connection string, which is how the URI gets in.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn)
        throw DatabaseError(DatabaseError::Reason::OutOfMemory, QString());
    m_conn = conn;
    // The server's notices (NOTICE: drop cascades to ...) are not for the user.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(conn) != CONNECTION_OK) {
        // Built first, since connectionError reads m_conn; even a failed connection object has to
        // be released with PQfinish.
        const DatabaseError error = connectionError();
        PQfinish(conn);
        m_conn = nullptr;
        throw error;
    }
    ++m_session;
    m_lost = false;
    startSession();
}

// Runs for every new session, from open and from reconnectIfLost, as the server keeps none of this
// between sessions. The names are read before the rights statement is prepared, since prepare
// translates with them.
void PgConnection::startSession()
{
    forgetPrepared();
    // Date-times in the file's form; a lock held by another desk is waited for as long as the
    // file engine waits.
    command(
        QStringLiteral("SET DateStyle TO ISO, YMD; SET IntervalStyle TO iso_8601; SET lock_timeout TO %1; "
                       "SET extra_float_digits TO 3")
            .arg(m_lockTimeoutMs));
    readNames();
    if (!m_listening.isEmpty()) {
        const QStringList channels = m_listening;
        // listen skips channels already in m_listening, so with the list left full nothing would
        // be sent to the new session.
        m_listening.clear();
        listen(channels);
    }
    // Rights: a role that may not change our tables sees the database read-only.
    m_readOnly = false;
    // One table lacking any of INSERT, UPDATE and DELETE makes the whole database count as
    // read-only; DBInfo is left out of the test. A read-only session or a server in recovery has
    // the same effect.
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
    return m_conn != nullptr;
}

// Revives a connection opened before and never opens a first one. PQreset reuses the same object
// and parameters, so m_conn keeps its value. If it fails, m_lost stays set and the next call tries
// again.
void PgConnection::reconnectIfLost()
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    if (!m_lost && PQstatus(m_conn) == CONNECTION_OK)
        return;
    BusyScope busy;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_lost = true;
        throw connectionError();
    }
    ++m_session;
    // Cleared before startSession, whose listen and prepare call this method again and would
    // otherwise reset the connection once more, without end.
    m_lost = false;
    startSession();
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

// A use count of 1 means only the cache holds the statement. Those held elsewhere stay on the
// server and in the cache, so the cache may remain above MaxPrepared.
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

// Sends nothing to the server, since prepared statements end with their session. Numbering from
// arenda_1 again is right only because the callers have just started a session or are about to end
// one.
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
    prepared->deletes = deletes(sql);
    prepared->session = m_session;
    BusyScope busy;
    PGresult* result = PQprepare(m_conn, prepared->name.constData(), translated.sql.toUtf8().constData(),
                                 int(translated.parameterNames.size()), nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failResult(result, prepared->deletes);
    PQclear(result);
    prepared->description = PQdescribePrepared(m_conn, prepared->name.constData());
    if (PQresultStatus(prepared->description) != PGRES_COMMAND_OK) {
        PGresult* failed = prepared->description;
        // failResult clears the result, so the shared object must not keep a pointer to it. As the
        // insert into the cache comes last, a statement that failed to prepare or describe is
        // never cached.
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
    // Must come before prepared: a new session empties the cache and reads the names again, and a
    // statement looked up earlier would belong to the old session.
    reconnectIfLost();
    return std::unique_ptr<SqlStatement>(new PgStatement(*this, prepared(sql)));
}

// Sends the text untranslated and without reconnecting, so startSession can use it while setting a
// session up. Of several statements in one text PQexec returns the last result, and the row count
// is taken from that.
void PgConnection::command(const QString& sql)
{
    PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        failResult(result, deletes(sql));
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
    PGresult* result =
        PQexec(m_conn, "SELECT c.oid, c.relname, a.attname, a.attnum, "
                       "a.attnum = ANY(k.indkey) AND k.indnatts = 1 "
                       "FROM pg_catalog.pg_class c "
                       "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                       "AND a.attnum > 0 AND NOT a.attisdropped "
                       "LEFT JOIN pg_catalog.pg_index k ON k.indrelid = c.oid AND k.indisprimary "
                       "WHERE c.relnamespace = to_regnamespace(current_schema()) "
                       "AND c.relkind IN ('r', 'p', 'v', 'm')");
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

// lastval() fails when the session has drawn no sequence value yet, and inside a transaction such
// an error would block the statements after it. The savepoint confines it: a failure leaves id at
// 0 and is rolled back to the savepoint, a success releases it.
qint64 PgConnection::lastInsertId() const
{
    if (!m_conn || m_lost)
        return 0;
    // The value the session's last insert drew from a key's sequence.
    PGresult* result =
        PQexec(m_conn, inTransaction() ? "SAVEPOINT arenda_lastval; SELECT lastval()" : "SELECT lastval()");
    qint64 id = 0;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
        id = integerFromText(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0));
    PQclear(result);
    if (inTransaction())
        PQclear(
            PQexec(m_conn, id ? "RELEASE SAVEPOINT arenda_lastval" : "ROLLBACK TO SAVEPOINT arenda_lastval"));
    return id;
}

void PgConnection::beginWriteTransaction()
{
    reconnectIfLost();
    command(QStringLiteral("BEGIN"));
}

// Does not reconnect, as a new session would not hold the transaction.
void PgConnection::commit()
{
    if (!m_conn)
        throw DatabaseError(QStringLiteral("Нет соединения с базой данных."));
    PGresult* result = PQexec(m_conn, "COMMIT");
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
    if (!m_conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A failed transaction still counts, because it lasts until a rollback; lastInsertId relies on
    // this when lastval() fails. A broken connection reports an unknown state and gives false.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::unique_ptr<SqlConnection> PgConnection::openAnother() const
{
    if (!m_conn)
        return nullptr;
    auto other = std::make_unique<PgConnection>();
    other->m_uri = m_uri;
    other->m_password = m_password;
    try {
        other->open();
        other->command(QStringLiteral("SET default_transaction_read_only TO on"));
    } catch (const DatabaseError&) {
        return nullptr;
    }
    // Set after open, because startSession works the flag out from the rights and would overwrite
    // it.
    other->m_readOnly = true;
    return other;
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

// Gives -1 when there is nothing to watch. A reconnect opens a new socket, so the number has to be
// asked for again afterwards.
int PgConnection::notificationSocket() const
{
    return m_conn && !m_lost ? PQsocket(m_conn) : -1;
}

// PQnotifies only returns what PQconsumeInput has already read, hence the order. A channel is
// listed once however many notices came, and notices sent by this very session are dropped. A
// broken connection raises no error here, and channels gathered earlier are still returned.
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

// Takes over the result and does not return. The error must be built before PQclear, since its
// texts are read from the result.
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
    // A null result has no SQLSTATE and returns within this block, so the code below can rely on
    // having a result. A broken connection wins over any code the server still sent.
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
    // The one code covers both directions: deleting a row that others refer to gives
    // ReferenceInUse, inserting one whose parent is absent gives ReferenceMissing.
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
    // The exact class 23 codes must be tested above, or this prefix would take them all. P0001 is
    // what RAISE EXCEPTION in a server function gives by default.
    if (is("23") || s == "P0001")
        return DatabaseError(Reason::Refused, QString(), engineText, code);
    if (is("22"))
        return DatabaseError(Reason::Invalid, QString(), engineText, code);
    if (is("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DatabaseError(Reason::ConnectionLost, QString(), engineText, code);
    // A lock wait ended by the lock_timeout set in startSession arrives as 55P03. The other two
    // are serialization failures and deadlocks, where the same work can succeed when repeated.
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
