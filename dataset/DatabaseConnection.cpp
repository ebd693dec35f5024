#include "dataset/DatabaseConnection.h"

#include "dataset/StorageCheck.h"
#include "dataset/postgres/PgConnection.h"
#include "dataset/sqlite/SqliteConnection.h"

namespace arenda {

DatabaseConnection::DatabaseConnection()
    : m_file(std::make_unique<SqliteConnection>()),
      m_statementTimeoutMs(PgConnection::DefaultStatementTimeoutMs)
{}

DatabaseConnection::~DatabaseConnection() = default;

bool DatabaseConnection::isServerAddress(const QString& text)
{
    return PgConnection::isServerUri(text);
}

SqlConnection& DatabaseConnection::engine() const
{
    if (m_server)
        return *m_server;
    return *m_file;
}

void DatabaseConnection::setDatabase(const QString& database)
{
    const bool server = isServerAddress(database);
    if (server != (m_server != nullptr)) {
        disconnect();
        if (server) {
            m_server = std::make_unique<PgConnection>();
            m_server->setStatementTimeout(m_statementTimeoutMs);
            m_file.reset();
        } else {
            m_file = std::make_unique<SqliteConnection>();
            m_server.reset();
        }
        engine().setInterruption(m_interruption);
        engine().setSessionSql(m_sessionSql);
    }
    m_database = database;
    if (m_server)
        m_server->setDatabase(database);
    else
        m_file->setDatabase(database);
}

void DatabaseConnection::setPassword(const QString& password)
{
    m_password = password;
    if (m_server)
        m_server->setPassword(password);
    else
        m_file->setPassword(password);
}

void DatabaseConnection::connect()
{
    // Cleared on each try, so that a refused login is not still reported when a later try fails
    // for another reason.
    m_loginRefused = false;
    if (!m_server) {
        m_file->connect();
        return;
    }
    try {
        m_server->connect();
    } catch (const DatabaseError& e) {
        m_loginRefused = e.reason() == DatabaseError::Reason::LoginRefused;
        throw;
    }
}

void DatabaseConnection::disconnect()
{
    if (m_server)
        m_server->disconnect();
    if (m_file)
        m_file->disconnect();
}

void DatabaseConnection::setBusyTimeout(int milliseconds)
{
    if (m_server)
        m_server->setBusyTimeout(milliseconds);
    else
        m_file->setBusyTimeout(milliseconds);
}

void DatabaseConnection::setStatementTimeout(int milliseconds)
{
    m_statementTimeoutMs = milliseconds;
    if (m_server)
        m_server->setStatementTimeout(milliseconds);
}

void DatabaseConnection::setInterruption(std::function<bool()> requested)
{
    m_interruption = std::move(requested);
    engine().setInterruption(m_interruption);
}

void DatabaseConnection::setSessionSql(const QString& sql)
{
    m_sessionSql = sql;
    engine().setSessionSql(sql);
}

std::unique_ptr<StorageCheck> DatabaseConnection::storageCheck()
{
    return engine().storageCheck();
}

bool DatabaseConnection::isWrongPassword() const
{
    // The file engine keeps its own answer; for a server it was noted in connect().
    return m_server ? m_loginRefused : m_file->isWrongPassword();
}

} // namespace arenda
