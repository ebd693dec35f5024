#pragma once

#include "dataset/DatabaseConnection.h"
#include "dbtool/DbCommands.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

// arenda-db run in-process, and the files it works on.
namespace toolfixture {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs arenda-db; a password it asks for is taken from `answers` and its prompt recorded in
// `asked`. The test fails when it asks more often, or at all when `answers` is empty and the
// password should come from the environment or from a file.
Run runTool(const QStringList& arguments, QStringList answers = {}, QStringList* asked = nullptr);

std::unique_ptr<arenda::DatabaseConnection> open(const QString& path, const QString& password);
// The lines of what a run printed.
QStringList linesOf(const QString& text);
// No password in the environment any more.
void forgetPasswords();
// Every row of every table of the seed's, as text.
QString dump(const QString& path, const QString& password);
// Every row of every table of the program, the additions' too, as text.
QString dumpAll(const QString& path, const QString& password);
// The rows of each table given, over its columns given, as text.
using TableColumns = std::vector<std::pair<QString, QStringList>>;
QString dumpColumns(const QString& path, const QString& password, const TableColumns& tables);
// The program's tables that the database has, each with the columns it has.
TableColumns columnsOf(const QString& path, const QString& password);
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
// Overwrites a few bytes inside the page (counted from 1) of a database file.
void damagePage(const QString& path, int page);

} // namespace toolfixture

// An error is one line on the error stream, and the exit status is not 0.
#define VERIFY_ONE_ERROR_LINE(run, fragment)                                                                 \
    do {                                                                                                     \
        QVERIFY2((run).status != 0, qPrintable((run).out));                                                  \
        QVERIFY2((run).err.startsWith(QLatin1String("arenda-db: ")), qPrintable((run).err));                 \
        QVERIFY2((run).err.endsWith(QLatin1Char('\n')) && (run).err.count(QLatin1Char('\n')) == 1,           \
                 qPrintable((run).err));                                                                     \
        QVERIFY2((run).err.contains(fragment), qPrintable((run).err));                                       \
    } while (false)
