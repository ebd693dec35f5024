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

// A small desk in the seed's tables: a client, a tool and an agreement of theirs for it, handed
// out and due back, not returned.
inline const QString OneAgreementRows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 5000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES
  ('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 40000000);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 10000000);
)");

// A desk's database on the engine of the test run: the program's schema with the rows given
// (in the file's statements: money as ten-thousandths). On the file engine it is agrstore.db
// in a temporary folder of its own, encrypted with DeskPassword; on a server, a schema of its
// own made with the server's schema file and filled with the same rows. path names it either
// way (the file, or the server's URI) and password opens it. No connection stays open on it,
// so the program under test finds it as a desk would; everything goes with the object.
//
// Made BeforeAdditions, the database has the seed's tables only, as the program found them
// before its schema additions (additions version 0), with the rows given for them.
struct DeskFile
{
    enum Made
    {
        Now,
        BeforeAdditions,
    };

    QTemporaryDir dir;
    QString path;
    QString password = DeskPassword;
    std::unique_ptr<ServerSchema> server;

    explicit DeskFile(const QString& rows = QString(), Made made = Now);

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
