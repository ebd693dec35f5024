#include "data/ChangeHistory.h"
#include "data/ChangeLog.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/SqlDialect.h"
#include "tests/support/DeskFile.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// One of every row the tables refer to.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И. И.'), ('Петров П. П.');
INSERT INTO Brnd (BrndNm) VALUES ('Makita');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc) VALUES (1, 1, 'HR2470', 5000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:00:00', '15', 1, '2019-12-03 10:00:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0);
)");

// A statement for either engine: money written m(ROUBLES) is stored as the engine keeps it.
QString onEngine(QString sql)
{
    static const QRegularExpression money(QStringLiteral("m\\((\\d+)\\)"));
    for (QRegularExpressionMatch match = money.match(sql); match.hasMatch(); match = money.match(sql)) {
        const qint64 roubles = match.captured(1).toLongLong();
        sql.replace(match.capturedStart(), match.capturedLength(),
                    QString::number(onServer() ? roubles : roubles * 10000));
    }
    return sql;
}

// The desk's database with a connection that logs as the desk «Стойка 1» of the user ivan, and
// the log's place before the test's changes.
struct LoggingDesk
{
    DeskFile desk{Rows};
    std::unique_ptr<DatabaseConnection> db = desk.connect();
    qint64 before = 0;

    LoggingDesk()
    {
        ChangeLog::setSessionDesk(*db, QStringLiteral("Стойка 1"), QStringLiteral("ivan"));
        before = ChangeLog::lastPosition(*db);
    }
    std::vector<ChangeLog::Entry> changes() const { return ChangeLog::since(*db, before, 10); }
};

ChangeLog::Entry only(const std::vector<ChangeLog::Entry>& entries)
{
    if (entries.size() != 1)
        qFatal("expected one change, got %d", int(entries.size()));
    return entries.front();
}

} // namespace

class TestChangeLog : public QObject
{
    Q_OBJECT

private slots:
    void logsEveryTable_data();
    void logsEveryTable();
    void desksAndOtherPrograms();
    void pausedConnectionLogsNothing();
    void copyCarriesTheLog();
    void decodeReadsWhatTheTriggersWrite_data();
    void decodeReadsWhatTheTriggersWrite();
    void historyTexts_data();
    void historyTexts();
};

