#pragma once

#include "dataset/PgConnection.h"

#include <QRandomGenerator>
#include <QtTest>
#include <memory>

// A schema of its own on the test server named by ARENDA_TEST_PG_URI (password in
// ARENDA_TEST_PG_PASSWORD), dropped at the end. uri() reaches that schema, so that every
// connection made from it (a second desk, the loader's helper) sees the same tables.
struct PgTestDb
{
    QString baseUri;
    QString password;
    QString schema;
    arenda::PgConnection db;

    static bool available() { return !qEnvironmentVariableIsEmpty("ARENDA_TEST_PG_URI"); }

    PgTestDb()
    {
        baseUri = qEnvironmentVariable("ARENDA_TEST_PG_URI");
        password = qEnvironmentVariable("ARENDA_TEST_PG_PASSWORD");
        schema =
            QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        arenda::PgConnection admin;
        admin.setDatabase(baseUri);
        admin.setPassword(password);
        admin.connect();
        admin.exec(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        db.setDatabase(uri());
        db.setPassword(password);
        db.connect();
    }
    ~PgTestDb()
    {
        try {
            db.disconnect();
            arenda::PgConnection admin;
            admin.setDatabase(baseUri);
            admin.setPassword(password);
            admin.connect();
            admin.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
        } catch (...) {
        }
    }

    QString uri() const
    {
        const QChar join = baseUri.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        return baseUri + join + QStringLiteral("options=-csearch_path%3D") + schema;
    }

    // Another connection to the same schema, as a second desk has.
    std::unique_ptr<arenda::PgConnection> another() const
    {
        auto c = std::make_unique<arenda::PgConnection>();
        c->setDatabase(uri());
        c->setPassword(password);
        c->connect();
        return c;
    }
};

#define SKIP_WITHOUT_SERVER()                                                                                \
    do {                                                                                                     \
        if (!PgTestDb::available())                                                                          \
            QSKIP("ARENDA_TEST_PG_URI is not set: no PostgreSQL test server (scripts/test.sh starts one)");  \
    } while (false)
