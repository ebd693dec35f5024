#pragma once

#include "dataset/DatabaseConnection.h"

#include <QObject>
#include <QString>
#include <memory>

namespace testsupport {

// The engine the fixtures build their databases on: the encrypted file, or a PostgreSQL test
// server named by ARENDA_TEST_PG_URI (its password in ARENDA_TEST_PG_PASSWORD).
enum class Engine
{
    File,
    Server,
};
Engine engine();
void setEngine(Engine engine);
inline bool onServer()
{
    return engine() == Engine::Server;
}
// Whether a test server is named.
bool serverAvailable();

// A connection to a database wherever it is, connected.
std::unique_ptr<arenda::DatabaseConnection> connectTo(const QString& database, const QString& password);

// A connection of the given kind (DatabaseConnection, or an engine's own) to a database,
// connected.
template <class Connection = arenda::DatabaseConnection>
std::unique_ptr<Connection> connectAs(const QString& database, const QString& password)
{
    auto connection = std::make_unique<Connection>();
    connection->setDatabase(database);
    connection->setPassword(password);
    connection->connect();
    return connection;
}

// A schema of its own on the test server, dropped with the object; uri reaches it, so that
// every connection made from it (a second desk, the program under test) sees the same tables.
struct ServerSchema
{
    QString name;
    QString uri;
    QString password;

    ServerSchema();
    ~ServerSchema();
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;

    // A connection to the schema: through DatabaseConnection, or the server engine's own.
    template <class Connection = arenda::DatabaseConnection> std::unique_ptr<Connection> connect() const
    {
        return connectAs<Connection>(uri, password);
    }
};

// Runs the test object's functions once on the file and, when a test server is named, once
// more on the server; without one the second run is skipped with a line that says so.
int runOnBothEngines(QObject& test, int argc, char** argv);

} // namespace testsupport

#define ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestObject)                                                 \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject test;                                                                                     \
        return testsupport::runOnBothEngines(test, argc, argv);                                              \
    }

// Skips a test that needs the test server when none is named.
#define SKIP_WITHOUT_SERVER()                                                                                \
    do {                                                                                                     \
        if (!testsupport::serverAvailable())                                                                 \
            QSKIP("ARENDA_TEST_PG_URI is not set: no PostgreSQL test server (scripts/test.sh starts one)");  \
    } while (false)

// Skips a test that is about the file engine alone (encryption, file rights, the file's lock).
#define SKIP_ON_SERVER(why)                                                                                  \
    do {                                                                                                     \
        if (testsupport::onServer())                                                                         \
            QSKIP("the file engine's own behaviour: " why);                                                  \
    } while (false)