void TestChangeLog::logsEveryTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("updated");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<qint64>("agreement"); // -1: none

    QTest::newRow("Clnt")
        << "Clnt"
        << R"(INSERT INTO "Clnt" ("ClntID", "Nm", "Psprt", "Adr", "Tel") VALUES (50, 'Сидоров', 'паспорт 1', NULL, '123'))"
        << R"(UPDATE "Clnt" SET "Nm" = 'Сидорова', "Tel" = NULL WHERE "ClntID" = 50)"
        << "Nm='Сидоров';Psprt='паспорт 1';Tel='123';"
        << "Nm='Сидоров'>'Сидорова';Tel='123'>NULL;"
        << "Nm='Сидорова';Psprt='паспорт 1';" << qint64(-1);
    QTest::newRow("Brnd") << "Brnd"
                          << R"(INSERT INTO "Brnd" VALUES (50, 'Бош'))"
                          << R"(UPDATE "Brnd" SET "BrndNm" = 'Bosch''s; =>' WHERE "BrndID" = 50)"
                          << "BrndNm='Бош';"
                          << "BrndNm='Бош'>'Bosch''s; =>';"
                          << "BrndNm='Bosch''s; =>';" << qint64(-1);
    QTest::newRow("Tp") << "Tp"
                        << R"(INSERT INTO "Tp" VALUES (50, 'Дрель'))"
                        << R"(UPDATE "Tp" SET "TpNm" = 'Шуруповёрт' WHERE "TpID" = 50)"
                        << "TpNm='Дрель';"
                        << "TpNm='Дрель'>'Шуруповёрт';"
                        << "TpNm='Шуруповёрт';" << qint64(-1);
    QTest::newRow("RntObj")
        << "RntObj"
        << R"(INSERT INTO "RntObj" ("RntObjID", "Tp", "Brnd", "Mdl", "SN", "RntPrc", "Prc", "Dpst") VALUES (50, 1, 1, 'GBH', 'SN 7', m(500), m(30000), m(2000)))"
        << R"(UPDATE "RntObj" SET "RntPrc" = m(650) WHERE "RntObjID" = 50)"
        << "Tp='1';Brnd='1';Mdl='GBH';SN='SN 7';RntPrc='5000000';Prc='300000000';Dpst='20000000';"
        << "RntPrc='5000000'>'6500000';"
        << "Tp='1';Brnd='1';Mdl='GBH';SN='SN 7';RntPrc='6500000';Prc='300000000';Dpst='20000000';"
        << qint64(-1);
    QTest::newRow("RntAgr")
        << "RntAgr"
        << R"(INSERT INTO "RntAgr" VALUES (50, '2019-12-03 10:00:00', '16', 1, '2019-12-03 10:00:00', NULL, m(1000), NULL))"
        << R"(UPDATE "RntAgr" SET "RtnDt" = '2019-12-05 10:00:00', "Clnt" = 2 WHERE "RntAgrID" = 50)"
        << "Dt='2019-12-03 10:00:00';N='16';Clnt='1';IssDt='2019-12-03 10:00:00';Dpst='10000000';"
        << "Clnt='1'>'2';RtnDt=NULL>'2019-12-05 10:00:00';"
        << "Dt='2019-12-03 10:00:00';N='16';Clnt='2';IssDt='2019-12-03 10:00:00';RtnDt='2019-12-05 "
           "10:00:00';Dpst='10000000';"
        << qint64(50);
    QTest::newRow("ArgObj")
        << "ArgObj"
        << R"(INSERT INTO "ArgObj" ("ArgObjID", "Agr", "Obj", "RntPrc", "Pay") VALUES (50, 1, 1, m(500), m(0)))"
        << R"(UPDATE "ArgObj" SET "Pay" = m(1000), "Days" = 2 WHERE "ArgObjID" = 50)"
        << "Agr='1';Obj='1';RntPrc='5000000';Pay='0';"
        << "Pay='0'>'10000000';Days=NULL>'2';"
        << "Agr='1';Obj='1';RntPrc='5000000';Pay='10000000';Days='2';" << qint64(1);
    QTest::newRow("AgrChrg")
        << "AgrChrg"
        << R"(INSERT INTO "AgrChrg" VALUES (50, 1, '2019-12-04 12:00:00', m(100), 'царапина', 'Стойка'))"
        << R"(UPDATE "AgrChrg" SET "Amt" = m(150) WHERE "AgrChrgID" = 50)"
        << "Agr='1';Dt='2019-12-04 12:00:00';Amt='1000000';Note='царапина';Desk='Стойка';"
        << "Amt='1000000'>'1500000';"
        << "Agr='1';Dt='2019-12-04 12:00:00';Amt='1500000';Note='царапина';Desk='Стойка';" << qint64(1);
    QTest::newRow("AgrPay")
        << "AgrPay"
        << R"(INSERT INTO "AgrPay" VALUES (50, 1, '2019-12-04 12:00:00', 1, m(500), NULL, 'Стойка'))"
        << R"(UPDATE "AgrPay" SET "Kind" = 2 WHERE "AgrPayID" = 50)"
        << "Agr='1';Dt='2019-12-04 12:00:00';Kind='1';Amt='5000000';Desk='Стойка';"
        << "Kind='1'>'2';"
        << "Agr='1';Dt='2019-12-04 12:00:00';Kind='2';Amt='5000000';Desk='Стойка';" << qint64(1);
    QTest::newRow("CalcRule") << "CalcRule"
                              << R"(INSERT INTO "CalcRule" VALUES (50, 60, 1, m(1), m(0)))"
                              << R"(UPDATE "CalcRule" SET "GraceMin" = 30 WHERE "CalcRuleID" = 50)"
                              << "GraceMin='60';MinDays='1';LateK='10000';LateFine='0';"
                              << "GraceMin='60'>'30';"
                              << "GraceMin='30';MinDays='1';LateK='10000';LateFine='0';" << qint64(-1);
    // A tool's life and a client's: a repair, a write-off, the stop-list.
    QTest::newRow("ObjRpr")
        << "ObjRpr"
        << R"(INSERT INTO "ObjRpr" VALUES (50, 1, '2019-12-04 12:00:00', NULL, 'щётки', 'Стойка'))"
        << R"(UPDATE "ObjRpr" SET "EndDt" = '2019-12-06 18:00:00' WHERE "ObjRprID" = 50)"
        << "Obj='1';BgnDt='2019-12-04 12:00:00';Note='щётки';Desk='Стойка';"
        << "EndDt=NULL>'2019-12-06 18:00:00';"
        << "Obj='1';BgnDt='2019-12-04 12:00:00';EndDt='2019-12-06 18:00:00';Note='щётки';"
           "Desk='Стойка';"
        << qint64(-1);
    QTest::newRow("RntObj written off")
        << "RntObj"
        << R"(INSERT INTO "RntObj" ("RntObjID", "Mdl") VALUES (50, 'GBH'))"
        << R"(UPDATE "RntObj" SET "WrOffDt" = '2019-12-07 10:00:00', "WrOffNote" = 'сгорел' WHERE "RntObjID" = 50)"
        << "Mdl='GBH';"
        << "WrOffDt=NULL>'2019-12-07 10:00:00';WrOffNote=NULL>'сгорел';"
        << "Mdl='GBH';WrOffDt='2019-12-07 10:00:00';WrOffNote='сгорел';" << qint64(-1);
    QTest::newRow("Clnt on the stop-list")
        << "Clnt"
        << R"(INSERT INTO "Clnt" ("ClntID", "Nm") VALUES (50, 'Сидоров'))"
        << R"(UPDATE "Clnt" SET "StopDt" = '2019-12-07 10:00:00', "StopNote" = 'не вернул' WHERE "ClntID" = 50)"
        << "Nm='Сидоров';"
        << "StopDt=NULL>'2019-12-07 10:00:00';StopNote=NULL>'не вернул';"
        << "Nm='Сидоров';StopDt='2019-12-07 10:00:00';StopNote='не вернул';" << qint64(-1);
}

