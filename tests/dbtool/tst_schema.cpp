// The database schema: field kinds, limits and the rules between tables, on real encrypted files
// and, with a test server, on a server (the same tables in the server's types).

#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlDialect.h"
#include "dataset/StorageCheck.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace arenda;
using testsupport::onServer;
using Reason = DatabaseError::Reason;

namespace {

// An empty database of the test run's engine: a new file, or a schema of its own on the server.
struct EmptyDatabase
{
    QTemporaryDir dir;
    std::unique_ptr<testsupport::ServerSchema> server;
    std::unique_ptr<DatabaseConnection> db;

    explicit EmptyDatabase(const QString& name)
    {
        if (onServer()) {
            server = std::make_unique<testsupport::ServerSchema>();
            db = server->connect();
        } else {
            db = testsupport::createFile(dir.filePath(name), QStringLiteral("пароль"));
        }
    }
};

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionRecord();
    void failedSchemaLeavesNothing();
    void droppedSchemaLeavesNothing();
    void declaredTypes_data();
    void declaredTypes();
    void textLimit_data();
    void textLimit();
    void moneyIsExact();
    void dateTimeFormat_data();
    void dateTimeFormat();
    void referencedRowIsKept_data();
    void referencedRowIsKept();
    void referenceToMissingRowRefused_data();
    void referenceToMissingRowRefused();
    void deletingAgreementDeletesPositions();
    void keysAreNeverReused();
    void settledAndOpenPositionsAreBothFound_data();
    void settledAndOpenPositionsAreBothFound();

private:
    qint64 insert(const QString& sql);
    qint64 count(const QString& table);
    // A type, a manufacturer, a tool, a client, an agreement and one position of it.
    void insertChain();

    std::unique_ptr<EmptyDatabase> m_database;
    DatabaseConnection* m_db = nullptr;
};

void TestSchema::init()
{
    m_database = std::make_unique<EmptyDatabase>(QStringLiteral("schema.db"));
    QVERIFY(m_database->dir.isValid());
    m_db = m_database->db.get();
    createSchema(*m_db);
}

void TestSchema::cleanup()
{
    m_db = nullptr;
    m_database.reset();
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

void TestSchema::settledAndOpenPositionsAreBothFound_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("expected");
    QTest::newRow("agreements with positions")
        << "SELECT count(*) FROM RntAgr WHERE RntAgrID IN (SELECT Agr FROM ArgObj)" << 2;
    QTest::newRow("agreements without positions")
        << "SELECT count(*) FROM RntAgr WHERE RntAgrID NOT IN (SELECT Agr FROM ArgObj)" << 1;
    QTest::newRow("positions not settled") << "SELECT count(*) FROM ArgObj WHERE Chrg IS NULL" << 1;
    QTest::newRow("every position") << "SELECT count(*) FROM ArgObj" << 3;
}

// The index on the positions not settled yet never hides the settled ones from a query that asks
// for all of them.
void TestSchema::settledAndOpenPositionsAreBothFound()
{
    QFETCH(QString, query);
    QFETCH(int, expected);
    insertChain();
    insert(QStringLiteral("INSERT INTO RntAgr (N) VALUES ('2')"));
    insert(QStringLiteral("INSERT INTO RntAgr (N) VALUES ('3')"));
    insert(
        QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc, Chrg, LateFee) VALUES (2, 1, 5000000, 0, 0)"));
    insert(QStringLiteral(
        "INSERT INTO ArgObj (Agr, Obj, RntPrc, Chrg, LateFee) VALUES (1, 1, 5000000, 5000000, 0)"));
    QCOMPARE(m_db->scalar(query).toInt(), expected);
}

void TestSchema::versionRecord()
{
    QCOMPARE(readDbVersion(*m_db), QStringLiteral("20191106"));
    QCOMPARE(readDbVersion(*m_db), QLatin1String(RequiredDbVersion));
    QCOMPARE(count(QStringLiteral("DBInfo")), 1);
    QVERIFY(hasSchema(*m_db));

    m_db->exec(QStringLiteral("DELETE FROM DBInfo"));
    QCOMPARE(readDbVersion(*m_db), QString());
}

