#pragma once

#include "dataset/DatabaseConnection.h"
#include "tests/support/TestServer.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testsupport {

// The password of the desks' database files in the tests.
inline const QString DeskPassword = QStringLiteral("пароль");

// A desk's database on the engine of the test run: the program's schema with the rows given
// (in the file's statements: money as ten-thousandths). On the file engine it is agrstore.db
// in a temporary folder of its own, encrypted with DeskPassword; on a server, a schema of its
// own made with the server's schema file and filled with the same rows. path names it either
// way (the file, or the server's URI) and password opens it. No connection stays open on it,
// so the program under test finds it as a desk would; everything goes with the object.
struct DeskFile
{
    QTemporaryDir dir;
    QString path;
    QString password = DeskPassword;
    std::unique_ptr<ServerSchema> server;

    explicit DeskFile(const QString& rows = QString());

    // A connection of its own to the database, and statements run on one.
    std::unique_ptr<arenda::DatabaseConnection> connect() const;
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
};

// The moment the desk's rows are dated around in a test program: the time of the first call.
QDateTime deskMoment();
// The moment `seconds` after it as the file's statements write it, quoted: '2026-03-02 10:00:00'.
QString stampAt(qint64 seconds);

} // namespace testsupport