void TestChangeLog::logsEveryTable()
{
    QFETCH(QString, table);
    QFETCH(QString, insert);
    QFETCH(QString, update);
    QFETCH(QString, inserted);
    QFETCH(QString, updated);
    QFETCH(QString, deleted);
    QFETCH(qint64, agreement);

    const LoggingDesk logging;
    const auto& db = logging.db;
    db->exec(onEngine(insert));
    db->exec(onEngine(update));
    db->exec(onEngine(update)); // the same values again: nothing changes, nothing is logged
    db->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 50")
                 .arg(db->dialect().quoted(table), db->dialect().quoted(table + QStringLiteral("ID"))));

    const std::vector<ChangeLog::Entry> entries = logging.changes();
    QCOMPARE(entries.size(), std::size_t(3));
    const QStringList texts{inserted, updated, deleted};
    const ChangeLog::Operation operations[] = {ChangeLog::Operation::Insert, ChangeLog::Operation::Update,
                                               ChangeLog::Operation::Delete};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ChangeLog::Entry& e = entries[i];
        QCOMPARE(e.table, table);
        QCOMPARE(e.key, qint64(50));
        QCOMPARE(int(e.operation), int(operations[i]));
        QCOMPARE(e.changes, texts[int(i)]);
        QCOMPARE(e.desk, QStringLiteral("Стойка 1"));
        QCOMPARE(e.user, QStringLiteral("ivan"));
        QCOMPARE(e.agreement.value_or(-1), agreement);
        QVERIFY(qAbs(e.moment.secsTo(currentDateTime())) < 60);
        QVERIFY(ChangeLog::decode(e.operation, e.changes).has_value());
    }
}

void TestChangeLog::desksAndOtherPrograms()
{
    const DeskFile desk(Rows);
    const auto first = desk.connect();
    const auto second = desk.connect();
    const auto other = desk.connect(); // another program: none of the desk's session
    ChangeLog::setSessionDesk(*first, QStringLiteral("Стойка 1"), QStringLiteral("ivan"));
    ChangeLog::setSessionDesk(*second, QStringLiteral("Касса «2»'"), QStringLiteral("maria"));
    const qint64 before = ChangeLog::lastPosition(*first);
    first->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'a')"));
    second->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'b')"));
    other->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'c')"));
    // A session made anew is the desk's again.
    second->disconnect();
    second->connect();
    second->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'd')"));

    const std::vector<ChangeLog::Entry> entries = ChangeLog::since(*other, before, 10);
    QCOMPARE(entries.size(), std::size_t(4));
    QCOMPARE(entries[0].desk, QStringLiteral("Стойка 1"));
    QCOMPARE(entries[1].desk, QStringLiteral("Касса «2»'"));
    QCOMPARE(entries[1].user, QStringLiteral("maria"));
    QVERIFY(entries[2].desk.isEmpty());
    QVERIFY(entries[2].user.isEmpty());
    QCOMPARE(entries[2].changes, QStringLiteral("TpNm='b'>'c';"));
    QCOMPARE(ChangeHistory::who(entries[2]), QStringLiteral("другая программа"));
    QCOMPARE(entries[3].desk, QStringLiteral("Касса «2»'"));
    QCOMPARE(ChangeHistory::who(entries[3]), QStringLiteral("Касса «2»' (maria)"));
}

