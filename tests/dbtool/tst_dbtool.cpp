// arenda-db run in-process against real encrypted files in a temporary folder.

#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/DbCommands.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace arenda;
using namespace toolfixture;

namespace {

const QString ReferenceDate = QStringLiteral("2024-06-15");

qint64 number(SqlConnection& db, const QString& sql)
{
    return db.scalar(sql).toLongLong();
}

} // namespace

class TestDbTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void usage();
    void createThenCheck();
    void createRefusesExistingFile();
    void createAndDemoMakeMissingFolders_data();
    void createAndDemoMakeMissingFolders();
    void copyThatDoesNotVerifyIsRemoved();
    void createPasswordSources_data();
    void createPasswordSources();
    void failedCreateLeavesNothing_data();
    void failedCreateLeavesNothing();
    void interruptedDemoLeavesNothing();
    void demoScaleOne();
    void demoIsDeterministic();
    void checkRefuses_data();
    void checkRefuses();
    void checkFindsBrokenReference();
    void commandsRefuseWhatIsNoFile_data();
    void commandsRefuseWhatIsNoFile();
    void passwd_data();
    void passwd();
    void badArguments_data();
    void badArguments();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv(PasswordVariable, "секрет");
    qunsetenv(NewPasswordVariable);
}

void TestDbTool::cleanup()
{
    qunsetenv(PasswordVariable);
    qunsetenv(NewPasswordVariable);
    m_dir.reset();
}

void TestDbTool::usage()
{
    const Run none = runTool({});
    QCOMPARE(none.status, 2);
    QVERIFY(none.out.contains(QStringLiteral("Использование: arenda-db")));
    for (const char* command : {"create", "demo", "check", "passwd"})
        QVERIFY2(none.out.contains(QLatin1String("  ") + QLatin1String(command) + QLatin1Char(' ')), command);

    const Run help = runTool({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QCOMPARE(help.out, none.out);
    QVERIFY(help.err.isEmpty());

    const Run commandHelp = runTool({QStringLiteral("demo"), QStringLiteral("-h")});
    QCOMPARE(commandHelp.status, 0);
    QVERIFY2(commandHelp.out.contains(QStringLiteral("arenda-db demo ФАЙЛ [--scale N]")),
             qPrintable(commandHelp.out));
    QVERIFY(files().isEmpty());
}

void TestDbTool::createThenCheck()
{
    const QString db = path(QStringLiteral("agrstore.db"));
    const Run create = runTool({QStringLiteral("create"), db});
    QCOMPARE(create.status, 0);
    QVERIFY(create.err.isEmpty());
    QCOMPARE(files(), QStringList{QStringLiteral("agrstore.db")}); // no temporary file left

    const Run check = runTool({QStringLiteral("check"), db});
    QVERIFY2(check.status == 0, qPrintable(check.err));
    QVERIFY(check.err.isEmpty());
    QVERIFY(check.out.contains(QStringLiteral("Версия БД: 20191106\n")));
    for (const char* table : {"Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj"})
        QVERIFY2(check.out.contains(QLatin1String(table) + QStringLiteral(": 0\n")), table);
    QVERIFY(check.out.contains(QStringLiteral("DBInfo: 1\n")));

    // The file is encrypted: its first bytes are not the plain SQLite header.
    QVERIFY(!readFile(db).startsWith("SQLite format 3"));
}

void TestDbTool::createRefusesExistingFile()
{
    const QString db = path(QStringLiteral("agrstore.db"));
    writeFile(db, "договоры за 2019 год");
    const Run create = runTool({QStringLiteral("create"), db});
    VERIFY_ONE_ERROR_LINE(create, QStringLiteral("Файл уже существует"));
    QCOMPARE(readFile(db), QByteArray("договоры за 2019 год"));
    QCOMPARE(files(), QStringList{QStringLiteral("agrstore.db")});

    const Run demo = runTool({QStringLiteral("demo"), db});
    VERIFY_ONE_ERROR_LINE(demo, QStringLiteral("Файл уже существует"));
    QCOMPARE(readFile(db), QByteArray("договоры за 2019 год"));
}

void TestDbTool::createAndDemoMakeMissingFolders_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("create") << "create";
    QTest::newRow("demo") << "demo";
}

// A fresh account has no ~/.local/share/arenda yet: the folders are made as the first run
// makes them, readable by the user only.
void TestDbTool::createAndDemoMakeMissingFolders()
{
    QFETCH(QString, command);
    const QString top = path(QStringLiteral("share"));
    const QString db = top + QStringLiteral("/arenda/agrstore.db");
    const Run run = runTool({command, db});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(open(db, QStringLiteral("секрет"))->isConnected());
    for (const QString& folder : QStringList{top, top + QStringLiteral("/arenda")})
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A file that cannot be made leaves no folder behind.
    const Run refused = runTool({command, path(QStringLiteral("new/deeper/agrstore.db")),
                                 QStringLiteral("--password-file"), path(QStringLiteral("nope"))});
    VERIFY_ONE_ERROR_LINE(refused, QStringLiteral("Не удалось прочитать файл пароля"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("new"))));
}

