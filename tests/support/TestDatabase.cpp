/*
 * Builds each fixture in an encrypted file first. On a file run that file is the database under
 * test; on a server run the second script makes the tables in a new schema, the file's rows are
 * copied over, and path, password and db are pointed at the schema.
 */
#include "tests/support/TestDatabase.h"

#include "dataset/Connection.h"
#include "dataset/SqlDialect.h"
#include "dataset/TableCopy.h"

namespace testsupport {

void copyRowsToServer(arenda::SqlConnection& file, arenda::SqlConnection& server, const QStringList& tables)
{
    // Nothing is committed until every table has been copied and its keys moved on.
    arenda::WriteTransaction transaction(server);
    for (const QString& table : tables) {
        arenda::TableCopy::copyRows(file, server, table);
        arenda::TableCopy::setKeysPast(server, table, server.dialect().primaryKey(server, table));
    }
    transaction.commit();
}

TestDatabase::TestDatabase(const QString& fileName, const QString& filePassword, const QString& sql,
                           const QString& serverSql)
    : path(dir.filePath(fileName)), password(filePassword)
{
    arenda::Connection file;
    file.create(path, password);
    file.exec(sql);
    if (!onServer()) {
        file.disconnect();
        db.setDatabase(path);
        db.setPassword(password);
        db.connect();
        return;
    }
    if (serverSql.isEmpty())
        qFatal("The fixture has no tables for a server");
    server = std::make_unique<ServerSchema>();
    // Without the marker split is -1 and the whole script runs before the copy. The marker is
    // itself an SQL comment, so mid(split) can start with it.
    const qsizetype split = serverSql.indexOf(QLatin1String("-- after rows"));
    const auto target = server->connect();
    target->exec(split < 0 ? serverSql : serverSql.left(split));
    QStringList tables;
    // Tables come in the order they were created, without SQLite's own.
    const auto names = file.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    while (names->next())
        tables << names->text(0);
    copyRowsToServer(file, *target, tables);
    if (split >= 0)
        target->exec(serverSql.mid(split));
    file.disconnect();
    path = server->uri;
    password = server->password;
    db.setDatabase(path);
    db.setPassword(password);
    db.connect();
}

} // namespace testsupport
