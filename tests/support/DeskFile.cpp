#include "tests/support/DeskFile.h"

#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dataset/DateTimeText.h"
#include "tests/support/TestDatabase.h"

namespace testsupport {

DeskFile::DeskFile(const QString& rows, Made made) : path(dir.filePath(QStringLiteral("agrstore.db")))
{
    const auto c = createFile(path, DeskPassword);
    if (made == Now)
        arenda::createSchema(*c);
    else
        c->exec(arenda::schemaSql(c->dialect()));
    if (!rows.isEmpty())
        c->exec(rows);
    if (!onServer())
        return;
    server = std::make_unique<ServerSchema>();
    const auto target = server->connect();
    if (made == Now) {
        arenda::createSchema(*target);
        arenda::DatabaseCopy::copy(*c, *target, {});
    } else {
        target->exec(arenda::schemaSql(target->dialect()));
        QStringList tables = arenda::schemaTables();
        tables = tables.mid(0, tables.indexOf(QStringLiteral("ArgObj")) + 1); // the seed's, DBInfo aside
        copyRowsToServer(*c, *target, tables);
    }
    c->disconnect();
    path = server->uri;
    password = server->password;
}

std::unique_ptr<arenda::DatabaseConnection> DeskFile::connect() const
{
    return connectTo(path, password);
}

void DeskFile::exec(const QString& sql) const
{
    // The connection lasts only for this statement, so session state does not carry over between
    // calls.
    connect()->exec(sql);
}

QVariant DeskFile::scalar(const QString& sql) const
{
    return connect()->scalar(sql);
}

QDateTime deskMoment()
{
    static const QDateTime moment = arenda::currentDateTime();
    return moment;
}

QString stampAt(qint64 seconds)
{
    return QStringLiteral("'%1'").arg(arenda::dateTimeToStorage(deskMoment().addSecs(seconds)));
}

} // namespace testsupport