// A copy whose rows do not come out the same is not left behind as if it were good: the new file
// goes, with the folders made for it. (The source's version table holds a second row, which a
// copy does not carry.)
void TestDbTool::copyThatDoesNotVerifyIsRemoved()
{
    const QString source = path(QStringLiteral("demo.db"));
    QCOMPARE(runTool({QStringLiteral("demo"), source}).status, 0);
    open(source, QStringLiteral("секрет"))
        ->exec(QStringLiteral("INSERT INTO DBInfo (Ver) VALUES ('ручная')"));
    const QString target = path(QStringLiteral("копии/новая.db"));

    qputenv(TargetPasswordVariable, "другой");
    const Run copy = runTool({QStringLiteral("copy"), source, target});
    qunsetenv(TargetPasswordVariable);
    VERIFY_ONE_ERROR_LINE(
        copy, QStringLiteral("Копия не совпадает с исходной базой данных. Созданный файл удалён: ") + target);
    QVERIFY2(copy.out.contains(QStringLiteral("Clnt: строк 30, контрольная сумма ")), qPrintable(copy.out));
    QVERIFY2(copy.out.contains(QStringLiteral("DBInfo: строк 1, контрольная сумма ")) &&
                 copy.out.contains(QStringLiteral(" — НЕ совпадает с исходной (строк 2, ")),
             qPrintable(copy.out));
    QVERIFY(!copy.out.contains(QStringLiteral("База данных скопирована")));
    QCOMPARE(files(), QStringList{QStringLiteral("demo.db")});
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("копии"))));
}

void TestDbTool::createPasswordSources_data()
{
    QTest::addColumn<QByteArray>("environment");  // empty: not set
    QTest::addColumn<QByteArray>("passwordFile"); // null: no --password-file
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("password"); // the file opens with it; empty when create fails
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("environment") << QByteArray("из окружения") << QByteArray() << none << "из окружения"
                                 << "";
    QTest::newRow("file before environment")
        << QByteArray("из окружения") << QByteArray("из файла\nвторая строка\n") << none << "из файла"
        << "";
    QTest::newRow("file with CRLF") << QByteArray() << QByteArray("pw\r\n") << none << "pw"
                                    << "";
    QTest::newRow("file without line break") << QByteArray() << QByteArray("pw") << none << "pw"
                                             << "";
    QTest::newRow("empty file line") << QByteArray("из окружения") << QByteArray("\npw\n") << none << ""
                                     << "Пароль не может быть пустым.";
    QTest::newRow("asked twice") << QByteArray() << QByteArray() << QStringList{"тайна", "тайна"} << "тайна"
                                 << "";
    QTest::newRow("entries differ") << QByteArray() << QByteArray() << QStringList{"тайна", "тайна1"} << ""
                                    << "Пароли не совпадают.";
    QTest::newRow("empty entry") << QByteArray() << QByteArray() << QStringList{""} << ""
                                 << "Пароль не может быть пустым.";
}