void TestChangeLog::pausedConnectionLogsNothing()
{
    const DeskFile desk(Rows);
    const auto db = desk.connect();
    const qint64 before = ChangeLog::lastPosition(*db);
    {
        const ChangeLog::Paused paused(*db);
        db->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'a')"));
        db->exec(QStringLiteral(R"(INSERT INTO "Brnd" ("BrndNm") VALUES ('b'))"));
    }
    QCOMPARE(ChangeLog::lastPosition(*db), before);
    db->exec(QStringLiteral(R"(UPDATE "Tp" SET "TpNm" = 'c')"));
    QCOMPARE(ChangeLog::since(*db, before, 10).size(), std::size_t(1));
}

void TestChangeLog::copyCarriesTheLog()
{
    // The desk's fixture was copied onto the server with its log; a copy back into a file
    // carries it again, row for row, and writes no log of its own rows.
    const DeskFile desk(Rows);
    const auto source = desk.connect();
    ChangeLog::setSessionDesk(*source, QStringLiteral("Стойка 1"), QStringLiteral("ivan"));
    source->exec(onEngine(QStringLiteral(R"(UPDATE "RntObj" SET "RntPrc" = m(650))")));
    const qint64 logged = source->scalar(QStringLiteral(R"(SELECT count(*) FROM "ChgLog")")).toLongLong();
    QVERIFY(logged >= 8);

    QTemporaryDir dir;
    const auto target = createFile(dir.filePath(QStringLiteral("copy.db")), DeskPassword);
    createSchema(*target);
    DatabaseCopy::copy(*source, *target);
    for (const DatabaseCopy::TableResult& result : DatabaseCopy::verify(*source, *target))
        QVERIFY2(result.matches(), qPrintable(result.table));
    QCOMPARE(target->scalar(QStringLiteral("SELECT count(*) FROM ChgLog")).toLongLong(), logged);
    // The copy's keys go on past the source's.
    target->exec(QStringLiteral("UPDATE Tp SET TpNm = 'x'"));
    QCOMPARE(ChangeLog::lastPosition(*target), ChangeLog::lastPosition(*source) + 1);
}

void TestChangeLog::decodeReadsWhatTheTriggersWrite_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes") << "it's ''quoted'' '";
    QTest::newRow("separators") << "a=b>c;d='e'>NULL;";
    QTest::newRow("NULL as a text") << "NULL";
    QTest::newRow("empty") << "";
    QTest::newRow("lines") << "первая\nвторая\tтаб";
}

void TestChangeLog::decodeReadsWhatTheTriggersWrite()
{
    QFETCH(QString, value);
    const LoggingDesk logging;
    const auto& db = logging.db;
    const auto st =
        db->prepare(QStringLiteral(R"(UPDATE "Clnt" SET "Adr" = :a, "Tel" = :b WHERE "ClntID" = 1)"));
    st->bind(QStringLiteral("a"), value);
    st->bind(QStringLiteral("b"), QVariant(value + QStringLiteral("'")));
    st->exec();
    const ChangeLog::Entry e = only(logging.changes());
    const auto fields = ChangeLog::decode(e.operation, e.changes);
    QVERIFY2(fields.has_value(), qPrintable(e.changes));
    QCOMPARE(fields->size(), std::size_t(2));
    QCOMPARE(fields->at(0), (ChangeLog::FieldChange{QStringLiteral("Adr"), QVariant(), QVariant(value)}));
    QCOMPARE(fields->at(1), (ChangeLog::FieldChange{QStringLiteral("Tel"), QVariant(),
                                                    QVariant(QString(value + QStringLiteral("'")))}));
    // A text that is no log's is not read as one.
    QVERIFY(!ChangeLog::decode(ChangeLog::Operation::Update, QStringLiteral("Adr='a';")));
    QVERIFY(!ChangeLog::decode(ChangeLog::Operation::Insert, QStringLiteral("Adr='a")));
}

