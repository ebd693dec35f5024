#include "tests/support/TestDatabase.h"

namespace testsupport {

std::unique_ptr<arenda::Connection> connectTo(const QString& path, const QString& password)
{
    auto connection = std::make_unique<arenda::Connection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    connection->connect();
    return connection;
}

TestDatabase::TestDatabase(const QString& fileName, const QString& filePassword, const QString& sql)
    : path(dir.filePath(fileName)), password(filePassword)
{
    db.create(path, password);
    db.exec(sql);
}

} // namespace testsupport