void TestDbTool::createPasswordSources()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, passwordFile);
    QFETCH(QStringList, answers);
    QFETCH(QString, password);
    QFETCH(QString, error);

    if (environment.isEmpty())
        qunsetenv(PasswordVariable);
    else
        qputenv(PasswordVariable, environment);
    const QString db = path(QStringLiteral("agrstore.db"));
    QStringList arguments{QStringLiteral("create"), db};
    if (!passwordFile.isNull()) {
        writeFile(path(QStringLiteral("password.txt")), passwordFile);
        arguments << QStringLiteral("--password-file") << path(QStringLiteral("password.txt"));
    }
    QStringList asked;
    const Run create = runTool(arguments, answers, &asked);
    if (!answers.isEmpty())
        QCOMPARE(asked, (QStringList{QStringLiteral("Пароль: "), QStringLiteral("Повторите пароль: ")}.mid(
                            0, answers.size())));

    if (password.isEmpty()) {
        VERIFY_ONE_ERROR_LINE(create, error);
        QVERIFY(!QFileInfo::exists(db));
        return;
    }
    QVERIFY2(create.status == 0, qPrintable(create.err));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, open(db, password + QLatin1Char('x')));
    QCOMPARE(open(db, password)->scalar(QStringLiteral("SELECT Ver FROM DBInfo")).toString(),
             QStringLiteral("20191106"));
}

void TestDbTool::failedCreateLeavesNothing_data()
{
    QTest::addColumn<bool>("targetAppears");
    QTest::newRow("filling fails") << false;
    QTest::newRow("the file appears meanwhile") << true;
}

void TestDbTool::failedCreateLeavesNothing()
{
    QFETCH(bool, targetAppears);
    const QString db = path(QStringLiteral("agrstore.db"));
    bool filled = false;
    try {
        createDatabaseFile(db, QStringLiteral("pw"), [&](SqlConnection& connection) {
            connection.exec(QStringLiteral("INSERT INTO Clnt (Nm) VALUES ('Иванов')"));
            filled = true;
            if (targetAppears)
                writeFile(db, "чужой файл");
            else
                connection.exec(QStringLiteral("INSERT INTO Clnt (Nm) VALUES (zeroblob(300))")); // refused
        });
        QFAIL("the database was created");
    } catch (const ToolError& error) {
        QVERIFY2(error.message().contains(targetAppears ? QStringLiteral("уже существует")
                                                        : QStringLiteral("Не удалось создать базу данных: ")),
                 qPrintable(error.message()));
    }
    QVERIFY(filled);
    if (targetAppears) {
        QCOMPARE(readFile(db), QByteArray("чужой файл"));
        QCOMPARE(files(), QStringList{QStringLiteral("agrstore.db")});
    } else {
        QCOMPARE(files(), QStringList());
    }
}

void TestDbTool::interruptedDemoLeavesNothing()
{
    Interruption::install();
    std::raise(SIGINT);
    const Run demo = runTool({QStringLiteral("demo"), path(QStringLiteral("demo.db"))});
    Interruption::reset();
    std::signal(SIGINT, SIG_DFL);
    QCOMPARE(demo.status, 130);
    VERIFY_ONE_ERROR_LINE(demo, QStringLiteral("Прервано."));
    QCOMPARE(files(), QStringList());
}