void TestChangeLog::historyTexts_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("expected"); // action, field, before, after

    QTest::newRow("rate") << R"(UPDATE "RntObj" SET "RntPrc" = m(650) WHERE "RntObjID" = 1)"
                          << "RntObj"
                          << "Инструмент «Перфоратор Makita HR2470»"
                          << QStringList{"изменение", "Тариф (руб./сут.)", "500,00", "650,00"};
    QTest::newRow("client") << R"(UPDATE "RntAgr" SET "Clnt" = 2 WHERE "RntAgrID" = 1)"
                            << "RntAgr"
                            << "Договор № 15"
                            << QStringList{"изменение", "Клиент", "Иванов И. И.", "Петров П. П."};
    QTest::newRow("return due")
        << R"(UPDATE "RntAgr" SET "RtnDt" = '2019-12-05 10:30:00' WHERE "RntAgrID" = 1)"
        << "RntAgr"
        << "Договор № 15" << QStringList{"изменение", "Возврат по договору", "", "05.12.2019 10:30:00"};
    QTest::newRow("position's tool")
        << R"(INSERT INTO "ArgObj" ("Agr", "Obj", "RntPrc") VALUES (1, 1, m(1234)))"
        << "ArgObj"
        << "Позиция договора «Перфоратор Makita HR2470»" << QStringList{"добавление", "Договор", "", "№ 15"};
    QTest::newRow("payment") << R"(INSERT INTO "AgrPay" ("Agr", "Kind", "Amt") VALUES (1, 5, m(1000)))"
                             << "AgrPay"
                             << "Платёж 1" << QStringList{"добавление", "Договор", "", "№ 15"};
    QTest::newRow("client deleted") << R"(DELETE FROM "Clnt" WHERE "ClntID" = 2)"
                                    << "Clnt"
                                    << "Клиент «Петров П. П.»"
                                    << QStringList{"удаление", "ФИО/Наименование", "Петров П. П.", ""};
    QTest::newRow("position deleted")
        << R"(DELETE FROM "ArgObj")"
        << "ArgObj"
        << "Позиция договора «Перфоратор Makita HR2470»" << QStringList{"удаление", "Договор", "№ 15", ""};
}

void TestChangeLog::historyTexts()
{
    QFETCH(QString, change);
    QFETCH(QString, table);
    QFETCH(QString, subject);
    QFETCH(QStringList, expected);
    const LoggingDesk logging;
    const auto& db = logging.db;
    db->exec(onEngine(change));
    const ChangeLog::Entry e = only(logging.changes());
    QCOMPARE(e.table, table);
    ChangeHistory history(*db);
    const std::vector<ChangeHistory::Line> lines = history.lines({e});
    QVERIFY(!lines.empty());
    const ChangeHistory::Line& line = lines.front();
    QCOMPARE(line.who, QStringLiteral("Стойка 1 (ivan)"));
    QCOMPARE(line.subject, subject);
    QCOMPARE((QStringList{line.action, line.field, line.before, line.after}), expected);
    const QString text = ChangeHistory::lineText(line);
    QVERIFY2(text.contains(QStringLiteral("Стойка 1 (ivan)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("«%1»").arg(expected[1])), qPrintable(text));
    if (table == QLatin1String("AgrPay")) {
        // Every field has its line, the payment's kind by its name.
        QStringList fields;
        for (const ChangeHistory::Line& l : lines)
            fields << l.field + QLatin1Char('=') + l.after;
        QCOMPARE(fields, (QStringList{"Договор=№ 15", "Вид=Залог возвращён",
                                      QStringLiteral("Сумма=") + Money::fromWhole(1000).format()}));
    }
    // The history of the agreement holds its positions' and payments' changes.
    if (e.agreement)
        QVERIFY(!ChangeLog::ofAgreement(*db, *e.agreement).empty());
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestChangeLog)
#include "tst_changelog.moc"
