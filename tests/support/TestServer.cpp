#include "tests/support/TestServer.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cstdio>

namespace testsupport {

namespace {

Engine g_engine = Engine::File;

} // namespace

Engine engine()
{
    return g_engine;
}

void setEngine(Engine e)
{
    g_engine = e;
}

bool serverAvailable()
{
    return !qEnvironmentVariableIsEmpty("ARENDA_TEST_PG_URI");
}

std::unique_ptr<arenda::DatabaseConnection> connectTo(const QString& database, const QString& password)
{
    return connectAs(database, password);
}

// The name is a letter and 16 lower-case hex digits, zero-padded, so it needs no quoting in SQL.
ServerSchema::ServerSchema()
    : name(QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))),
      password(qEnvironmentVariable("ARENDA_TEST_PG_PASSWORD"))
{
    const QString base = qEnvironmentVariable("ARENDA_TEST_PG_URI");
    if (base.isEmpty())
        qFatal("ARENDA_TEST_PG_URI is not set");
    connectTo(base, password)->exec(QStringLiteral("CREATE SCHEMA %1").arg(name));
    // A URI that already has a query gets "&", a plain one "?". %3D is an encoded "=" inside the
    // options value; it is joined with + because arg() would take %3 for a placeholder.
    const QChar join = base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    uri = base + join + QStringLiteral("options=-csearch_path%3D") + name;
}

ServerSchema::~ServerSchema()
{
    // A destructor must not let an exception out.
    try {
        connectTo(qEnvironmentVariable("ARENDA_TEST_PG_URI"), password)
            ->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(name));
    } catch (...) {
        // The cluster goes with the test run.
    }
}

int runOnBothEngines(QObject& test, int argc, char** argv)
{
    setEngine(Engine::File);
    // qExec returns the number of failed tests, so the two passes add up.
    int failed = QTest::qExec(&test, argc, argv);
    if (!serverAvailable()) {
        std::printf("SKIP   : %s on a PostgreSQL server: ARENDA_TEST_PG_URI is not set (scripts/test.sh "
                    "starts a test server)\n",
                    test.metaObject()->className());
        return failed;
    }
    std::printf("********* The same tests on a PostgreSQL server *********\n");
    setEngine(Engine::Server);
    failed += QTest::qExec(&test, argc, argv);
    setEngine(Engine::File);
    return failed;
}

} // namespace testsupport