void TestDbTool::demoScaleOne()
{
    const QString db = path(QStringLiteral("demo.db"));
    const Run demo = runTool({QStringLiteral("demo"), db, QStringLiteral("--seed"), QStringLiteral("2019"),
                              QStringLiteral("--date"), ReferenceDate});
    QVERIFY2(demo.status == 0, qPrintable(demo.err));
    QVERIFY2(demo.err.isEmpty(), qPrintable(demo.err)); // no progress for a small desk
    QCOMPARE(files(), QStringList{QStringLiteral("demo.db")});

    // Version, integrity and references hold.
    const Run check = runTool({QStringLiteral("check"), db});
    QVERIFY2(check.status == 0, qPrintable(check.err + check.out));
    QVERIFY(check.out.contains(QStringLiteral("Ссылки: в порядке")));

    const auto conn = open(db, QStringLiteral("секрет"));
    SqlConnection& c = *conn;
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM Clnt")), 30);
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM RntObj")), 80);
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM RntAgr")), 40);
    const qint64 positions = number(c, QStringLiteral("SELECT count(*) FROM ArgObj"));
    QVERIFY2(positions >= 80 && positions <= 160, qPrintable(QString::number(positions)));
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM Tp")) >= 15);
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM Brnd")) >= 10);
    // (Not "RntAgrID NOT IN (SELECT Agr FROM ArgObj)": the file engine's SQLite 3.15 answers that
    // from the partial index of the positions not settled yet, which leaves the others out.)
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE NOT EXISTS (SELECT 1 FROM ArgObj "
                                      "WHERE ArgObj.Agr = RntAgr.RntAgrID)")),
             0);

    // Some agreements without a number; the others numbered.
    const qint64 unnumbered = number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE N IS NULL"));
    QVERIFY(unnumbered >= 1 && unnumbered <= 10);
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE N = ''")), 0);

    // Returned, overdue and still out, all over the two years before the reference date.
    const QString start = QStringLiteral("'2022-06-15 00:00:00'");
    const QString now = QStringLiteral("'2024-06-15 00:00:00'");
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE FactRtnDt IS NOT NULL")) >= 20);
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE FactRtnDt IS NULL AND RtnDt < ") +
                          now) >= 1);
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE FactRtnDt IS NULL AND RtnDt > ") +
                          now) >= 1);
    QCOMPARE(
        number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE Dt < %1 OR Dt >= %2 OR FactRtnDt >= %2")
                      .arg(start, now)),
        0);
    QCOMPARE(number(c, QStringLiteral(
                           "SELECT count(*) FROM RntAgr WHERE Clnt IS NULL OR IssDt < Dt OR RtnDt <= IssDt "
                           "OR FactRtnDt <= IssDt OR Dt IS NULL OR IssDt IS NULL OR RtnDt IS NULL")),
             0);
    QVERIFY(number(c, QStringLiteral("SELECT count(*) FROM RntAgr WHERE substr(Dt, 12) <> '00:00:00'")) ==
            40);

    // A position copies the rate and value of its tool.
    QCOMPARE(number(c, QStringLiteral("SELECT count(*) FROM ArgObj JOIN RntObj ON RntObjID = Obj "
                                      "WHERE ArgObj.RntPrc <> RntObj.RntPrc OR ArgObj.Prc <> RntObj.Prc "
                                      "OR ArgObj.Pay IS NULL OR ArgObj.RntPrc <= 0")),
             0);
    // A tool is not given out again before it is back.
    QCOMPARE(
        number(c, QStringLiteral(
                      "SELECT count(*) FROM ArgObj p1 JOIN RntAgr a1 ON a1.RntAgrID = p1.Agr "
                      "JOIN ArgObj p2 ON p2.Obj = p1.Obj AND p2.ArgObjID <> p1.ArgObjID "
                      "JOIN RntAgr a2 ON a2.RntAgrID = p2.Agr "
                      "WHERE a2.IssDt >= a1.IssDt AND (a1.FactRtnDt IS NULL OR a2.IssDt < a1.FactRtnDt)")),
        0);
    // Money in whole roubles, sometimes with 50 kopecks; never finer.
    QCOMPARE(
        number(c, QStringLiteral("SELECT count(*) FROM RntObj WHERE RntPrc % 5000 <> 0 OR Prc % 5000 <> 0 "
                                 "OR Dpst % 10000 <> 0")),
        0);
    QVERIFY(number(c, QStringLiteral(
                          "SELECT count(*) FROM RntObj WHERE RntPrc % 10000 <> 0 OR Prc % 10000 <> 0")) >= 1);

    // Clients: people with a right ФИО, organisations, passports and telephones in the usual forms.
    const QRegularExpression phone(QStringLiteral("^\\+7 \\(\\d{3}\\) \\d{3}-\\d{2}-\\d{2}$"));
    const QRegularExpression passport(QStringLiteral("^\\d{4} \\d{6}, выдан .+, \\d{2}\\.\\d{2}\\.\\d{4}$"));
    const QRegularExpression femaleFio(QStringLiteral("^\\S+(ова|ева|ёва|ина|ая|[^а]) \\S+ \\S+(вна|чна)$"));
    const QRegularExpression maleFio(QStringLiteral("^\\S+([^а]|енко|ва) \\S+ \\S+(вич|ич)$"));
    int people = 0;
    int organisations = 0;
    const auto clients = c.prepare(QStringLiteral("SELECT Nm, Psprt, Tel FROM Clnt"));
    while (clients->next()) {
        const QString name = clients->text(0);
        if (name.startsWith(QStringLiteral("ООО \"")) || name.startsWith(QStringLiteral("АО \"")) ||
            name.startsWith(QStringLiteral("ИП "))) {
            ++organisations;
        } else {
            ++people;
            if (name.count(QLatin1Char(' ')) == 2) {
                const bool female =
                    name.endsWith(QStringLiteral("вна")) || name.endsWith(QStringLiteral("чна"));
                const QString surname = name.section(QLatin1Char(' '), 0, 0);
                QVERIFY2((female ? femaleFio : maleFio).match(name).hasMatch(), qPrintable(name));
                // A woman's surname is not the man's form, and the other way round.
                if (female)
                    QVERIFY2(
                        !QRegularExpression(QStringLiteral("(ов|ев|ёв|ин|ий)$")).match(surname).hasMatch(),
                        qPrintable(name));
                else
                    QVERIFY2(!QRegularExpression(QStringLiteral("(ова|ева|ёва|ина|ая)$"))
                                  .match(surname)
                                  .hasMatch(),
                             qPrintable(name));
            }
            if (!clients->isNull(1))
                QVERIFY2(passport.match(clients->text(1)).hasMatch(), qPrintable(clients->text(1)));
        }
        if (!clients->isNull(2))
            QVERIFY2(phone.match(clients->text(2)).hasMatch(), qPrintable(clients->text(2)));
    }
    QVERIFY(people >= 15);
    QVERIFY(organisations >= 1);
}

