// The database schema: field kinds, limits and the rules between tables, on real encrypted files.

#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace arenda;

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionRecord();
    void failedSchemaLeavesNothing();
    void declaredTypes_data();
    void declaredTypes();
    void textLimit_data();
    void textLimit();
    void moneyIsExactInteger();
    void dateTimeFormat_data();
    void dateTimeFormat();
    void referencedRowIsKept_data();
    void referencedRowIsKept();
    void referenceToMissingRowRefused_data();
    void referenceToMissingRowRefused();
    void deletingAgreementDeletesPositions();
    void keysAreNeverReused();

private:
    qint64 insert(const QString& sql);
    qint64 count(const QString& table);
    // A type, a manufacturer, a tool, a client, an agreement and one position of it.
    void insertChain();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Connection> m_db;
};

void TestSchema::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Connection>();
    m_db->create(m_dir->filePath(QStringLiteral("schema.db")), QStringLiteral("пароль"));
    createSchema(*m_db);
}

void TestSchema::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

qint64 TestSchema::insert(const QString& sql)
{
    m_db->exec(sql);
    return m_db->lastInsertId();
}

qint64 TestSchema::count(const QString& table)
{
    return m_db->scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
}

void TestSchema::insertChain()
{
    insert(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Перфоратор')"));
    insert(QStringLiteral("INSERT INTO Brnd (BrndNm) VALUES ('Bosch')"));
    insert(
        QStringLiteral("INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc) VALUES (1, 1, 'GBH 2-26 DRE', 5000000)"));
    insert(QStringLiteral("INSERT INTO Clnt (Nm) VALUES ('Иванов Иван Иванович')"));
    insert(QStringLiteral("INSERT INTO RntAgr (Dt, Clnt) VALUES ('2019-11-06 10:00:00', 1)"));
    insert(QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc) VALUES (1, 1, 5000000)"));
}

void TestSchema::versionRecord()
{
    QCOMPARE(readDbVersion(*m_db), QStringLiteral("20191106"));
    QCOMPARE(readDbVersion(*m_db), QLatin1String(RequiredDbVersion));
    QCOMPARE(count(QStringLiteral("DBInfo")), 1);

    m_db->exec(QStringLiteral("DELETE FROM DBInfo"));
    QCOMPARE(readDbVersion(*m_db), QString());
}

void TestSchema::failedSchemaLeavesNothing()
{
    // A file that already has one of the tables: the schema fails half-way and rolls back.
    Connection other;
    other.create(m_dir->filePath(QStringLiteral("other.db")), QStringLiteral("x"));
    other.exec(QStringLiteral("CREATE TABLE RntAgr (Something INTEGER)"));
    try {
        createSchema(other);
        QFAIL("the schema was created over an existing table");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().contains(QLatin1String("RntAgr")), qPrintable(error.message()));
    }
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Clnt'")).toInt(),
             0);
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt(),
             1);
    // No transaction is left open.
    other.exec(QStringLiteral("BEGIN"));
    other.exec(QStringLiteral("ROLLBACK"));
}

void TestSchema::declaredTypes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");

    QTest::newRow("Clnt")
        << "Clnt"
        << "ClntID INTEGER, Nm VARCHAR(255), Psprt VARCHAR(255), Adr VARCHAR(255), Tel VARCHAR(255)";
    QTest::newRow("Brnd") << "Brnd"
                          << "BrndID INTEGER, BrndNm VARCHAR(255)";
    QTest::newRow("Tp") << "Tp"
                        << "TpID INTEGER, TpNm VARCHAR(255)";
    QTest::newRow("RntObj")
        << "RntObj"
        << "RntObjID INTEGER, Tp INTEGER, Brnd INTEGER, Mdl VARCHAR(255), SN VARCHAR(255), "
           "RntPrc MONEY, Prc MONEY, Dpst MONEY";
    QTest::newRow("RntAgr") << "RntAgr"
                            << "RntAgrID INTEGER, Dt DATETIME, N VARCHAR(255), Clnt INTEGER, IssDt DATETIME, "
                               "RtnDt DATETIME, Dpst MONEY, FactRtnDt DATETIME";
    QTest::newRow("ArgObj")
        << "ArgObj"
        << "ArgObjID INTEGER, Agr INTEGER, Obj INTEGER, RntPrc MONEY, Prc MONEY, Pay MONEY, "
           "Dpst MONEY";
    QTest::newRow("DBInfo") << "DBInfo"
                            << "Ver VARCHAR(255)";
}

