#include "Connection.h"
#include "DatabaseError.h"
#include "TestDb.h"

#include <QFile>

using namespace arenda;

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void opensWithThePassword()
    {
        TestDb t;
        t.db.disconnect();
        Connection c;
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
        Connection c;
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
        t.db.changePassword(QStringLiteral("новый"));
        t.db.disconnect();
        Connection c;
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
        Statement st(t.db, QStringLiteral("SELECT Nm FROM Item WHERE Tp = :tp OR ItemID = :TP"));
        QCOMPARE(st.parameterNames(), QStringList({QStringLiteral("tp"), QStringLiteral("TP")}));
        st.bind(QStringLiteral("tp"), 2);
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QStringLiteral("Арбуз"));
        QVERIFY(!st.next());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Statement(t.db, QStringLiteral("SELECT * FROM NoSuchTable")));
        // A foreign-key refusal carries the engine's text.
        try {
            t.db.exec(QStringLiteral("DELETE FROM Tp WHERE TpID = 1"));
            QFAIL("deleted a type in use");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