void TestSchema::failedSchemaLeavesNothing()
{
    // A database that already has one of the tables: the schema fails half-way and rolls back.
    EmptyDatabase other(QStringLiteral("other.db"));
    other.db->exec(QStringLiteral("CREATE TABLE \"RntAgr\" (\"Something\" INTEGER)"));
    try {
        createSchema(*other.db);
        QFAIL("the schema was created over an existing table");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().contains(QLatin1String("RntAgr")), qPrintable(error.message()));
    }
    QCOMPARE(other.db->dialect().tableNames(*other.db), QStringList{QStringLiteral("RntAgr")});
    // No transaction is left open.
    QVERIFY(!other.db->inTransaction());
    other.db->beginWriteTransaction();
    other.db->rollback();
}

void TestSchema::droppedSchemaLeavesNothing()
{
    insertChain();
    dropSchema(*m_db);
    QCOMPARE(m_db->dialect().tableNames(*m_db), QStringList());
    QVERIFY(!hasSchema(*m_db));
    // Nothing of it is left in the way of the schema made anew.
    createSchema(*m_db);
    QStringList made = m_db->dialect().tableNames(*m_db);
    QStringList expected = schemaTables();
    made.sort();
    expected.sort();
    QCOMPARE(made, expected);
    QCOMPARE(readAdditionsVersion(*m_db), KnownAdditions);
    QCOMPARE(count(QStringLiteral("Clnt")), 0);
    QCOMPARE(readDbVersion(*m_db), QLatin1String(RequiredDbVersion));
}

void TestSchema::declaredTypes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");       // in the file
    QTest::addColumn<QString>("serverColumns"); // on a server

    QTest::newRow("Clnt")
        << "Clnt"
        << "ClntID INTEGER, Nm VARCHAR(255), Psprt VARCHAR(255), Adr VARCHAR(255), Tel VARCHAR(255), "
           "StopDt DATETIME, StopNote VARCHAR(255)"
        << "ClntID INTEGER, Nm VARCHAR(255), Psprt VARCHAR(255), Adr VARCHAR(255), Tel VARCHAR(255), "
           "StopDt TIMESTAMP(0), StopNote VARCHAR(255)";
    QTest::newRow("Brnd") << "Brnd"
                          << "BrndID INTEGER, BrndNm VARCHAR(255)"
                          << "BrndID INTEGER, BrndNm VARCHAR(255)";
    QTest::newRow("Tp") << "Tp"
                        << "TpID INTEGER, TpNm VARCHAR(255)"
                        << "TpID INTEGER, TpNm VARCHAR(255)";
    QTest::newRow("RntObj")
        << "RntObj"
        << "RntObjID INTEGER, Tp INTEGER, Brnd INTEGER, Mdl VARCHAR(255), SN VARCHAR(255), "
           "RntPrc MONEY, Prc MONEY, Dpst MONEY, WrOffDt DATETIME, WrOffNote VARCHAR(255)"
        << "RntObjID INTEGER, Tp INTEGER, Brnd INTEGER, Mdl VARCHAR(255), SN VARCHAR(255), "
           "RntPrc NUMERIC(19,4), Prc NUMERIC(19,4), Dpst NUMERIC(19,4), WrOffDt TIMESTAMP(0), "
           "WrOffNote VARCHAR(255)";
    QTest::newRow("RntAgr")
        << "RntAgr"
        << "RntAgrID INTEGER, Dt DATETIME, N VARCHAR(255), Clnt INTEGER, IssDt DATETIME, "
           "RtnDt DATETIME, Dpst MONEY, FactRtnDt DATETIME"
        << "RntAgrID INTEGER, Dt TIMESTAMP(0), N VARCHAR(255), Clnt INTEGER, IssDt TIMESTAMP(0), "
           "RtnDt TIMESTAMP(0), Dpst NUMERIC(19,4), FactRtnDt TIMESTAMP(0)";
    QTest::newRow("ArgObj")
        << "ArgObj"
        << "ArgObjID INTEGER, Agr INTEGER, Obj INTEGER, RntPrc MONEY, Prc MONEY, Pay MONEY, "
           "Dpst MONEY, RtnDt DATETIME, Days INTEGER, LateDays INTEGER, Chrg MONEY, LateFee MONEY"
        << "ArgObjID INTEGER, Agr INTEGER, Obj INTEGER, RntPrc NUMERIC(19,4), Prc NUMERIC(19,4), "
           "Pay NUMERIC(19,4), Dpst NUMERIC(19,4), RtnDt TIMESTAMP(0), Days INTEGER, LateDays INTEGER, "
           "Chrg NUMERIC(19,4), LateFee NUMERIC(19,4)";
    QTest::newRow("AgrChrg") << "AgrChrg"
                             << "AgrChrgID INTEGER, Agr INTEGER, Dt DATETIME, Amt MONEY, Note VARCHAR(255), "
                                "Desk VARCHAR(255)"
                             << "AgrChrgID INTEGER, Agr INTEGER, Dt TIMESTAMP(0), Amt NUMERIC(19,4), "
                                "Note VARCHAR(255), Desk VARCHAR(255)";
    QTest::newRow("AgrPay") << "AgrPay"
                            << "AgrPayID INTEGER, Agr INTEGER, Dt DATETIME, Kind INTEGER, Amt MONEY, "
                               "Note VARCHAR(255), Desk VARCHAR(255)"
                            << "AgrPayID INTEGER, Agr INTEGER, Dt TIMESTAMP(0), Kind INTEGER, "
                               "Amt NUMERIC(19,4), Note VARCHAR(255), Desk VARCHAR(255)";
    QTest::newRow("CalcRule")
        << "CalcRule"
        << "CalcRuleID INTEGER, GraceMin INTEGER, MinDays INTEGER, LateK MONEY, "
           "LateFine MONEY"
        << "CalcRuleID INTEGER, GraceMin INTEGER, MinDays INTEGER, LateK NUMERIC(19,4), "
           "LateFine NUMERIC(19,4)";
    QTest::newRow("ObjRpr") << "ObjRpr"
                            << "ObjRprID INTEGER, Obj INTEGER, BgnDt DATETIME, EndDt DATETIME, "
                               "Note VARCHAR(255), Desk VARCHAR(255)"
                            << "ObjRprID INTEGER, Obj INTEGER, BgnDt TIMESTAMP(0), EndDt TIMESTAMP(0), "
                               "Note VARCHAR(255), Desk VARCHAR(255)";
    QTest::newRow("DBAdd") << "DBAdd"
                           << "Ver INTEGER"
                           << "Ver INTEGER";
    QTest::newRow("DBInfo") << "DBInfo"
                            << "Ver VARCHAR(255)"
                            << "Ver VARCHAR(255)";
}

