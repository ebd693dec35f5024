/*
 * Checks the upper-cased texts a Dataset keeps for searching: how they are found, when they are
 * read again, and how another row can be read without moving. Each test builds its own Items, a
 * pair of open datasets where one computes fields from its own row and from a lookup into the
 * other. A change posted to either dataset must show in the next findText. Searches run before a
 * change as well as after it, so that texts are already kept when the change comes.
 */
#include "dataset/DataSource.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"
#include "tests/dataset/TestDb.h"

using namespace arenda;

// Items with a description computed from their own row and the type's name looked up in
// another dataset: the texts kept for searching follow every change they come from.
class TestSearchTexts : public QObject
{
    Q_OBJECT

    struct Items
    {
        // Members are built top down and destroyed bottom up: the database exists before the
        // datasets that are given its address and goes after them, and types outlives items, whose
        // lookup points to it.
        TestDb t;
        Dataset types{QStringLiteral("tbTp"), &t.db};
        Dataset items{QStringLiteral("qrItem"), &t.db};
        Field* info = nullptr;
        Field* typeName = nullptr;
        Field* typed = nullptr;

        Items()
        {
            types.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpID;"));
            items.setSql(QStringLiteral("SELECT * FROM Item ORDER BY ItemID;"));
            items.addDataField(QStringLiteral("ItemID"), FieldKind::Integer);
            items.addDataField(QStringLiteral("Tp"), FieldKind::Integer);
            items.addDataField(QStringLiteral("Nm"), FieldKind::Text);
            info = items.addCalculatedField(QStringLiteral("Info"));
            // The flag is a promise that the handler below fills Info from this row alone, here
            // ItemID and Nm. Typed gets no such flag: it reads luTp, whose text comes from types
            // and can change while the item stays as it is.
            info->setComputedFromOwnRow(true);
            typeName = items.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types,
                                            QStringLiteral("TpID"), QStringLiteral("TpNm"));
            typed = items.addCalculatedField(QStringLiteral("Typed"));
            // The handler captures this, so an Items must stay at the address where it was built.
            items.onCalcFields = [this](Dataset& ds) {
                ds.fieldByName(QStringLiteral("Info"))
                    ->setValue(
                        QString(QStringLiteral("№") + ds.fieldByName(QStringLiteral("ItemID"))->asString() +
                                QStringLiteral(" ") + ds.fieldByName(QStringLiteral("Nm"))->asString()));
                ds.fieldByName(QStringLiteral("Typed"))
                    ->setValue(QString(ds.fieldByName(QStringLiteral("luTp"))->asString() +
                                       QStringLiteral(": ") +
                                       ds.fieldByName(QStringLiteral("Nm"))->asString()));
            };
            types.open();
            items.open();
        }
        QString name() { return items.fieldByName(QStringLiteral("Nm"))->asString(); }
    };

