#include "tests/dbtool/ToolFixture.h"

#include "base/Secrets.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dbtool/ToolError.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTextStream>

namespace toolfixture {

using namespace arenda;

Run runTool(const QStringList& arguments, QStringList answers, QStringList* asked)
{
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    const PasswordPrompt prompt = [&answers, asked](const QString& text) {
        if (asked)
            *asked << text;
        if (answers.isEmpty())
            throw ToolError(QStringLiteral("test: unexpected password prompt \"%1\"").arg(text));
        return answers.takeFirst();
    };
    run.status = runDbTool(arguments, out, err, prompt);
    return run;
}

std::unique_ptr<DatabaseConnection> open(const QString& path, const QString& password)
{
    return testsupport::connectTo(path, password);
}

QStringList linesOf(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void forgetPasswords()
{
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
    qunsetenv(TargetPasswordVariable);
}

QString dumpColumns(const QString& path, const QString& password, const TableColumns& tables)
{
    const auto db = testsupport::connectTo(path, password);
    QString text;
    for (const auto& [table, columns] : tables) {
        const auto rows = db->prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(columns.join(QLatin1String(", ")), table));
        text += table + QLatin1Char('\n');
        while (rows->next()) {
            for (int i = 0; i < rows->columnCount(); ++i)
                text +=
                    (rows->isNull(i) ? QStringLiteral("∅") : rows->value(i).toString()) + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

QString dump(const QString& path, const QString& password)
{
    TableColumns tables;
    for (const char* table : {"Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj", "DBInfo"})
        tables.emplace_back(QLatin1String(table), QStringList{QStringLiteral("*")});
    return dumpColumns(path, password, tables);
}

QString dumpAll(const QString& path, const QString& password)
{
    TableColumns tables;
    for (const QString& table : schemaTables())
        tables.emplace_back(table, QStringList{QStringLiteral("*")});
    return dumpColumns(path, password, tables);
}

TableColumns columnsOf(const QString& path, const QString& password)
{
    const auto db = testsupport::connectTo(path, password);
    TableColumns tables;
    for (const QString& table : DatabaseCopy::tablesIn(*db))
        tables.emplace_back(table, DatabaseCopy::columnsIn(*db, table));
    return tables;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void damagePage(const QString& path, int page)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(page - 1) * 1024 + 100));
    QCOMPARE(file.write("\x55\x55\x55\x55", 4), qint64(4));
}

} // namespace toolfixture
