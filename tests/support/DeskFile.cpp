#include "tests/support/DeskFile.h"

#include "data/Schema.h"
#include "tests/support/TestDatabase.h"

namespace testsupport {

DeskFile::DeskFile(const QString& rows) : path(dir.filePath(QStringLiteral("agrstore.db")))
{
    arenda::Connection c;
    c.create(path, DeskPassword);
    arenda::createSchema(c);
    if (!rows.isEmpty())
        c.exec(rows);
}

std::unique_ptr<arenda::Connection> DeskFile::connect() const
{
    return connectTo(path, DeskPassword);
}

void DeskFile::exec(const QString& sql) const
{
    connect()->exec(sql);
}

QVariant DeskFile::scalar(const QString& sql) const
{
    return connect()->scalar(sql);
}

} // namespace testsupport