void TestSchema::declaredTypes()
{
    // The dataset layer takes each field's kind from the declared type of its column.
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, serverColumns);
    const auto query = m_db->prepare(QStringLiteral("SELECT * FROM ") + table);
    QStringList actual;
    for (int i = 0; i < query->columnCount(); ++i)
        actual << query->columnName(i) + QLatin1Char(' ') + query->columnDeclType(i);
    QCOMPARE(actual.join(QStringLiteral(", ")), onServer() ? serverColumns : columns);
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
    const auto fits = m_db->prepare(sql);
    fits->bind(QStringLiteral("v"), longest);
    fits->exec();
    const auto back =
        m_db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE length(%1) = 255").arg(column, table));
    QVERIFY(back->next());
    QCOMPARE(back->text(0), longest);
    QVERIFY(!back->next());

    // One more is refused, not cut.
    const qint64 before = count(table);
    const auto tooLong = m_db->prepare(sql);
    tooLong->bind(QStringLiteral("v"), QString(256, QLatin1Char('x')));
    try {
        tooLong->exec();
        QFAIL("a text of 256 characters was accepted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.reason(), Reason::Invalid);
        QVERIFY2(error.message().contains(onServer() ? QLatin1String("value too long")
                                                     : QLatin1String("CHECK constraint failed")),
                 qPrintable(error.message()));
    }
    QCOMPARE(count(table), before);
}

