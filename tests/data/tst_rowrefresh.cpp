#include "base/Dialogs.h"
#include "data/ChangeLog.h"
#include "data/TDM.h"
#include "dataset/DataSource.h"
#include "dataset/DatasetModel.h"
#include "dataset/SqlDialect.h"
#include "tests/support/DataModule.h"
#include "tests/support/DeskFile.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// Four agreements, listed newest first (4, 3, 2, 1); four tools, listed by type, manufacturer
// and model: Болгарка (3), Дрель (4), Перфоратор (1, 2).
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И. И.');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Болгарка'), ('Дрель');
INSERT INTO RntObj (Tp, Mdl, RntPrc) VALUES (1, 'A', 5000000), (1, 'B', 5000000), (2, 'C', 5000000),
  (3, 'D', 5000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES
  ('2019-12-01 10:00:00', '1', 1, '2019-12-01 10:00:00', 0), ('2019-12-02 10:00:00', '2', 1, '2019-12-02 10:00:00', 0),
  ('2019-12-03 10:00:00', '3', 1, '2019-12-03 10:00:00', 0), ('2019-12-04 10:00:00', '4', 1, '2019-12-04 10:00:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (3, 1, 5000000, 0), (3, 2, 5000000, 0);
)");

QList<qint64> shownKeys(Dataset& ds)
{
    QList<qint64> keys;
    for (int i = 0; i < ds.recordCount(); ++i)
        keys << ds.valueAt(i, *ds.keyField()).toLongLong();
    return keys;
}

// The model signals heard, by kind.
struct Heard
{
    QSignalSpy inserted, removed, moved, changed, reordered, reset;
    explicit Heard(QAbstractItemModel* m)
        : inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
          moved(m, &QAbstractItemModel::rowsMoved), changed(m, &QAbstractItemModel::dataChanged),
          reordered(m, &QAbstractItemModel::layoutChanged), reset(m, &QAbstractItemModel::modelReset)
    {}
    QStringList kinds() const
    {
        QStringList k;
        const std::pair<const char*, const QSignalSpy*> all[] = {
            {"inserted", &inserted}, {"removed", &removed},     {"moved", &moved},
            {"changed", &changed},   {"reordered", &reordered}, {"reset", &reset}};
        for (const auto& [name, spy] : all)
            if (spy->count() > 0)
                k << QLatin1String(name);
        return k;
    }
};

} // namespace

class TestRowRefresh : public QObject
{
    Q_OBJECT

private slots:
    void followsAnotherDesk_data();
    void followsAnotherDesk();
    void rowInEditIsLeftToTheSave();
    void gapInTheLogReadsEverythingOnce();
    void twoProgramsSeeEachOther();
};