void TestDbTool::demoIsDeterministic()
{
    const auto makeDemo = [this](const QString& name, const QString& seed, const QString& date) {
        const Run run =
            runTool({QStringLiteral("demo"), path(name), QStringLiteral("--scale"), QStringLiteral("2"),
                     QStringLiteral("--seed"), seed, QStringLiteral("--date"), date});
        if (run.status != 0)
            qWarning("%s", qPrintable(run.err));
        return dump(path(name), QStringLiteral("секрет"));
    };
    const QString first = makeDemo(QStringLiteral("a.db"), QStringLiteral("42"), ReferenceDate);
    QVERIFY(first.count(QLatin1Char('\n')) > 300);
    QCOMPARE(makeDemo(QStringLiteral("b.db"), QStringLiteral("42"), ReferenceDate), first);
    QVERIFY(makeDemo(QStringLiteral("c.db"), QStringLiteral("43"), ReferenceDate) != first);

    // Another reference date moves the dates and keeps the rest.
    QString moved = makeDemo(QStringLiteral("d.db"), QStringLiteral("42"), QStringLiteral("2024-06-16"));
    QVERIFY(moved != first);
    static const QRegularExpression dateTime(QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    static const QRegularExpression issued(QStringLiteral(", \\d{2}\\.\\d{2}\\.\\d{4}\\|"));
    QString firstShape = first;
    moved.replace(dateTime, QStringLiteral("D")).replace(issued, QStringLiteral("|"));
    firstShape.replace(dateTime, QStringLiteral("D")).replace(issued, QStringLiteral("|"));
    QCOMPARE(moved, firstShape);
}

void TestDbTool::checkRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password") << "password"
                                    << "неверный пароль или файл не является базой данных «Аренда» (file is "
                                       "encrypted or is not a database)";
    QTest::newRow("missing file") << "missing"
                                  << "agrstore.db»: файл не найден.";
    QTest::newRow("text file") << "text"
                               << "неверный пароль или файл не является базой данных «Аренда» (file is "
                                  "encrypted or is not a database)";
    QTest::newRow("empty file") << "empty"
                                << "agrstore.db» пуст: это не база данных «Аренда».";
    QTest::newRow("another database")
        << "foreign"
        << "agrstore.db» не является базой данных «Аренда»: в нём нет записи версии";
    QTest::newRow("wrong version") << "version"
                                   << "Неверная версия БД.";
    QTest::newRow("no version record") << "norecord"
                                       << "Неверная версия БД.";
}