void TestSchema::moneyIsExact()
{
    // 12,50 roubles is stored as 125000 ten-thousandths; the largest amounts keep every digit.
    const qint64 large = Q_INT64_C(922337203685477580);
    const auto tool =
        m_db->prepare(QStringLiteral("INSERT INTO RntObj (RntPrc, Prc, Dpst) VALUES (:a, :b, NULL)"));
    tool->bind(QStringLiteral("a"), qint64(125000));
    tool->bind(QStringLiteral("b"), large);
    tool->exec();
    if (onServer()) {
        // Kept by the server as exact decimals of four places.
        const auto read =
            m_db->prepare(QStringLiteral("SELECT RntPrc, Prc, RntPrc::text, Prc::text, Dpst FROM RntObj"));
        QVERIFY(read->next());
        QCOMPARE(read->int64(0), qint64(125000));
        QCOMPARE(read->int64(1), large);
        QCOMPARE(read->text(2), QStringLiteral("12.5000"));
        QCOMPARE(read->text(3), QStringLiteral("92233720368547.7580"));
        QVERIFY(read->isNull(4));
    } else {
        const auto read =
            m_db->prepare(QStringLiteral("SELECT RntPrc, Prc, typeof(RntPrc), typeof(Dpst) FROM RntObj"));
        QVERIFY(read->next());
        QCOMPARE(read->int64(0), qint64(125000));
        QCOMPARE(read->int64(1), large);
        QCOMPARE(read->text(2), QStringLiteral("integer"));
        QCOMPARE(read->text(3), QStringLiteral("null"));
    }

    // Text never reaches a money column, nor does binary floating point in the file (a server's
    // numeric keeps the decimal it is given).
    QList<QVariant> wrong{QVariant(QStringLiteral("12,50"))};
    if (!onServer())
        wrong << QVariant(12.5);
    for (const QVariant& value : std::as_const(wrong)) {
        const auto position = m_db->prepare(QStringLiteral("INSERT INTO ArgObj (Pay) VALUES (:v)"));
        position->bind(QStringLiteral("v"), value);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, position->exec());
    }
    QCOMPARE(count(QStringLiteral("ArgObj")), 0);
}

void TestSchema::dateTimeFormat_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    // A server reads a date-time of another form into its own type, or refuses it; what it
    // gives back then (empty: refused).
    QTest::addColumn<QString>("serverStored");

    QTest::newRow("date and time") << "Dt" << QVariant(QStringLiteral("2019-11-06 10:30:59")) << true
                                   << "2019-11-06 10:30:59";
    QTest::newRow("empty") << "Dt" << QVariant() << true << "";
    QTest::newRow("midnight") << "FactRtnDt" << QVariant(QStringLiteral("2020-02-29 00:00:00")) << true
                              << "2020-02-29 00:00:00";
    QTest::newRow("ISO T separator") << "Dt" << QVariant(QStringLiteral("2019-11-06T10:30:59")) << false
                                     << "2019-11-06 10:30:59";
    QTest::newRow("fractions") << "IssDt" << QVariant(QStringLiteral("2019-11-06 10:30:59.250")) << false
                               << "2019-11-06 10:30:59";
    QTest::newRow("no seconds") << "RtnDt" << QVariant(QStringLiteral("2019-11-06 10:30")) << false
                                << "2019-11-06 10:30:00";
    QTest::newRow("date only") << "RtnDt" << QVariant(QStringLiteral("2019-11-06")) << false
                               << "2019-11-06 00:00:00";
    QTest::newRow("Russian order") << "FactRtnDt" << QVariant(QStringLiteral("06.11.2019 10:30:59")) << false
                                   << "";
    QTest::newRow("month 13") << "Dt" << QVariant(QStringLiteral("2019-13-06 10:30:59")) << false << "";
    QTest::newRow("day number") << "IssDt" << QVariant(2458793.5) << false << "";
}

void TestSchema::dateTimeFormat()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, serverStored);
    QVariant stored = value.isNull() ? QVariant() : value;
    if (onServer()) {
        accepted = value.isNull() || !serverStored.isEmpty();
        stored = serverStored.isEmpty() ? QVariant() : QVariant(serverStored);
    }
    const auto agreement = m_db->prepare(QStringLiteral("INSERT INTO RntAgr (%1) VALUES (:v)").arg(column));
    agreement->bind(QStringLiteral("v"), value);
    try {
        agreement->exec();
        QVERIFY2(accepted, "a date-time of another form was stored");
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT %1 FROM RntAgr").arg(column)), stored);
    } catch (const DatabaseError& error) {
        QVERIFY2(!accepted, qPrintable(error.message()));
        if (onServer())
            QCOMPARE(error.reason(), Reason::Invalid);
        else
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
        const QString sentence = QStringLiteral("Запись используется в других данных (договоры, позиции или "
                                                "инструменты) и не может быть удалена.");
        QCOMPARE(error.reason(), Reason::ReferenceInUse);
        if (onServer())
            QVERIFY2(error.message().startsWith(sentence + QStringLiteral(" (update or delete on table")),
                     qPrintable(error.message()));
        else
            QCOMPARE(error.message(), sentence + QStringLiteral(" (FOREIGN KEY constraint failed)"));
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
    QStringList dangling;
    m_db->storageCheck()->references(
        [&dangling](const QString& table, const QString& row, const QString&) { dangling << table + row; });
    QCOMPARE(dangling, QStringList());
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

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestSchema)
#include "tst_schema.moc"