void TestSchema::declaredTypes()
{
    // The dataset layer takes each field's kind from the declared type of its column.
    QFETCH(QString, table);
    QFETCH(QString, columns);
    Statement query(*m_db, QStringLiteral("SELECT * FROM ") + table);
    QStringList actual;
    for (int i = 0; i < query.columnCount(); ++i)
        actual << query.columnName(i) + QLatin1Char(' ') + query.columnDeclType(i);
    QCOMPARE(actual.join(QStringLiteral(", ")), columns);
}

void TestSchema::textLimit_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    const QList<QPair<const char*, const char*>> textColumns = {
        {"Clnt", "Nm"}, {"Clnt", "Psprt"}, {"Clnt", "Adr"},  {"Clnt", "Tel"}, {"Brnd", "BrndNm"},
        {"Tp", "TpNm"}, {"RntObj", "Mdl"}, {"RntObj", "SN"}, {"RntAgr", "N"}, {"DBInfo", "Ver"},
    };
    for (const auto& [table, column] : textColumns)
        QTest::addRow("%s.%s", table, column) << QString::fromLatin1(table) << QString::fromLatin1(column);
}

void TestSchema::textLimit()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (:v)").arg(table, column);

    // 255 characters fit, also when each takes two bytes.
    const QString longest(255, QChar(0x0416)); // Ж
    Statement fits(*m_db, sql);
    fits.bind(QStringLiteral("v"), longest);
    fits.exec();
    const QString back = m_db->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = %3")
                                          .arg(column, table)
                                          .arg(m_db->lastInsertId()))
                             .toString();
    QCOMPARE(back, longest);

    // One more is refused, not cut.
    const qint64 before = count(table);
    Statement tooLong(*m_db, sql);
    tooLong.bind(QStringLiteral("v"), QString(256, QLatin1Char('x')));
    try {
        tooLong.exec();
        QFAIL("a text of 256 characters was accepted");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().contains(QLatin1String("CHECK constraint failed")),
                 qPrintable(error.message()));
    }
    QCOMPARE(count(table), before);
}

void TestSchema::moneyIsExactInteger()
{
    // 12,50 roubles is stored as 125000; the largest amounts keep every digit.
    const qint64 large = Q_INT64_C(922337203685477580);
    Statement tool(*m_db, QStringLiteral("INSERT INTO RntObj (RntPrc, Prc, Dpst) VALUES (:a, :b, NULL)"));
    tool.bind(QStringLiteral("a"), qint64(125000));
    tool.bind(QStringLiteral("b"), large);
    tool.exec();
    Statement read(*m_db, QStringLiteral("SELECT RntPrc, Prc, typeof(RntPrc), typeof(Dpst) FROM RntObj"));
    QVERIFY(read.next());
    QCOMPARE(read.int64(0), qint64(125000));
    QCOMPARE(read.int64(1), large);
    QCOMPARE(read.text(2), QStringLiteral("integer"));
    QCOMPARE(read.text(3), QStringLiteral("null"));

    // Binary floating point and text never reach a money column.
    for (const QVariant& wrong : {QVariant(12.5), QVariant(QStringLiteral("12,50"))}) {
        Statement position(*m_db, QStringLiteral("INSERT INTO ArgObj (Pay) VALUES (:v)"));
        position.bind(QStringLiteral("v"), wrong);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, position.exec());
    }
    QCOMPARE(count(QStringLiteral("ArgObj")), 0);
}

void TestSchema::dateTimeFormat_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("date and time") << "Dt" << QVariant(QStringLiteral("2019-11-06 10:30:59")) << true;
    QTest::newRow("empty") << "Dt" << QVariant() << true;
    QTest::newRow("midnight") << "FactRtnDt" << QVariant(QStringLiteral("2020-02-29 00:00:00")) << true;
    QTest::newRow("ISO T separator") << "Dt" << QVariant(QStringLiteral("2019-11-06T10:30:59")) << false;
    QTest::newRow("fractions") << "IssDt" << QVariant(QStringLiteral("2019-11-06 10:30:59.250")) << false;
    QTest::newRow("no seconds") << "RtnDt" << QVariant(QStringLiteral("2019-11-06 10:30")) << false;
    QTest::newRow("date only") << "RtnDt" << QVariant(QStringLiteral("2019-11-06")) << false;
    QTest::newRow("Russian order") << "FactRtnDt" << QVariant(QStringLiteral("06.11.2019 10:30:59")) << false;
    QTest::newRow("month 13") << "Dt" << QVariant(QStringLiteral("2019-13-06 10:30:59")) << false;
    QTest::newRow("day number") << "IssDt" << QVariant(2458793.5) << false;
}