void TestDbTool::checkRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString db = path(QStringLiteral("agrstore.db"));
    if (kind == QLatin1String("foreign")) {
        testsupport::createFile(db, QStringLiteral("секрет"))
            ->exec(QStringLiteral("CREATE TABLE notes (text)"));
    } else if (kind != QLatin1String("missing") && kind != QLatin1String("text") &&
               kind != QLatin1String("empty")) {
        QCOMPARE(runTool({QStringLiteral("create"), db}).status, 0);
        const auto c = open(db, QStringLiteral("секрет"));
        if (kind == QLatin1String("version"))
            c->exec(QStringLiteral("UPDATE DBInfo SET Ver = '20191105'"));
        else if (kind == QLatin1String("norecord"))
            c->exec(QStringLiteral("DELETE FROM DBInfo"));
    }
    if (kind == QLatin1String("password"))
        qputenv(PasswordVariable, "секрет2");
    if (kind == QLatin1String("text"))
        writeFile(db, "Это не база данных, а список дел.\n");
    if (kind == QLatin1String("empty"))
        writeFile(db, "");
    const QByteArray before = readFile(db);

    const Run check = runTool({QStringLiteral("check"), db});
    QCOMPARE(check.status, 1);
    VERIFY_ONE_ERROR_LINE(check, error);
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(db)); // opening never creates the file
    else
        QCOMPARE(readFile(db), before);
}

void TestDbTool::checkFindsBrokenReference()
{
    const QString db = path(QStringLiteral("agrstore.db"));
    QCOMPARE(runTool({QStringLiteral("create"), db}).status, 0);
    {
        const auto c = open(db, QStringLiteral("секрет"));
        c->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c->exec(QStringLiteral("INSERT INTO RntAgr (Dt, Clnt) VALUES ('2019-11-06 10:00:00', 7)"));
    }
    const Run check = runTool({QStringLiteral("check"), db});
    VERIFY_ONE_ERROR_LINE(check, QStringLiteral("Ссылки на несуществующие строки: 1"));
    QVERIFY2(check.out.contains(QStringLiteral("RntAgr, строка 1 → Clnt")), qPrintable(check.out));
    QVERIFY(check.out.contains(QStringLiteral("RntAgr: 1\n")));
}