void TestRowRefresh::followsAnotherDesk_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<qint64>("standOn");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QList<qint64>>("order");
    QTest::addColumn<qint64>("current");

    using L = QList<qint64>;
    QTest::newRow("insert before the current row")
        << "qrRntAgrLst" << qint64(3)
        << R"(INSERT INTO "RntAgr" ("RntAgrID", "Dt", "N", "Clnt") VALUES (10, '2019-12-05 10:00:00', '10', 1))"
        << QStringList{"inserted"} << L{10, 4, 3, 2, 1} << qint64(3);
    QTest::newRow("insert after the current row")
        << "qrRntAgrLst" << qint64(3)
        << R"(INSERT INTO "RntAgr" ("RntAgrID", "Dt", "N", "Clnt") VALUES (11, '2019-11-30 10:00:00', '11', 1))"
        << QStringList{"inserted"} << L{4, 3, 2, 1, 11} << qint64(3);
    QTest::newRow("update that moves a row")
        << "qrRntAgrLst" << qint64(3)
        << R"(UPDATE "RntAgr" SET "Dt" = '2019-12-10 10:00:00' WHERE "RntAgrID" = 1)"
        << QStringList{"moved", "changed"} << L{1, 4, 3, 2} << qint64(3);
    QTest::newRow("update in place") << "qrRntAgrLst" << qint64(3)
                                     << R"(UPDATE "RntAgr" SET "N" = '2а' WHERE "RntAgrID" = 2)"
                                     << QStringList{"changed"} << L{4, 3, 2, 1} << qint64(3);
    QTest::newRow("delete of the current row")
        << "qrRntAgrLst" << qint64(3) << R"(DELETE FROM "RntAgr" WHERE "RntAgrID" = 3)"
        << QStringList{"removed"} << L{4, 2, 1} << qint64(2);
    QTest::newRow("a type renamed") << "qrRntObj" << qint64(4)
                                    << R"(UPDATE "Tp" SET "TpNm" = 'Аккумулятор' WHERE "TpID" = 1)"
                                    << QStringList{"reordered"} << L{1, 2, 3, 4} << qint64(4);
    QTest::newRow("a tool added") << "qrRntObj" << qint64(4)
                                  << R"(INSERT INTO "RntObj" ("RntObjID", "Tp", "Mdl") VALUES (5, 2, 'A'))"
                                  << QStringList{"inserted"} << L{5, 3, 4, 1, 2} << qint64(4);
    QTest::newRow("a position added to the current agreement")
        << "qrAgrObj" << qint64(1) << R"(INSERT INTO "ArgObj" ("ArgObjID", "Agr", "Obj") VALUES (7, 3, 3))"
        << QStringList{"inserted"} << L{1, 2, 7} << qint64(1);
    QTest::newRow("a position of another agreement")
        << "qrAgrObj" << qint64(1) << R"(INSERT INTO "ArgObj" ("ArgObjID", "Agr", "Obj") VALUES (8, 4, 3))"
        << QStringList{} << L{1, 2} << qint64(1);
}

void TestRowRefresh::followsAnotherDesk()
{
    QFETCH(QString, dataset);
    QFETCH(qint64, standOn);
    QFETCH(QString, change);
    QFETCH(QStringList, heard);
    QFETCH(QList<qint64>, order);
    QFETCH(qint64, current);

    const DeskFile desk(Rows);
    const std::unique_ptr<TDM> dm = openDataModule(desk);
    dm->changes().stop(); // followed by hand here
    QVERIFY(dm->followsLog());
    QVERIFY(dm->qrRntAgrLst.locate(QStringLiteral("RntAgrID"), 3));
    Dataset* ds = nullptr;
    for (Dataset* d : dm->datasets())
        if (d->name() == dataset)
            ds = d;
    QVERIFY(ds);
    QVERIFY(ds->locate(ds->keyField()->fieldName(), standOn));
    DataSource source(QStringLiteral("dsTest"));
    source.setDataset(ds);
    DatasetModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Dataset::Bookmark read = ds->bookmark();
    Heard spies(&model);

    desk.exec(change);
    dm->followChanges();

    QCOMPARE(shownKeys(*ds), order);
    QCOMPARE(ds->keyField()->value().toLongLong(), current);
    QCOMPARE(model.rowCount(), order.size());
    QCOMPARE(spies.kinds(), heard);
    // Nothing was read whole: the rows read at opening are the same rows still.
    QCOMPARE(ds->bookmark().generation, read.generation);
    if (change.contains(QStringLiteral("Аккумулятор")))
        QCOMPARE(ds->displayTextAt(0, *ds->fieldByName(QStringLiteral("luTp"))),
                 QStringLiteral("Аккумулятор"));
}

