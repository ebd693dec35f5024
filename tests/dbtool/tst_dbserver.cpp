// arenda-db on a PostgreSQL test server (ARENDA_TEST_PG_URI): create, demo, check and copy
// between a file and the server in both directions.

#include "base/Secrets.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/TestServer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace arenda;
using namespace toolfixture;
using testsupport::ServerSchema;

namespace {

// Stops the first server process of the program connected under the application name given
// (none of the other test programs that share the server) that is inside a transaction that has
// written, as a server that hangs in the middle of a write; resumes it when the object goes.
class StopInTransaction
{
public:
    StopInTransaction(const QString& uri, const QString& password, const QString& applicationName)
    {
        m_watcher = std::thread([this, uri, password, applicationName] {
            const auto db = testsupport::connectTo(uri, password);
            const auto find = db->prepare(
                QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = :name "
                               "AND pid <> pg_backend_pid() AND datname = current_database() "
                               "AND (state = 'idle in transaction' OR backend_xid IS NOT NULL) LIMIT 1"));
            find->bind(QStringLiteral("name"), applicationName);
            while (!m_done) {
                find->reset();
                const qint64 pid = find->next() ? find->int64(0) : 0;
                if (pid > 0) {
                    m_process = std::make_unique<testsupport::StoppedProcess>(pid);
                    m_stopped = m_process->isStopped() ? pid : -1;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~StopInTransaction()
    {
        m_done = true;
        m_watcher.join();
    }
    StopInTransaction(const StopInTransaction&) = delete;
    StopInTransaction& operator=(const StopInTransaction&) = delete;

    // The process stopped: 0 when none was found, -1 when it could not be stopped.
    qint64 stopped() const { return m_stopped; }

private:
    std::thread m_watcher;
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_stopped{0};
    std::unique_ptr<testsupport::StoppedProcess> m_process;
};

} // namespace

class TestDbServer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qunsetenv(PasswordVariable);
        qunsetenv(TargetPasswordVariable);
    }

    void cleanup()
    {
        qunsetenv(PasswordVariable);
        qunsetenv(TargetPasswordVariable);
    }

    void refusesAUriWithAPassword_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"create", "demo", "check", "print"})
            QTest::newRow(command) << command;
    }

    void refusesAUriWithAPassword()
    {
        QFETCH(QString, command);
        QStringList arguments{command, QStringLiteral("postgresql://desk:Тайна-42@127.0.0.1:1/arenda")};
        if (command == QLatin1String("print"))
            arguments << QStringLiteral("--agreement") << QStringLiteral("1") << QStringLiteral("-o")
                      << m_dir.filePath(QStringLiteral("a.docx"));
        qputenv(PasswordVariable, "пароль");
        const Run run = runTool(arguments);
        VERIFY_ONE_ERROR_LINE(run, QStringLiteral("Адрес сервера базы данных содержит пароль"));
        QVERIFY(!run.err.contains(QStringLiteral("Тайна")));
        QVERIFY(!run.out.contains(QStringLiteral("Тайна")));
    }

    void createCheckAndPasswdOnAServer()
    {
        SKIP_WITHOUT_SERVER();
        ServerSchema server;
        qputenv(PasswordVariable, server.password.toUtf8());
        const Run create = runTool({QStringLiteral("create"), server.uri});
        QVERIFY2(create.status == 0, qPrintable(create.err));
        QCOMPARE(create.out,
                 QStringLiteral("Созданы таблицы «Аренды» в базе данных на сервере: %1\n").arg(server.uri));

        const Run again = runTool({QStringLiteral("create"), server.uri});
        VERIFY_ONE_ERROR_LINE(again, QStringLiteral("уже есть таблицы «Аренды»"));

        const Run check = runTool({QStringLiteral("check"), server.uri});
        QVERIFY2(check.status == 0, qPrintable(check.err + check.out));
        QVERIFY(check.out.contains(QStringLiteral("Версия БД: 20191106\n")));
        QVERIFY(check.out.contains(QStringLiteral("RntAgr: 0\n")));
        QVERIFY(check.out.contains(QStringLiteral("DBInfo: 1\n")));
        QVERIFY(check.out.contains(QStringLiteral("Уведомления об изменениях: в порядке\n")));

        const Run passwd = runTool({QStringLiteral("passwd"), server.uri});
        VERIFY_ONE_ERROR_LINE(passwd, QStringLiteral("меняют его средствами сервера"));

        qputenv(PasswordVariable, "не тот");
        const Run wrong = runTool({QStringLiteral("check"), server.uri});
        VERIFY_ONE_ERROR_LINE(wrong,
                              QStringLiteral("Сервер базы данных не принял имя пользователя или пароль"));
        QVERIFY(!wrong.err.contains(QStringLiteral("не тот")));
    }

    // The demo file goes onto a server and back into a new file: the same rows, keys included,
    // checked by arenda-db itself and by a dump of every table; the server's keys go on past
    // the copied ones.
    void copiesAFileOntoAServerAndBack()
    {
        SKIP_WITHOUT_SERVER();
        const QString file = m_dir.filePath(QStringLiteral("demo.db"));
        qputenv(PasswordVariable, "секрет");
        const Run demo = runTool({QStringLiteral("demo"), file, QStringLiteral("--seed"), QStringLiteral("7"),
                                  QStringLiteral("--date"), QStringLiteral("2024-06-15")});
        QVERIFY2(demo.status == 0, qPrintable(demo.err));

        ServerSchema server;
        qputenv(TargetPasswordVariable, server.password.toUtf8());
        const Run up = runTool({QStringLiteral("copy"), file, server.uri});
        QVERIFY2(up.status == 0, qPrintable(up.err + up.out));
        for (const char* table : {"Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj", "DBInfo"})
            QVERIFY2(up.out.contains(QRegularExpression(
                         QStringLiteral("^%1: строк \\d+, контрольная сумма [0-9a-f]{64} — "
                                        "совпадает$")
                             .arg(QLatin1String(table)),
                         QRegularExpression::MultilineOption)),
                     qPrintable(up.out));
        const QString rows = dump(file, QStringLiteral("секрет"));
        QCOMPARE(dump(server.uri, server.password), rows);

        // Back into a new file, the new file's password from a file of its own.
        const QString back = m_dir.filePath(QStringLiteral("back.db"));
        const QString passwordFile = m_dir.filePath(QStringLiteral("new-password"));
        writeFile(passwordFile, "новый пароль\n");
        qputenv(PasswordVariable, server.password.toUtf8());
        qunsetenv(TargetPasswordVariable);
        const Run down = runTool({QStringLiteral("copy"), server.uri, back,
                                  QStringLiteral("--target-password-file"), passwordFile});
        QVERIFY2(down.status == 0, qPrintable(down.err + down.out));
        QCOMPARE(dump(back, QStringLiteral("новый пароль")), rows);
        // The checksums printed both ways are the same.
        QCOMPARE(down.out.section(QLatin1Char('\n'), 0, 6), up.out.section(QLatin1Char('\n'), 0, 6));

        // New rows on the server take keys past the copied ones.
        const auto db = testsupport::connectTo(server.uri, server.password);
        const qint64 last = db->scalar(QStringLiteral("SELECT max(RntAgrID) FROM RntAgr")).toLongLong();
        const auto insert =
            db->prepare(QStringLiteral("INSERT INTO RntAgr (N) VALUES ('новый') RETURNING RntAgrID"));
        QVERIFY(insert->next());
        QCOMPARE(insert->int64(0), last + 1);

        // A server database that already has the tables is not written to; nor is an existing file.
        qputenv(PasswordVariable, "секрет");
        qputenv(TargetPasswordVariable, server.password.toUtf8());
        const Run twice = runTool({QStringLiteral("copy"), file, server.uri});
        VERIFY_ONE_ERROR_LINE(twice, QStringLiteral("уже есть таблицы «Аренды»"));
        const Run overFile = runTool({QStringLiteral("copy"), file, back});
        VERIFY_ONE_ERROR_LINE(overFile, QStringLiteral("Файл уже существует"));
    }

    void demoOnAServer()
    {
        SKIP_WITHOUT_SERVER();
        ServerSchema server;
        qputenv(PasswordVariable, server.password.toUtf8());
        const Run demo =
            runTool({QStringLiteral("demo"), server.uri, QStringLiteral("--seed"), QStringLiteral("7"),
                     QStringLiteral("--date"), QStringLiteral("2024-06-15")});
        QVERIFY2(demo.status == 0, qPrintable(demo.err));
        QVERIFY(demo.out.contains(QStringLiteral("Клиентов: 30, инструментов: 80, договоров: 40")));
        const auto db = testsupport::connectTo(server.uri, server.password);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM Clnt")).toInt(), 30);
        QCOMPARE(
            db->scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr NOT IN (SELECT RntAgrID FROM "
                                      "RntAgr)"))
                .toInt(),
            0);
    }

    // What the server's column types allow beyond what the program holds (put there by another
    // tool, such as psql): check reports each such value by table, row and column.
    void checkReportsValuesBeyondTheProgram_data()
    {
        QTest::addColumn<QString>("edit"); // on the demo database
        QTest::addColumn<QString>("finding");
        const QString money =
            QStringLiteral("сумма вне пределов, которые хранит программа (±922 337 203 685 477,5807)");
        QTest::newRow("NaN money") << "UPDATE RntObj SET RntPrc = 'NaN' WHERE RntObjID = 2"
                                   << "RntObj, строка 2: RntPrc — " + money + ": NaN";
        QTest::newRow("money beyond the range")
            << "UPDATE ArgObj SET Pay = 922337203685477.5808 WHERE ArgObjID = 5"
            << "ArgObj, строка 5: Pay — " + money + ": 922337203685477.5808";
        QTest::newRow("infinite money") << "ALTER TABLE RntObj ALTER COLUMN Prc TYPE numeric; UPDATE RntObj "
                                           "SET Prc = '-Infinity' WHERE RntObjID = 3"
                                        << "RntObj, строка 3: Prc — " + money + ": -Infinity";
        QTest::newRow("infinite date") << "UPDATE RntAgr SET RtnDt = 'infinity' WHERE RntAgrID = 4"
                                       << "RntAgr, строка 4: RtnDt — дата вне 0001–9999 годов (infinity)";
        QTest::newRow("date of the year 10000")
            << "UPDATE RntAgr SET IssDt = '10000-01-01 00:00:00' WHERE RntAgrID = 6"
            << "RntAgr, строка 6: IssDt — дата вне 0001–9999 годов (10000-01-01 00:00:00)";
        QTest::newRow("date before the year 1")
            << "UPDATE RntAgr SET Dt = '0005-03-01 00:00:00 BC' WHERE RntAgrID = 7"
            << "RntAgr, строка 7: Dt — дата вне 0001–9999 годов (0005-03-01 00:00:00 BC)";
    }

    void checkReportsValuesBeyondTheProgram()
    {
        SKIP_WITHOUT_SERVER();
        QFETCH(QString, edit);
        QFETCH(QString, finding);
        ServerSchema server;
        qputenv(PasswordVariable, server.password.toUtf8());
        const Run demo =
            runTool({QStringLiteral("demo"), server.uri, QStringLiteral("--seed"), QStringLiteral("7")});
        QVERIFY2(demo.status == 0, qPrintable(demo.err));
        const Run clean = runTool({QStringLiteral("check"), server.uri});
        QVERIFY2(clean.status == 0, qPrintable(clean.err + clean.out));
        QVERIFY(clean.out.contains(QStringLiteral("Правила хранения данных: в порядке\n")));

        server.connect()->exec(edit);
        const Run check = runTool({QStringLiteral("check"), server.uri});
        VERIFY_ONE_ERROR_LINE(check, QStringLiteral("Нарушены правила хранения данных: 1 (первое: ") +
                                         finding + ")");
        QVERIFY2(check.out.contains(QStringLiteral("Нарушено правило: ") + finding + QLatin1Char('\n')),
                 qPrintable(check.out));
        QCOMPARE(check.out.count(QStringLiteral("Нарушено правило: ")), 1);
        QVERIFY(!check.out.contains(QStringLiteral("Правила хранения данных: в порядке")));
    }

    // A copy never says "совпадает" when a value did not come over as it was stored: the
    // checksums take each side's value as stored (a text's bytes, a server's exact numeric),
    // and money the program cannot hold is refused on reading, naming where it is.
    void copyNeverHidesAChangedValue_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("edit"); // on the source
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("line"); // of the output; empty when the copy stops before
        QTest::newRow("a text not in UTF-8 onto a server")
            << true << "UPDATE Tp SET TpNm = CAST(x'd0bfc0af' AS TEXT) WHERE TpID = 1"
            << "Копия не совпадает с исходной базой данных."
            << "Tp: строк 20";
        QTest::newRow("money finer than a ten-thousandth into a file")
            << false
            << "ALTER TABLE ArgObj ALTER COLUMN Pay TYPE numeric; UPDATE ArgObj SET Pay = 0.00005 WHERE "
               "ArgObjID = 5"
            << "Копия не совпадает с исходной базой данных."
            << "ArgObj: строк ";
        QTest::newRow("NaN into a file") << false << "UPDATE RntObj SET RntPrc = 'NaN' WHERE RntObjID = 2"
                                         << "Значение «NaN» в таблице «RntObj», столбце «RntPrc», у записи "
                                            "RntObjID = 2 не является суммой денег"
                                         << QString();
    }

    void copyNeverHidesAChangedValue()
    {
        SKIP_WITHOUT_SERVER();
        QFETCH(bool, toServer);
        QFETCH(QString, edit);
        QFETCH(QString, error);
        QFETCH(QString, line);
        ServerSchema server;
        const QString file = m_dir.filePath(QStringLiteral("source.db"));
        QFile::remove(file);
        QString source = file;
        QString target = server.uri;
        if (toServer) {
            qputenv(PasswordVariable, "секрет");
            const Run demo =
                runTool({QStringLiteral("demo"), file, QStringLiteral("--seed"), QStringLiteral("7")});
            QVERIFY2(demo.status == 0, qPrintable(demo.err));
            const auto db = open(file, QStringLiteral("секрет"));
            db->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
            db->exec(edit);
            qputenv(TargetPasswordVariable, server.password.toUtf8());
        } else {
            qputenv(PasswordVariable, server.password.toUtf8());
            const Run demo =
                runTool({QStringLiteral("demo"), server.uri, QStringLiteral("--seed"), QStringLiteral("7")});
            QVERIFY2(demo.status == 0, qPrintable(demo.err));
            server.connect()->exec(edit);
            qputenv(TargetPasswordVariable, "секрет");
            std::swap(source, target);
        }
        const Run copy = runTool({QStringLiteral("copy"), source, target});
        VERIFY_ONE_ERROR_LINE(copy, error);
        QVERIFY(!copy.out.contains(QStringLiteral("База данных скопирована")));
        if (line.isEmpty())
            return;
        const QStringList lines = copy.out.split(QLatin1Char('\n'));
        const auto found =
            std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(line); });
        QVERIFY2(found != lines.cend(), qPrintable(copy.out));
        QVERIFY2(found->contains(QStringLiteral("НЕ совпадает")), qPrintable(copy.out));
    }

    // A copy onto a server that does not come out the same takes its tables off the server
    // again, in one transaction. (The file's version table holds a second row, which a copy does
    // not carry.)
    void copyThatDoesNotVerifyLeavesNoTables()
    {
        SKIP_WITHOUT_SERVER();
        const QString file = m_dir.filePath(QStringLiteral("mismatch.db"));
        qputenv(PasswordVariable, "секрет");
        QCOMPARE(runTool({QStringLiteral("demo"), file}).status, 0);
        open(file, QStringLiteral("секрет"))
            ->exec(QStringLiteral("INSERT INTO DBInfo (Ver) VALUES ('ручная')"));
        ServerSchema server;
        qputenv(TargetPasswordVariable, server.password.toUtf8());
        const Run copy = runTool({QStringLiteral("copy"), file, server.uri});
        VERIFY_ONE_ERROR_LINE(copy, QStringLiteral("Копия не совпадает с исходной базой данных. Таблицы, "
                                                   "созданные на сервере, удалены."));
        QVERIFY2(copy.out.contains(QStringLiteral(" — НЕ совпадает с исходной (строк 2, ")),
                 qPrintable(copy.out));
        QCOMPARE(objectsIn(server), 0);
    }

    // A server that stops answering in the middle of a copy: arenda-db gives up after the
    // limit of the configuration file, says so as a program that ends, and the server keeps
    // nothing of the copy.
    void copyOntoAServerThatStopsAnswering()
    {
        SKIP_WITHOUT_SERVER();
        const QString file = m_dir.filePath(QStringLiteral("big.db"));
        qputenv(PasswordVariable, "секрет");
        QCOMPARE(
            runTool({QStringLiteral("demo"), file, QStringLiteral("--scale"), QStringLiteral("20")}).status,
            0);
        ServerSchema server;
        qputenv(TargetPasswordVariable, server.password.toUtf8());
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkdir(QStringLiteral("arenda")));
        writeFile(config.filePath(QStringLiteral("arenda/arenda.conf")), "[General]\nDBTimeout=1\n");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        Run copy;
        qint64 stopped = 0;
        {
            const QString name = QStringLiteral("arenda_") + server.name;
            StopInTransaction stop(server.uri, server.password, name);
            copy = runTool(
                {QStringLiteral("copy"), file, server.uri + QStringLiteral("&application_name=") + name});
            stopped = stop.stopped();
        }
        qputenv("XDG_CONFIG_HOME", configHome);
        if (stopped <= 0)
            QSKIP("the copy's server process could not be stopped in time");
        VERIFY_ONE_ERROR_LINE(copy,
                              QStringLiteral("arenda-db: Не удалось записать данные на сервер: Сервер базы "
                                             "данных не ответил за 1 с.\n"));
        const auto db = testsupport::connectTo(server.uri, server.password);
        QTRY_COMPARE_WITH_TIMEOUT(
            db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(stopped))
                .toInt(),
            0, 10000);
        QCOMPARE(objectsIn(server), 0);
    }

private:
    // The tables and functions in the server schema.
    static int objectsIn(const ServerSchema& server)
    {
        const auto db = testsupport::connectTo(server.uri, server.password);
        return db
            ->scalar(QStringLiteral("SELECT (SELECT count(*) FROM pg_catalog.pg_class WHERE relnamespace = "
                                    "to_regnamespace('%1')) + (SELECT count(*) FROM pg_catalog.pg_proc WHERE "
                                    "pronamespace = to_regnamespace('%1'))")
                         .arg(server.name))
            .toInt();
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestDbServer)
#include "tst_dbserver.moc"
