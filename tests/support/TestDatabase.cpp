#include "tests/support/TestDatabase.h"

#include "dataset/SqlDialect.h"
#include "dataset/TableCopy.h"

#include <QFile>

namespace testsupport {

std::unique_ptr<arenda::DatabaseConnection> createFile(const QString& path, const QString& password)
{
    // An empty file is a database, encrypted as soon as anything is written to it.
    QFile file(path);
    if (file.exists() || !file.open(QIODevice::NewOnly))
        qFatal("Cannot create the test database %s", qPrintable(path));
    file.close();
    return connectTo(path, password);
}

void copyRowsToServer(arenda::SqlConnection& file, arenda::SqlConnection& server, const QStringList& tables)
{
    arenda::WriteTransaction transaction(server);
    for (const QString& table : tables) {
        arenda::TableCopy::copyRows(file, server, table);
        server.dialect().setKeysPast(server, table, server.dialect().primaryKey(server, table));
    }
    transaction.commit();
}

TestDatabase::TestDatabase(const QString& fileName, const QString& filePassword, const QString& sql,
                           const QString& serverSql)
    : path(dir.filePath(fileName)), password(filePassword)
{
    const auto file = createFile(path, password);
    file->exec(sql);
    if (!onServer()) {
        file->disconnect();
        db.setDatabase(path);
        db.setPassword(password);
        db.connect();
        return;
    }
    if (serverSql.isEmpty())
        qFatal("The fixture has no tables for a server");
    server = std::make_unique<ServerSchema>();
    const qsizetype split = serverSql.indexOf(QLatin1String("-- after rows"));
    const auto target = server->connect();
    target->exec(split < 0 ? serverSql : serverSql.left(split));
    copyRowsToServer(*file, *target, file->dialect().tableNames(*file));
    if (split >= 0)
        target->exec(serverSql.mid(split));
    file->disconnect();
    path = server->uri;
    password = server->password;
    db.setDatabase(path);
    db.setPassword(password);
    db.connect();
}

} // namespace testsupport