void TestRowRefresh::rowInEditIsLeftToTheSave()
{
    const DeskFile desk(Rows);
    const std::unique_ptr<TDM> dm = openDataModule(desk);
    dm->changes().stop();
    Dataset& list = dm->qrRntAgrLst;
    QVERIFY(list.locate(QStringLiteral("RntAgrID"), 3));
    list.edit();
    list.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("3-бис"));
    desk.exec(QStringLiteral(R"(UPDATE "RntAgr" SET "N" = 'другой' WHERE "RntAgrID" = 2)"));
    desk.exec(QStringLiteral(R"(DELETE FROM "RntAgr" WHERE "RntAgrID" = 3)"));
    dm->followChanges();
    // The other rows follow; the row being edited stays as it is typed.
    QCOMPARE(list.state(), Dataset::State::Edit);
    QCOMPARE(list.fieldByName(QStringLiteral("N"))->asString(), QStringLiteral("3-бис"));
    QCOMPARE(shownKeys(list), (QList<qint64>{4, 3, 2, 1}));
    QCOMPARE(list.displayTextAt(2, *list.fieldByName(QStringLiteral("N"))), QStringLiteral("другой"));
    // Its save finds it gone, as a save always did.
    setNextAnswer(Answer::Ok);
    list.post();
    QVERIFY(!list.lastPostSaved());
    const QList<ShownMessage> shown = shownMessages();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.last().text.contains(QStringLiteral("изменена или удалена другим пользователем")),
             qPrintable(shown.last().text));
    dm->followChanges();
    QCOMPARE(shownKeys(list), (QList<qint64>{4, 2, 1}));
}

void TestRowRefresh::gapInTheLogReadsEverythingOnce()
{
    const DeskFile desk(Rows);
    const std::unique_ptr<TDM> dm = openDataModule(desk);
    dm->changes().stop();
    Dataset& tools = dm->qrRntObj;
    DataSource source(QStringLiteral("dsTest"));
    source.setDataset(&tools);
    DatasetModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Another program empties the log past this desk's place, then changes a tool.
    desk.exec(QStringLiteral(R"(UPDATE "RntObj" SET "Mdl" = 'AA' WHERE "RntObjID" = 1)"));
    dm->followChanges();
    desk.exec(QStringLiteral(R"(DELETE FROM "ChgLog")"));
    desk.exec(QStringLiteral(R"(UPDATE "RntObj" SET "Mdl" = 'Z' WHERE "RntObjID" = 3)"));
    {
        Heard spies(&model);
        dm->followChanges();
        QCOMPARE(spies.kinds(), QStringList{"reset"});
    }
    QCOMPARE(shownKeys(tools), (QList<qint64>{3, 4, 1, 2}));
    QCOMPARE(tools.displayTextAt(0, *tools.fieldByName(QStringLiteral("Mdl"))), QStringLiteral("Z"));
    // Once: from then on row by row again.
    desk.exec(QStringLiteral(R"(UPDATE "RntObj" SET "Mdl" = 'Y' WHERE "RntObjID" = 3)"));
    Heard spies(&model);
    dm->followChanges();
    QCOMPARE(spies.kinds(), QStringList{"changed"});
    QCOMPARE(tools.displayTextAt(0, *tools.fieldByName(QStringLiteral("Mdl"))), QStringLiteral("Y"));
}

void TestRowRefresh::twoProgramsSeeEachOther()
{
    // Two data modules on one database, each with its own connection as two programs have, each
    // listening as the program does: a new agreement saved at one shows at the other without F5.
    const DeskFile desk(Rows);
    const std::unique_ptr<TDM> first = openDataModule(desk);
    const std::unique_ptr<TDM> second = openDataModule(desk);
    for (TDM* saving : {first.get(), second.get()}) {
        TDM* seeing = saving == first.get() ? second.get() : first.get();
        const int before = seeing->qrRntAgrLst.recordCount();
        Dataset& list = saving->qrRntAgrLst;
        list.append();
        list.fieldByName(QStringLiteral("Clnt"))->setValue(1);
        list.post();
        QVERIFY(list.lastPostSaved());
        const qint64 key = list.fieldByName(QStringLiteral("RntAgrID"))->asInteger();
        QTRY_COMPARE_WITH_TIMEOUT(seeing->qrRntAgrLst.recordCount(), before + 1, 5000);
        QVERIFY(seeing->qrRntAgrLst.indexOfValue(*seeing->qrRntAgrLst.keyField(), key) >= 0);
        // Numbered by its key, as the saving desk numbered it.
        QTRY_COMPARE_WITH_TIMEOUT(
            seeing->qrRntAgrLst.lookup(QStringLiteral("RntAgrID"), key, QStringLiteral("N")).toString(),
            QString::number(key), 5000);
    }
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestRowRefresh)
#include "tst_rowrefresh.moc"