void TestDbTool::commandsRefuseWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");          // what stands at "@": a named pipe, a folder, a device
    QTest::addColumn<QStringList>("arguments"); // "db": a demo database
    QTest::addColumn<QString>("error");         // "@" for the path
    QTest::addColumn<bool>("password");         // the command gets as far as a password

    const QString opening = QStringLiteral("Не удалось открыть базу данных «@»: ");
    const QString exists = QStringLiteral("Файл уже существует: @");
    const struct
    {
        const char* kind;
        const char* what;
    } kinds[] = {{"fifo", "это именованный канал, а не файл."},
                 {"folder", "это папка, а не файл."},
                 {"device", "это устройство, а не файл."}};
    for (const auto& k : kinds) {
        const QString kind = QString::fromLatin1(k.kind);
        const QString notAFile = opening + QString::fromUtf8(k.what);
        const auto row = [&kind](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QString::fromLatin1(name)));
        };
        row("create") << kind << QStringList{"create", "@"} << exists << false;
        row("demo") << kind << QStringList{"demo", "@"} << exists << false;
        row("check") << kind << QStringList{"check", "@"} << notAFile << false;
        row("passwd") << kind << QStringList{"passwd", "@"}
                      << QStringLiteral("«@» — не файл базы данных. Пароль не изменён.") << false;
        row("print from") << kind << QStringList{"print", "@", "--agreement", "1", "-o", "new.docx"}
                          << notAFile << false;
        row("print to") << kind << QStringList{"print", "db", "--agreement", "1", "-o", "@"} << exists
                        << false;
        row("print with template") << kind << QStringList{"print", "db",       "--agreement", "1",
                                                          "-o",    "new.docx", "--template",  "@"}
                                   << QStringLiteral("Файл шаблона не найден: @") << true;
        row("copy from") << kind << QStringList{"copy", "@", "new.db"} << notAFile << false;
        row("copy to") << kind << QStringList{"copy", "db", "@"} << exists << false;
    }
}

// Every command opens only a regular file: it says what else it was given before it asks for a
// password, and never waits on a pipe.
void TestDbTool::commandsRefuseWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(bool, password);

    const QString db = path(QStringLiteral("demo.db"));
    if (arguments.contains(QStringLiteral("db")))
        QCOMPARE(runTool({QStringLiteral("demo"), db}).status, 0);
    QString odd = path(QStringLiteral("странный"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(odd));
    else
        odd = QStringLiteral("/dev/null");
    for (QString& argument : arguments) {
        if (argument == QLatin1String("@"))
            argument = odd;
        else if (argument == QLatin1String("db"))
            argument = db;
        else if (argument.startsWith(QLatin1String("new.")))
            argument = path(argument);
    }
    if (!password)
        qunsetenv(PasswordVariable); // a prompt would fail the run: the refusal comes first
    const QStringList before = files();

    const Run run = runTool(arguments);
    VERIFY_ONE_ERROR_LINE(run, QString(error).replace(QLatin1Char('@'), odd));
    QCOMPARE(files(), before);
    QCOMPARE(QFileInfo(odd).isDir(), kind == QLatin1String("folder"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(odd).isEmpty());
}

void TestDbTool::passwd_data()
{
    QTest::addColumn<QByteArray>("current");         // ARENDA_DB_PASSWORD
    QTest::addColumn<QByteArray>("newPassword");     // ARENDA_DB_NEW_PASSWORD; empty: not set
    QTest::addColumn<QByteArray>("newPasswordFile"); // null: no --new-password-file
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("opensWith");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("environment") << QByteArray("старый") << QByteArray("новый") << QByteArray() << none
                                 << "новый"
                                 << "";
    QTest::newRow("file") << QByteArray("старый") << QByteArray("из окружения") << QByteArray("из файла\n")
                          << none << "из файла"
                          << "";
    QTest::newRow("asked twice") << QByteArray("старый") << QByteArray() << QByteArray()
                                 << QStringList{"новый", "новый"} << "новый"
                                 << "";
    QTest::newRow("entries differ") << QByteArray("старый") << QByteArray() << QByteArray()
                                    << QStringList{"новый", "нoвый"} << "старый"
                                    << "Пароли не совпадают.";
    QTest::newRow("wrong current password")
        << QByteArray("старый?") << QByteArray("новый") << QByteArray() << none << "старый"
        << "неверный пароль или файл не является базой данных «Аренда»";
}

void TestDbTool::passwd()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, newPassword);
    QFETCH(QByteArray, newPasswordFile);
    QFETCH(QStringList, answers);
    QFETCH(QString, opensWith);
    QFETCH(QString, error);

    const QString db = path(QStringLiteral("demo.db"));
    qputenv(PasswordVariable, "старый");
    QCOMPARE(runTool({QStringLiteral("demo"), db, QStringLiteral("--date"), ReferenceDate}).status, 0);
    const QString before = dump(db, QStringLiteral("старый"));

    qputenv(PasswordVariable, current);
    if (!newPassword.isEmpty())
        qputenv(NewPasswordVariable, newPassword);
    QStringList arguments{QStringLiteral("passwd"), db};
    if (!newPasswordFile.isNull()) {
        writeFile(path(QStringLiteral("new.txt")), newPasswordFile);
        arguments << QStringLiteral("--new-password-file") << path(QStringLiteral("new.txt"));
    }
    QStringList asked;
    const Run passwd = runTool(arguments, answers, &asked);
    if (error.isEmpty()) {
        QVERIFY2(passwd.status == 0, qPrintable(passwd.err));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, open(db, QStringLiteral("старый")));
    } else {
        VERIFY_ONE_ERROR_LINE(passwd, error);
    }
    if (!answers.isEmpty())
        QCOMPARE(asked,
                 (QStringList{QStringLiteral("Новый пароль: "), QStringLiteral("Повторите пароль: ")}));
    QCOMPARE(dump(db, opensWith), before);

    // The tool itself opens the file with the password it now has.
    qputenv(PasswordVariable, opensWith.toUtf8());
    QCOMPARE(runTool({QStringLiteral("check"), db}).status, 0);
    QCOMPARE(files(), (QStringList{QStringLiteral("demo.db")} +
                       (newPasswordFile.isNull() ? QStringList() : QStringList{"new.txt"})));
}

