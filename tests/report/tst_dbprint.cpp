// arenda-db print run in-process on a real encrypted file, producing real .docx files.

#include "dbtool/DbCommands.h"
#include "report/docx/Document.h"
#include "tests/report/ReportFixture.h"

#include <QFile>
#include <QtTest>
#include <sys/stat.h>

using namespace arenda;
using namespace reportfixture;

namespace {

// The status starts at -1, which is neither success (0) nor one of the failure codes expected
// below (1 and 2).
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Calls the tool as a function and collects both streams in strings. The last argument answers
// password prompts; it throws, so a run passes only if the password was found without asking.
Run print(const Desk& desk, const QStringList& options)
{
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status =
        runDbTool(QStringList{QStringLiteral("print"), desk.path} + options, out, err,
                  [](const QString&) -> QString { throw std::runtime_error("unexpected password prompt"); });
    return run;
}

} // namespace

class TestDbPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ARENDA_DB_PASSWORD", DeskPassword.toUtf8());
        ::umask(0022); // a user's usual mask, under which new files are readable by all
    }

    void printsAnAgreementIntoANewFile()
    {
        Desk desk;
        const QString output = desk.dir.filePath(QStringLiteral("договор.docx"));
        const Run run =
            print(desk, {QStringLiteral("--agreement"), QStringLiteral("1"), QStringLiteral("-o"), output,
                         QStringLiteral("--template"), desk.appDir + QStringLiteral("agr.dotx")});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(output));
        const docx::Document doc = docx::Document::open(output);
        QCOMPARE(doc.rowCount(1), 4);
        QCOMPARE(doc.cellText(1, 3, 2), QStringLiteral("Перфоратор (SN: 123)"));
        QCOMPARE(doc.cellText(1, 4, 1), QStringLiteral("3"));
        QVERIFY(doc.bodyText().contains(QStringLiteral("Иванов Иван Иванович")));
        QVERIFY(!doc.bodyText().contains(QLatin1Char('[')));
        // The client's passport data for the user's eyes only, as the program writes it, whatever
        // the user's umask.
        QCOMPARE(QFileInfo(output).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // Status 1 is a print that could not be done, 2 a command line that makes no sense. An empty
    // error means that the wording is not compared.
    void failures_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // The desk's folder is not known while the rows are built, so %1 stays in the option until
        // failures() has its own desk.
        const QString templ = QStringLiteral("--template=%1agr.dotx");
        QTest::newRow("no client") << QStringList{"--agreement", "2", templ} << 1
                                   << "arenda-db: Нет данных для вывода в договор.\n";
        QTest::newRow("no positions")
            << QStringList{"--agreement", "3", templ} << 1 << "arenda-db: Нет данных для вывода в договор.\n";
        QTest::newRow("no such agreement") << QStringList{"--agreement", "99", templ} << 1
                                           << "arenda-db: Нет данных для вывода в договор.\n";
        QTest::newRow("template missing")
            << QStringList{"--agreement", "1", "--template=/nonexistent/agr.dotx"} << 1 << QString();
        QTest::newRow("agreement not a number") << QStringList{"--agreement", "x", templ} << 2 << QString();
        QTest::newRow("no agreement") << QStringList{templ} << 2 << QString();
    }

    void failures()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, error);
        Desk desk;
        const QString output = desk.dir.filePath(QStringLiteral("out.docx"));
        // Options without %1 keep their text.
        for (QString& option : options)
            option = option.arg(desk.appDir);
        const Run run = print(desk, options + QStringList{QStringLiteral("-o"), output});
        QCOMPARE(run.status, status);
        if (!error.isEmpty())
            QCOMPARE(run.err, error);
        // Whatever the failure, the user gets one line of error and no output file, not even a
        // partial one.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFileInfo::exists(output));
    }

    void neverOverwritesTheOutput()
    {
        Desk desk;
        const QString output = desk.dir.filePath(QStringLiteral("out.docx"));
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
        // Closed before the run, so that the four bytes are on disk when the tool looks at the
        // path.
        file.close();
        const Run run =
            print(desk, {QStringLiteral("--agreement"), QStringLiteral("1"), QStringLiteral("-o"), output,
                         QStringLiteral("--template"), desk.appDir + QStringLiteral("agr.dotx")});
        // An existing output is a failure of the print, not of the command line, and its content
        // must survive.
        QCOMPARE(run.status, 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mine"));
    }

    void defaultTemplateLiesBesideTheProgram()
    {
        // The test runs from the folder that holds the built template.
        Desk desk;
        const QString output = desk.dir.filePath(QStringLiteral("out.docx"));
        const Run run =
            print(desk, {QStringLiteral("--agreement"), QStringLiteral("1"), QStringLiteral("-o"), output});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        // Row 2 is the first position, so the template was found and its table filled.
        QCOMPARE(docx::Document::open(output).cellText(1, 2, 1), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestDbPrint)
#include "tst_dbprint.moc"
