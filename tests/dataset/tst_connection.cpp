#include "dataset/DatabaseError.h"
#include "dataset/sqlite/SqliteConnection.h"
#include "dataset/sqlite/SqliteStatement.h"
#include "tests/dataset/TestDb.h"
#include "tests/support/WithoutWriteAccess.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

using namespace arenda;
using testsupport::WithoutWriteAccess;

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void opensWithThePassword()
    {
        TestDb t;
        t.db.disconnect();
        SqliteConnection c;
        c.setDatabase(t.path);
        c.setPassword(QString::fromUtf8(TestDb::Password));
        c.connect();
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 4);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    }

    void refusesToOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not a database") << "text";
        QTest::newRow("empty path") << "empty";
    }

    void refusesToOpen()
    {
        QFETCH(QString, kind);
        TestDb t;
        t.db.disconnect();
        SqliteConnection c;
        QString path = t.path;
        QString password = QString::fromUtf8(TestDb::Password);
        if (kind == QLatin1String("password")) {
            password = QStringLiteral("не тот");
        } else if (kind == QLatin1String("missing")) {
            path = t.dir.filePath(QStringLiteral("нет.db"));
        } else if (kind == QLatin1String("text")) {
            path = t.dir.filePath(QStringLiteral("text.db"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else {
            path.clear();
        }
        c.setDatabase(path);
        c.setPassword(password);
        try {
            c.connect();
            QFAIL("opened");
        } catch (const DatabaseError& e) {
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!c.isConnected());
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(path)); // opening never creates a file
    }

    void changesThePassword()
    {
        TestDb t;
        QVERIFY(t.db.canChangePassword());
        t.db.changePassword(QStringLiteral("новый"));
        t.db.disconnect();
        SqliteConnection c;
        c.setDatabase(t.path);
        c.setPassword(QString::fromUtf8(TestDb::Password));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c.connect());
        c.setPassword(QStringLiteral("новый"));
        c.connect();
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM Tp")).toInt(), 3);
    }

    void fileIsEncrypted()
    {
        TestDb t;
        t.db.disconnect();
        QFile f(t.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains(QString::fromUtf8("Перфоратор").toUtf8()));
    }

    void namedParametersAndErrors()
    {
        TestDb t;
        const auto st = t.db.prepare(QStringLiteral("SELECT Nm FROM Item WHERE Tp = :tp OR ItemID = :TP"));
        QCOMPARE(st->parameterNames(), QStringList({QStringLiteral("tp"), QStringLiteral("TP")}));
        st->bind(QStringLiteral("tp"), 2);
        QVERIFY(st->next());
        QCOMPARE(st->text(0), QStringLiteral("Арбуз"));
        QVERIFY(!st->next());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.db.prepare(QStringLiteral("SELECT * FROM NoSuchTable")));
        // A foreign-key refusal carries the engine's text.
        try {
            t.db.exec(QStringLiteral("DELETE FROM Tp WHERE TpID = 1"));
            QFAIL("deleted a type in use");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive),
                     qPrintable(e.message()));
        }
    }

    // Every engine error reaches the user as a Russian sentence; the engine's words follow in
    // parentheses where they help support. PATH stands for the file's path.
    void engineErrorsInRussian_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("expected");
        using R = DatabaseError::Reason;
        QTest::newRow("wrong password") << "password" << int(R::NotADatabase)
                                        << "Неверный пароль или файл не является базой данных «Аренда»: PATH";
        QTest::newRow("not a database") << "text" << int(R::NotADatabase)
                                        << "Неверный пароль или файл не является базой данных «Аренда»: PATH";
        QTest::newRow("missing file")
            << "missing" << int(R::FileMissing) << "Файл базы данных не найден: PATH";
        QTest::newRow("a folder, not a file")
            << "folder" << int(R::CannotOpen) << "Не удалось открыть файл базы данных: PATH";
        QTest::newRow("busy")
            << "busy" << int(R::Busy)
            << "База данных занята другой программой. Повторите попытку позже. (database is "
               "locked)";
        QTest::newRow("disk full")
            << "full" << int(R::DiskFull)
            << "Недостаточно места на диске: изменения не записаны. (database or disk is "
               "full)";
        QTest::newRow("read-only file")
            << "readonly" << int(R::ReadOnly)
            << "База данных открыта только для чтения: изменения сохранить нельзя. "
               "(attempt to write a readonly database)";
        QTest::newRow("row in use")
            << "inuse" << int(R::ReferenceInUse)
            << "Запись используется в других данных (договоры, позиции или инструменты) и "
               "не может быть удалена. (FOREIGN KEY constraint failed)";
        QTest::newRow("reference to nothing")
            << "nothing" << int(R::ReferenceMissing)
            << "Запись ссылается на данные, которых нет в базе (клиент, договор, инструмент, тип или "
               "производитель). (FOREIGN KEY constraint failed)";
        QTest::newRow("NOT NULL") << "notnull" << int(R::Required)
                                  << "Не заполнено поле «Nm». (NOT NULL constraint failed: Req.Nm)";
        QTest::newRow("CHECK") << "check" << int(R::Invalid)
                               << "Значение не прошло проверку базы данных. (CHECK constraint failed: Item)";
        QTest::newRow("duplicate key")
            << "duplicate" << int(R::Duplicate)
            << "Такая запись уже есть в базе данных. (UNIQUE constraint failed: Tp.TpID)";
        QTest::newRow("refused by a rule")
            << "trigger" << int(R::Refused) << "База данных отклонила изменение. (только по понедельникам)";
        QTest::newRow("no such table")
            << "sql" << int(R::Engine)
            << "Не удалось выполнить запрос к базе данных. (no such table: NoSuchTable)";
    }

    void engineErrorsInRussian()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(QString, expected);
        TestDb t;
        t.db.exec(QStringLiteral("CREATE TABLE Req (ReqID INTEGER PRIMARY KEY, Nm TEXT NOT NULL);"
                                 "CREATE TRIGGER NoMondays BEFORE INSERT ON Req WHEN NEW.Nm = 'понедельник' "
                                 "BEGIN SELECT RAISE(ABORT, 'только по понедельникам'); END;"));
        QString path = t.path;
        QString password = QString::fromUtf8(TestDb::Password);
        std::unique_ptr<WithoutWriteAccess> denied;
        SqliteConnection other;
        if (kind == QLatin1String("password")) {
            password = QStringLiteral("не тот");
        } else if (kind == QLatin1String("text")) {
            path = t.dir.filePath(QStringLiteral("список дел.txt"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("missing")) {
            path = t.dir.filePath(QStringLiteral("нет.db"));
        } else if (kind == QLatin1String("folder")) {
            path = t.dir.filePath(QStringLiteral("папка.db"));
            QVERIFY(QDir(t.dir.path()).mkdir(QStringLiteral("папка.db")));
        }
        t.db.disconnect();
        SqliteConnection c;
        c.setDatabase(path);
        c.setPassword(password);
        auto run = [&] {
            if (kind == QLatin1String("readonly"))
                denied = std::make_unique<WithoutWriteAccess>(path, WithoutWriteAccess::File);
            c.connect();
            denied.reset();
            if (kind == QLatin1String("busy")) {
                other.setDatabase(path);
                other.setPassword(password);
                other.connect();
                other.beginWriteTransaction();
                other.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Пила')"));
                c.setBusyTimeout(0);
                c.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Лобзик')"));
            } else if (kind == QLatin1String("full")) {
                c.exec(QStringLiteral("PRAGMA max_page_count = %1")
                           .arg(c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong()));
                SqliteStatement st(c, QStringLiteral("INSERT INTO Item (Icon) VALUES (:icon)"));
                st.bind(QStringLiteral("icon"), QByteArray(64 * 1024, 'i'));
                st.exec();
            } else if (kind == QLatin1String("readonly")) {
                QVERIFY(c.isReadOnly());
                c.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Лобзик')"));
            } else if (kind == QLatin1String("inuse")) {
                SqliteStatement st(c, QStringLiteral("DELETE FROM Tp WHERE TpID = :id"));
                st.bind(QStringLiteral("id"), 1);
                st.exec();
            } else if (kind == QLatin1String("nothing")) {
                c.exec(QStringLiteral("INSERT INTO Part (Item, Note) VALUES (12345, 'x')"));
            } else if (kind == QLatin1String("notnull")) {
                c.exec(QStringLiteral("INSERT INTO Req (Nm) VALUES (NULL)"));
            } else if (kind == QLatin1String("check")) {
                SqliteStatement st(c, QStringLiteral("INSERT INTO Item (Nm) VALUES (:nm)"));
                st.bind(QStringLiteral("nm"), QString(256, QLatin1Char('x')));
                st.exec();
            } else if (kind == QLatin1String("duplicate")) {
                c.exec(QStringLiteral("INSERT INTO Tp (TpID, TpNm) VALUES (1, 'Пила')"));
            } else if (kind == QLatin1String("trigger")) {
                c.exec(QStringLiteral("INSERT INTO Req (Nm) VALUES ('понедельник')"));
            } else if (kind == QLatin1String("sql")) {
                SqliteStatement st(c, QStringLiteral("SELECT * FROM NoSuchTable"));
            }
        };
        try {
            run();
            QFAIL("no error");
        } catch (const DatabaseError& e) {
            denied.reset();
            QCOMPARE(e.message(),
                     QString(expected).replace(QLatin1String("PATH"), QDir::toNativeSeparators(path)));
            QCOMPARE(int(e.reason()), reason);
        }
        if (kind == QLatin1String("busy")) {
            other.rollback();
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM Tp")).toInt(), 3);
        }
    }

    void waitsForAnotherProgramsLock()
    {
        // Another program holds the write lock for a moment: a write waits for it, then runs.
        TestDb t;
        SqliteConnection other;
        other.setDatabase(t.path);
        other.setPassword(QString::fromUtf8(TestDb::Password));
        other.connect();
        other.beginWriteTransaction();
        other.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Пила')"));
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.commit();
        });
        try {
            t.db.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Лобзик')"));
        } catch (const DatabaseError& e) {
            release.join();
            QFAIL(qPrintable(e.message()));
        }
        release.join();
        QCOMPARE(t.db.scalar(QStringLiteral("SELECT count(*) FROM Tp")).toInt(), 5);
    }

    void readOnlyWhenTheFileOrItsFolderCannotBeWritten_data()
    {
        QTest::addColumn<int>("deny");
        QTest::newRow("file") << int(WithoutWriteAccess::File);
        QTest::newRow("folder") << int(WithoutWriteAccess::Folder);
    }

    void readOnlyWhenTheFileOrItsFolderCannotBeWritten()
    {
        QFETCH(int, deny);
        TestDb t;
        QVERIFY(!t.db.isReadOnly());
        t.db.disconnect();
        SqliteConnection c;
        c.setDatabase(t.path);
        c.setPassword(QString::fromUtf8(TestDb::Password));
        {
            WithoutWriteAccess denied(t.path, WithoutWriteAccess::Deny(deny));
            c.connect();
        }
        QVERIFY(c.isReadOnly());
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 4); // reading goes on
        c.disconnect();
        c.connect();
        QVERIFY(!c.isReadOnly());
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