void TestDbTool::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1 stands for a file in the temporary folder
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown command") << QStringList{"frob", "%1"} << "Неизвестная команда: frob";
    QTest::newRow("no file") << QStringList{"create"} << "Не указан файл базы данных.";
    QTest::newRow("two files") << QStringList{"check", "%1", "%1x"} << "Лишний аргумент:";
    QTest::newRow("unknown option") << QStringList{"create", "%1", "--bogus"}
                                    << "Неизвестный параметр: --bogus";
    QTest::newRow("option of another command")
        << QStringList{"check", "%1", "--scale", "2"} << "Неизвестный параметр: --scale";
    QTest::newRow("password argument")
        << QStringList{"check", "%1", "--password", "x"} << "Пароль не принимается в командной строке";
    QTest::newRow("password=") << QStringList{"create", "%1", "--password=x"}
                               << "Пароль не принимается в командной строке";
    QTest::newRow("option without value")
        << QStringList{"create", "%1", "--password-file"} << "Не задано значение параметра --password-file.";
    QTest::newRow("option twice") << QStringList{"demo", "%1", "--seed", "1", "--seed=2"}
                                  << "Параметр --seed задан дважды.";
    QTest::newRow("scale not a number") << QStringList{"demo", "%1", "--scale", "много"} << "--scale";
    QTest::newRow("scale 0") << QStringList{"demo", "%1", "--scale=0"} << "--scale";
    QTest::newRow("scale too big") << QStringList{"demo", "%1", "--scale", "10001"} << "--scale";
    QTest::newRow("negative seed") << QStringList{"demo", "%1", "--seed", "-1"} << "--seed";
    QTest::newRow("date in Russian order") << QStringList{"demo", "%1", "--date", "15.06.2024"} << "--date";
    QTest::newRow("missing password file")
        << QStringList{"create", "%1", "--password-file", "%1.nope"} << "Не удалось прочитать файл пароля";
}

void TestDbTool::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    writeFile(path(QStringLiteral("keep.db")), "keep");
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), path(QStringLiteral("x.db")));
    const Run run = runTool(arguments);
    VERIFY_ONE_ERROR_LINE(run, error);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(files(), QStringList{QStringLiteral("keep.db")});
}

QTEST_GUILESS_MAIN(TestDbTool)
#include "tst_dbtool.moc"