void TestSchema::dateTimeFormat()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    Statement agreement(*m_db, QStringLiteral("INSERT INTO RntAgr (%1) VALUES (:v)").arg(column));
    agreement.bind(QStringLiteral("v"), value);
    try {
        agreement.exec();
        QVERIFY2(accepted, "a date-time of another form was stored");
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT %1 FROM RntAgr").arg(column)),
                 value.isNull() ? QVariant() : value);
    } catch (const DatabaseError& error) {
        QVERIFY2(!accepted, qPrintable(error.message()));
        QVERIFY2(error.message().contains(QLatin1String("CHECK constraint failed")),
                 qPrintable(error.message()));
    }
}

void TestSchema::referencedRowIsKept_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::newRow("client of an agreement") << "Clnt"
                                            << "ClntID";
    QTest::newRow("tool of a position") << "RntObj"
                                        << "RntObjID";
    QTest::newRow("type of a tool") << "Tp"
                                    << "TpID";
    QTest::newRow("manufacturer of a tool") << "Brnd"
                                            << "BrndID";
}

void TestSchema::referencedRowIsKept()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    insertChain();
    try {
        m_db->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 1").arg(table, key));
        QFAIL("a row still referred to was deleted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Запись используется в других данных (договоры, позиции или "
                                "инструменты) и не может быть удалена. (FOREIGN KEY constraint "
                                "failed)"));
    }
    QCOMPARE(count(table), 1);
    QCOMPARE(count(QStringLiteral("ArgObj")), 1);
}

void TestSchema::referenceToMissingRowRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("agreement of a missing client") << "UPDATE RntAgr SET Clnt = 99";
    QTest::newRow("position of a missing agreement") << "INSERT INTO ArgObj (Agr, Obj) VALUES (99, 1)";
    QTest::newRow("position of a missing tool") << "UPDATE ArgObj SET Obj = 99";
    QTest::newRow("tool of a missing type") << "INSERT INTO RntObj (Tp, Brnd) VALUES (99, 1)";
    QTest::newRow("tool of a missing manufacturer") << "UPDATE RntObj SET Brnd = 99";
}

void TestSchema::referenceToMissingRowRefused()
{
    QFETCH(QString, sql);
    insertChain();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->exec(sql));
    Statement check(*m_db, QStringLiteral("PRAGMA foreign_key_check"));
    QVERIFY(!check.next());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM RntAgr WHERE Clnt = 1")).toInt(), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Obj = 1")).toInt(), 1);
}

void TestSchema::deletingAgreementDeletesPositions()
{
    insertChain();
    insert(QStringLiteral("INSERT INTO RntAgr (Dt, Clnt) VALUES ('2019-11-07 10:00:00', 1)"));
    insert(QStringLiteral("INSERT INTO ArgObj (Agr, Obj) VALUES (1, 1)"));
    insert(QStringLiteral("INSERT INTO ArgObj (Agr, Obj) VALUES (2, 1)"));
    QCOMPARE(count(QStringLiteral("ArgObj")), 3);

    m_db->exec(QStringLiteral("DELETE FROM RntAgr WHERE RntAgrID = 1"));
    QCOMPARE(count(QStringLiteral("ArgObj")), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT Agr FROM ArgObj")).toLongLong(), 2);
    // The tool and the client stay.
    QCOMPARE(count(QStringLiteral("RntObj")), 1);
    QCOMPARE(count(QStringLiteral("Clnt")), 1);
}

void TestSchema::keysAreNeverReused()
{
    // An agreement without a number is numbered with its key: a key must never come back.
    const qint64 first = insert(QStringLiteral("INSERT INTO RntAgr (N) VALUES (NULL)"));
    const qint64 second = insert(QStringLiteral("INSERT INTO RntAgr (N) VALUES (NULL)"));
    QVERIFY(second > first);
    m_db->exec(QStringLiteral("DELETE FROM RntAgr WHERE RntAgrID = %1").arg(second));
    const qint64 third = insert(QStringLiteral("INSERT INTO RntAgr (N) VALUES (NULL)"));
    QVERIFY2(third > second, qPrintable(QStringLiteral("%1 after %2").arg(third).arg(second)));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
