#pragma once

#include "dataset/DatabaseConnection.h"
#include "tests/support/TestServer.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testsupport {

// A database made by the statements given, on the engine of the test run (TestServer.h): an
// encrypted file in a temporary folder of its own, or a schema of its own on the test server;
// `db` stays connected to it for the datasets under test, and both go with the object.
//
// The rows are written once, in the file's statements (money as ten-thousandths, date-times as
// text): on a server the file is made all the same and its rows are copied over, so that one
// table of fixtures serves both engines. serverSql makes the same tables on a server; the part
// after a line "-- after rows" runs once the rows are there (references added NOT VALID keep
// rows that the file's fixture wrote with its checks off).
struct TestDatabase
{
    QTemporaryDir dir;
    QString path; // the file, or the server's URI
    QString password;
    std::unique_ptr<ServerSchema> server;
    arenda::DatabaseConnection db;

    TestDatabase(const QString& fileName, const QString& filePassword, const QString& sql,
                 const QString& serverSql = QString());

    // A connection of its own to the database, as another program (or desk) would have.
    std::unique_ptr<arenda::DatabaseConnection> connect() const { return connectTo(path, password); }
};

// A new, empty encrypted database file at path (which must not exist), connected.
std::unique_ptr<arenda::DatabaseConnection> createFile(const QString& path, const QString& password);

// Copies the rows of the tables from a file to a server schema whose tables exist, and makes
// the server's keys go on past them.
void copyRowsToServer(arenda::SqlConnection& file, arenda::SqlConnection& server, const QStringList& tables);

} // namespace testsupport
