#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Dataset.h"
#include "TestDb.h"

using namespace arenda;

namespace {

struct RecordingLink : DataLink
{
    QStringList events;
    void activeChanged() override { events << QStringLiteral("active"); }
    void recordChanged(Field* f) override
    {
        events << QStringLiteral("record:") + (f ? f->fieldName() : QString());
    }
    void dataSetChanged() override { events << QStringLiteral("changed"); }
    void dataSetScrolled(int d) override { events << QStringLiteral("scrolled:%1").arg(d); }
    void editingChanged() override { events << QStringLiteral("state"); }
};

QStringList column(Dataset& ds, const QString& name)
{
    QStringList values;
    Field* f = ds.fieldByName(name);
    for (int i = 0; i < ds.recordCount(); ++i)
        values << ds.displayTextAt(i, *f);
    return values;
}

// Items with their type name looked up, sorted by name.
struct Items
{
    TestDb t;
    Dataset types{QStringLiteral("tbTp"), &t.db};
    Dataset items{QStringLiteral("qrItem"), &t.db};

    Items()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        types.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpNm;"));
        items.setSql(QStringLiteral("SELECT * FROM Item;"));
        items.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types, QStringLiteral("TpID"),
                             QStringLiteral("TpNm"));
        items.setSortFields({{QStringLiteral("Nm"), false}});
        types.open();
        items.open();
    }
};

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void readsRowsAndKinds()
    {
        Items x;
        Dataset& ds = x.items;
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.fieldByName(QStringLiteral("itemid"))->kind(), FieldKind::Integer); // any case
        QVERIFY(ds.fieldByName(QStringLiteral("ItemID"))->isKey());
        QVERIFY(ds.fieldByName(QStringLiteral("ItemID"))->isReadOnly());
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->kind(), FieldKind::Money);
        QCOMPARE(ds.fieldByName(QStringLiteral("Dt"))->kind(), FieldKind::DateTime);
        QCOMPARE(ds.fieldByName(QStringLiteral("Icon"))->kind(), FieldKind::Binary);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.fieldByName(QStringLiteral("NoSuch")));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->asMoney(), Money::fromUnits(125000));
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->asString(), QStringLiteral("12,50"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Dt"))->asString(), QStringLiteral("03.12.2019 10:30:00"));
    }

    void sortsCyrillicWithoutRegardToCase()
    {
        Items x;
        // ё sorts with е, upper and lower case mix: Арбуз, банан, ёлка, яблоко.
        QCOMPARE(column(x.items, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("Арбуз"), QStringLiteral("банан"), QStringLiteral("ёлка"),
                              QStringLiteral("яблоко")}));
        x.items.setSortFields({{QStringLiteral("luTp"), true}});
        // Looked-up names sort descending; a key that points nowhere is empty and comes last.
        QCOMPARE(column(x.items, QStringLiteral("luTp")),
                 QStringList({QStringLiteral("Перфоратор"), QStringLiteral("Дрель"),
                              QStringLiteral("болгарка"), QString()}));
    }

    void reSortsAfterPostKeepingTheRowCurrent()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("Арбуз")));
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Юла"));
        ds.post();
        QCOMPARE(column(ds, QStringLiteral("Nm")).last(), QStringLiteral("яблоко"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Юла"));
        QCOMPARE(ds.recNo(), 3);
    }

    void unsortedRowsStayWhereTheyWereEdited()
    {
        Items x;
        Dataset ds(QStringLiteral("qrPlain"), &x.t.db);
        ds.setSql(QStringLiteral("SELECT * FROM Item ORDER BY ItemID"));
        ds.open();
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Ю"));
        ds.post();
        QCOMPARE(ds.recNo(), 1);
        ds.setRecNo(3);
        ds.insert();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("вставка"));
        ds.post();
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(column(ds, QStringLiteral("Nm")).at(2), QStringLiteral("вставка"));
    }

    void statesAndEvents()
    {
        Items x;
        Dataset& ds = x.items;
        DataSource src(QStringLiteral("ds"), &ds);
        RecordingLink link;
        link.setDataSource(&src);
        QStringList calls;
        ds.beforePost = [&](Dataset&) { calls << QStringLiteral("beforePost"); };
        ds.afterPost = [&](Dataset&) { calls << QStringLiteral("afterPost"); };
        ds.beforeDelete = [&](Dataset&) { calls << QStringLiteral("beforeDelete"); };
        ds.afterDelete = [&](Dataset&) { calls << QStringLiteral("afterDelete"); };
        link.events.clear();

        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Анис"));
        QVERIFY(ds.isModified());
        QVERIFY(link.events.contains(QStringLiteral("record:Nm")));
        ds.cancel();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Арбуз"));
        QVERIFY(calls.isEmpty());

        // Moving to another row posts a modified row.
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Айва"));
        ds.next();
        QCOMPARE(calls, QStringList({QStringLiteral("beforePost"), QStringLiteral("afterPost")}));
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Nm FROM Item WHERE ItemID = 2")).toString(),
                 QStringLiteral("Айва"));

        // A silent abort before a delete keeps the row.
        calls.clear();
        const int count = ds.recordCount();
        ds.beforeDelete = [&](Dataset&) { throw SilentAbort(); };
        QVERIFY_THROWS_EXCEPTION(SilentAbort, ds.remove());
        QCOMPARE(ds.recordCount(), count);
        QCOMPARE(ds.state(), Dataset::State::Browse);
    }

    void insertsWithGeneratedStatementsAndNewKey()
    {
        Items x;
        Dataset& ds = x.items;
        ds.append();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QVERIFY(!ds.isEmpty());
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Вишня"));
        ds.fieldByName(QStringLiteral("Prc"))->setAsString(QStringLiteral("1 000,25"));
        ds.fieldByName(QStringLiteral("Tp"))->setValue(2);
        ds.post();
        const qint64 id = ds.fieldByName(QStringLiteral("ItemID"))->asInteger();
        QCOMPARE(id, x.t.db.scalar(QStringLiteral("SELECT max(ItemID) FROM Item")).toLongLong());
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Prc FROM Item WHERE ItemID = %1").arg(id)).toLongLong(),
                 qint64(10002500));
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("болгарка"));
        QCOMPARE(ds.recNo(), 3); // Арбуз, банан, Вишня
    }

    void deletingAnInsertedRowCancelsIt()
    {
        Items x;
        Dataset& ds = x.items;
        bool asked = false;
        ds.beforeDelete = [&](Dataset&) { asked = true; };
        ds.insert();
        QCOMPARE(ds.recordCount(), 5);
        ds.remove();
        QVERIFY(!asked);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 4);
    }

    void refusedWritesRaiseTheEngineText()
    {
        Items x;
        // A type still referred to cannot be deleted.
        QVERIFY(x.types.locate(QStringLiteral("TpNm"), QStringLiteral("Дрель")));
        try {
            x.types.remove();
            QFAIL("deleted a referred type");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("FOREIGN KEY")), qPrintable(e.message()));
        }
        QCOMPARE(x.types.recordCount(), 3);
        // A reference to nothing is refused on insert.
        Dataset parts(QStringLiteral("qrPart"), &x.t.db);
        parts.setSql(QStringLiteral("SELECT * FROM Part"));
        parts.open();
        parts.append();
        parts.fieldByName(QStringLiteral("Item"))->setValue(12345);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, parts.post());
    }

    void refusesBadValuesNamingTheField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("text too long") << "Nm" << QVariant(QString(256, QChar(0x0436))) << "Nm";
        QTest::newRow("money not a number") << "Prc" << QVariant(QStringLiteral("много")) << "Prc";
        QTest::newRow("integer not a number") << "Tp" << QVariant(QStringLiteral("1а")) << "Tp";
        QTest::newRow("not a date") << "Dt" << QVariant(QStringLiteral("32.01.2020")) << "Dt";
        QTest::newRow("key is read-only") << "ItemID" << QVariant(5) << "ItemID";
    }

    void refusesBadValuesNamingTheField()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, mentions);
        Items x;
        Dataset& ds = x.items;
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("другое"));
        Field* f = ds.fieldByName(field);
        const QVariant before = f->value();
        try {
            f->setValue(value);
            QFAIL("accepted a bad value");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
        QCOMPARE(f->value(), before);
        // The other edit is kept.
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("другое"));
        QString exactly255(255, QChar(0x0436));
        ds.fieldByName(QStringLiteral("Nm"))->setValue(exactly255);
        ds.post();
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT max(length(Nm)) FROM Item")).toInt(), 255);
    }

    void updateStatementsWithOldValues()
    {
        Items x;
        Dataset ds(QStringLiteral("qrJoined"), &x.t.db);
        ds.setSql(
            QStringLiteral("SELECT Item.* FROM Item LEFT JOIN Tp ON Tp.TpID = Item.Tp ORDER BY Tp.TpNm"));
        ds.setKeyFieldName(QStringLiteral("ItemID"));
        ds.setUpdateSql(
            {QStringLiteral("INSERT INTO Item (Tp, Nm) VALUES (:Tp, :Nm)"),
             QStringLiteral("UPDATE Item SET Nm = :Nm || '/' || :OLD_Nm WHERE ItemID = :OLD_ItemID"),
             QStringLiteral("DELETE FROM Item WHERE ItemID = :OLD_ItemID")});
        ds.open();
        QVERIFY(ds.locate(QStringLiteral("ItemID"), 1));
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("груша"));
        ds.post();
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Nm FROM Item WHERE ItemID = 1")).toString(),
                 QStringLiteral("груша/яблоко"));
        ds.append();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("слива"));
        ds.post();
        QVERIFY(!ds.fieldByName(QStringLiteral("ItemID"))->isNull());
        QVERIFY(ds.locate(QStringLiteral("ItemID"), 4));
        ds.remove();
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Item WHERE ItemID = 4")).toInt(), 0);
    }

    void lookupsResolveAgainstCurrentContent()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("банан")));
        QVERIFY(ds.fieldByName(QStringLiteral("luTp"))->isNull()); // Tp 99 points nowhere
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("Перфоратор"));
        QVERIFY(x.types.locate(QStringLiteral("TpID"), 1));
        x.types.edit();
        x.types.fieldByName(QStringLiteral("TpNm"))->setValue(QStringLiteral("Молоток"));
        x.types.post();
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("Молоток"));
        // Writing a looked-up name writes the key.
        ds.edit();
        ds.fieldByName(QStringLiteral("luTp"))->setValue(QStringLiteral("Дрель"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Tp"))->asInteger(), qint64(3));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 ds.fieldByName(QStringLiteral("luTp"))->setValue(QStringLiteral("Пила")));
    }

    void calculatedFieldsReadTheRowBeingRead()
    {
        Items x;
        Dataset ds(QStringLiteral("qrCalc"), &x.t.db);
        ds.setSql(QStringLiteral("SELECT * FROM Item ORDER BY ItemID"));
        ds.addCalculatedField(QStringLiteral("Info"));
        ds.onCalcFields = [](Dataset& d) {
            d.fieldByName(QStringLiteral("Info"))
                ->setValue(QString(d.fieldByName(QStringLiteral("Nm"))->asString() + QStringLiteral("!")));
        };
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("Info")),
                 QStringList({QStringLiteral("яблоко!"), QStringLiteral("Арбуз!"), QStringLiteral("ёлка!"),
                              QStringLiteral("банан!")}));
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("груша"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Info"))->asString(), QStringLiteral("груша!"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 ds.fieldByName(QStringLiteral("Info"))->setValue(QStringLiteral("x")));
    }

    void locateAndBookmarks()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(!ds.locate(QStringLiteral("Nm"), QStringLiteral("АРБУЗ")));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("АРБУЗ"), Dataset::CaseInsensitive));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ЯБЛ"),
                          Dataset::CaseInsensitive | Dataset::PartialKey));
        QVERIFY(ds.locate(QStringLiteral("Prc"), QStringLiteral("12,5")));
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("яблоко"));
        QVERIFY(!ds.locate(QStringLiteral("ItemID"), QStringLiteral("не число")));
        const int before = ds.recNo();
        QVERIFY(!ds.locate(QStringLiteral("ItemID"), 777));
        QCOMPARE(ds.recNo(), before);

        Dataset::Bookmark b = ds.bookmark();
        ds.first();
        QVERIFY(ds.bookmarkValid(b));
        ds.gotoBookmark(b);
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("яблоко"));
        ds.remove();
        QVERIFY(!ds.bookmarkValid(b));
        Dataset::Bookmark c = ds.bookmark();
        ds.refresh();
        QVERIFY(!ds.bookmarkValid(c)); // a re-read invalidates bookmarks
        ds.freeBookmark(c);
        QVERIFY(c.isNull());
    }

    void navigation()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 1);
        ds.prior();
        QVERIFY(ds.bof());
        QCOMPARE(ds.moveBy(2), 2);
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(ds.moveBy(10), 1);
        QVERIFY(ds.eof());
        ds.next();
        QVERIFY(ds.eof());
        int seen = 0;
        for (ds.first(); !ds.eof(); ds.next())
            ++seen;
        QCOMPARE(seen, 4);
    }

    void filters()
    {
        Items x;
        Dataset& ds = x.items;
        ds.setFilter(QStringLiteral("Prc >= 1 AND NOT (Nm LIKE 'я%')"));
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("Nm")), QStringList({QStringLiteral("Арбуз")}));
        ds.setOnFilterRecord([](Dataset& d) {
            return d.fieldByName(QStringLiteral("Nm"))->asString() != QStringLiteral("Арбуз");
        });
        QVERIFY(ds.isEmpty());
        ds.setFilter(QString());
        QCOMPARE(column(ds, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("банан"), QStringLiteral("ёлка"), QStringLiteral("яблоко")}));
        ds.setFilter(QStringLiteral("Dt IS NULL OR Tp = 99"));
        QCOMPARE(column(ds, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("банан"), QStringLiteral("ёлка")}));
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 4);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.setFilter(QStringLiteral("Nm = 'без кавычки")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.setFilter(QStringLiteral("(Nm = 'a'")));
        QCOMPARE(ds.filter(), QStringLiteral("Dt IS NULL OR Tp = 99")); // a bad expression changes nothing
    }

    void masterDetail()
    {
        Items x;
        Dataset& master = x.items;
        DataSource masterSource(QStringLiteral("dsItem"), &master);
        Dataset parts(QStringLiteral("qrPart"), &x.t.db);
        parts.setSql(QStringLiteral("SELECT * FROM Part WHERE Item = :ItemID;"));
        parts.setMasterSource(&masterSource, QStringLiteral("ItemID"), QStringLiteral("Item"));
        QVERIFY(master.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        parts.open();
        QCOMPARE(parts.recordCount(), 2);
        QVERIFY(master.locate(QStringLiteral("Nm"), QStringLiteral("Арбуз")));
        QCOMPARE(column(parts, QStringLiteral("Note")), QStringList({QStringLiteral("b1")}));
        parts.append();
        QCOMPARE(parts.fieldByName(QStringLiteral("Item"))->asInteger(), qint64(2));
        parts.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("b2"));
        // Cancelling the master brings the detail to browse state: a modified row is saved.
        master.edit();
        master.cancel();
        QCOMPARE(parts.state(), Dataset::State::Browse);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Part WHERE Item = 2")).toInt(), 2);
        // An unmodified new row is dropped.
        parts.append();
        master.edit();
        master.cancel();
        QCOMPARE(parts.recordCount(), 2);
        // A new master row has no key: no detail rows; after its post the key is there.
        master.append();
        QVERIFY(parts.isEmpty());
        master.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("новый"));
        master.post();
        parts.append();
        QCOMPARE(parts.fieldByName(QStringLiteral("Item"))->asInteger(),
                 master.fieldByName(QStringLiteral("ItemID"))->asInteger());
        parts.post();
        // Deleting the master row takes its details with it.
        master.remove();
        QCOMPARE(x.t.db
                     .scalar(QStringLiteral(
                         "SELECT count(*) FROM Part WHERE Item NOT IN (SELECT ItemID FROM Item)"))
                     .toInt(),
                 0);
    }

    void notificationsAndDisabledControls()
    {
        Items x;
        Dataset& ds = x.items;
        DataSource src(QStringLiteral("ds"), &ds);
        RecordingLink link;
        link.setDataSource(&src);
        QCOMPARE(link.events, QStringList({QStringLiteral("active")}));
        link.events.clear();
        ds.next();
        QCOMPARE(link.events, QStringList({QStringLiteral("scrolled:1")}));
        link.events.clear();
        ds.disableControls();
        ds.next();
        ds.last();
        QVERIFY(link.events.isEmpty());
        ds.enableControls();
        QCOMPARE(link.events, QStringList({QStringLiteral("changed")}));
        link.events.clear();
        ds.close();
        QCOMPARE(link.events, QStringList({QStringLiteral("active")}));
        QVERIFY(!link.isActive());
        src.setDataset(nullptr);
        QVERIFY(link.dataset() == nullptr);
    }

    void refreshShowsTheStoredData()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));
        x.t.db.exec(QStringLiteral("UPDATE Item SET Nm = 'ель' WHERE ItemID = 3"));
        ds.refresh();
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(),
                 QStringLiteral("ель")); // same row kept current
        x.t.db.exec(QStringLiteral("DELETE FROM Part; DELETE FROM Item"));
        ds.refresh();
        QVERIFY(ds.isEmpty());
        QVERIFY(ds.eof() && ds.bof());
        QCOMPARE(ds.recNo(), 0);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.remove());
    }
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