private slots:
    void findsFromBeginningOrAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromBegin");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found");
        // Expected results are row indexes from 0, or -1 when nothing is found. Only the text №3
        // ЁЛКА has this letter, hence 2.
        QTest::newRow("anywhere") << "Ё" << false << 0 << 2;
        QTest::newRow("beginning") << "№4" << true << 0 << 3;
        // That row's text starts with №4, so a search tied to the beginning misses the word inside
        // it.
        QTest::newRow("beginning, not inside") << "банан" << true << 0 << -1;
        // Every text starts with №, so the answer 2 shows that the starting row itself is
        // searched.
        QTest::newRow("from a position on") << "№" << true << 2 << 2;
        QTest::newRow("empty text") << "" << false << 0 << -1;
    }
    void findsFromBeginningOrAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromBegin);
        QFETCH(int, from);
        QFETCH(int, found);
        Items s;
        QCOMPARE(s.items.findText(*s.info, text, fromBegin, from), found);
        QCOMPARE(s.items.currentIndex(), 0); // searching does not move
    }

    void ownRowTextsFollowTheirRow()
    {
        Items s;
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("арбуз"), false), 1);
        // setRecNo counts from 1 while findText answers from 0: record 2 is the row found at index
        // 1.
        s.items.setRecNo(2);
        s.items.edit();
        s.items.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Дыня"));
        // The row being edited is searched with what it holds now.
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("дыня"), false), 1);
        s.items.cancel();
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("дыня"), false), -1);
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("арбуз"), false), 1);
        s.items.edit();
        s.items.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Дыня"));
        s.items.post();
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("арбуз"), false), -1);
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("№2 дыня"), true), 1);
        QCOMPARE(s.items.searchText(*s.info), QStringLiteral("№2 ДЫНЯ"));
        // The first four rows have indexes 0 to 3, so the new one is found at 4. It is still the
        // current row after post, so remove takes it away.
        s.items.append();
        s.items.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Слива"));
        s.items.post();
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("слива"), false), 4);
        s.items.remove();
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("слива"), false), -1);
    }

    // A text computed from another dataset is read again after any change of data.
    void textsFromOtherDatasetsFollowThem()
    {
        Items s;
        // These searches make the dataset keep texts with the old names. Without them the checks
        // after the post could pass even if kept texts were never read again.
        QCOMPARE(s.items.findText(*s.typeName, QStringLiteral("болгарка"), true), 1);
        QCOMPARE(s.items.findText(*s.typed, QStringLiteral("дрель: ёлка"), true), 2);
        s.types.setRecNo(3);
        s.types.edit();
        s.types.fieldByName(QStringLiteral("TpNm"))->setValue(QStringLiteral("Шуруповёрт"));
        s.types.post();
        QCOMPARE(s.items.findText(*s.typeName, QStringLiteral("шуруп"), true), 2);
        QCOMPARE(s.items.findText(*s.typed, QStringLiteral("шуруповёрт: ёлка"), true), 2);
        QCOMPARE(s.items.findText(*s.typed, QStringLiteral("дрель"), false), -1);
    }

    // Texts read in slices: until every row is kept, and again after a row changed.
    void preparedInSlices()
    {
        Items s;
        // With four rows and at most three read per call, the first call leaves one over and
        // returns false; the second reads it and returns true. A call with nothing left to read
        // returns true as well.
        QVERIFY(!s.items.prepareSearchTexts(*s.info, 3));
        QVERIFY(s.items.prepareSearchTexts(*s.info, 3));
        QVERIFY(s.items.prepareSearchTexts(*s.info, 1));
        s.items.edit();
        s.items.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Груша"));
        s.items.post();
        // A slice of one row is enough only because post drops the changed row's text and no
        // other; with all four dropped this would return false.
        QVERIFY(s.items.prepareSearchTexts(*s.info, 1));
        QCOMPARE(s.items.findText(*s.info, QStringLiteral("груша"), false), 0);
        // A filter handler reads the kept text of the row it is asked about.
        QStringList asked;
        s.items.setOnFilterRecord([&](Dataset& ds) {
            asked << ds.searchText(*s.info);
            return true;
        });
        s.items.setFiltered(true);
        QCOMPARE(asked, (QStringList{"№1 ГРУША", "№2 АРБУЗ", "№3 ЁЛКА", "№4 БАНАН"}));
    }

    void readsAnotherRowWithoutMoving()
    {
        Items s;
        QString name;
        // The fields show row 2 only while the callback runs, so the value is fetched inside it
        // and carried out by reference.
        s.items.readRowAt(2, [&] { name = s.name(); });
        QCOMPARE(name, QStringLiteral("ёлка"));
        QCOMPARE(s.name(), QStringLiteral("яблоко"));
        s.items.readRowAt(9, [&] { name = QStringLiteral("-"); }); // no such row: not run
        QCOMPARE(name, QStringLiteral("ёлка"));
    }
};

QTEST_GUILESS_MAIN(TestSearchTexts)
#include "tst_searchtexts.moc"
