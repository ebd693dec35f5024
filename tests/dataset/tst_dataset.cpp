#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/DatasetModel.h"
#include "tests/dataset/TestDb.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

using namespace arenda;
using testsupport::onServer;

namespace {

// Turns the notifications of a data source into short texts kept in the order they arrive, so a
// test can compare the whole sequence and notice a surplus notification as well as an absent one.
struct RecordingLink : DataLink
{
    QStringList events;
    void activeChanged() override { events << QStringLiteral("active"); }
    // The field may be null, which is recorded as "record:" with nothing after it; a change of Nm
    // gives "record:Nm".
    void recordChanged(Field* f) override
    {
        events << QStringLiteral("record:") + (f ? f->fieldName() : QString());
    }
    void dataSetChanged() override { events << QStringLiteral("changed"); }
    void dataSetScrolled(int d) override { events << QStringLiteral("scrolled:%1").arg(d); }
    void editingChanged() override { events << QStringLiteral("state"); }
};

// Makes a read of Item fail when it reaches a row named "бомба": abs() of the smallest integer
// raises an overflow in the middle of the statement.
const char* const FailsAtBomb = " abs(CASE WHEN Nm = 'бомба' THEN -9223372036854775807 - 1 ELSE 1 END) > 0";

// Collects the display texts of one field over the rows the dataset currently shows, so sorting
// and filtering are visible in the result. It reads by index and leaves the current row where it
// is, which lets tests call it between steps that depend on the position.
QStringList column(Dataset& ds, const QString& name)
{
    QStringList values;
    // The pointer is used without a null check because an unknown name raises DatabaseError, as
    // readsRowsAndKinds() confirms.
    Field* f = ds.fieldByName(name);
    for (int i = 0; i < ds.recordCount(); ++i)
        values << ds.displayTextAt(i, *f);
    return values;
}

// Items with their type name looked up, sorted by name.
struct Items
{
    // Declared first so that the database exists before the datasets that take its address, and is
    // destroyed after them. The same reasoning puts types before items, whose lookup field points
    // to it.
    TestDb t;
    Dataset types{QStringLiteral("tbTp"), &t.db};
    Dataset items{QStringLiteral("qrItem"), &t.db};

    Items()
    {
        // The expected texts are in Russian form, such as 12,50 and 03.12.2019, so the default
        // locale is set here and not left to the machine. The setting applies to the whole process
        // and outlives the fixture.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The statements end in a semicolon on purpose of coverage: other tests pass theirs
        // without one, and both forms have to open.
        types.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpNm;"));
        items.setSql(QStringLiteral("SELECT * FROM Item;"));
        // luTp takes the value of Tp, finds the row of types whose TpID equals it and shows that
        // row's TpNm. For яблоко, Tp is 1 and the text is Перфоратор.
        items.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types, QStringLiteral("TpID"),
                             QStringLiteral("TpNm"));
        // The flag means descending, so false sorts by name upwards. The dataset does this sort
        // itself, as the statement has no ORDER BY, and repeats it after a post.
        items.setSortFields({{QStringLiteral("Nm"), false}});
        // The types are opened before the items so that the lookup has rows to search when the
        // items are read.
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
        // The key is read-only for callers; a new row gets its value when it is posted, as
        // insertsWithGeneratedStatementsAndNewKey() shows.
        QVERIFY(ds.fieldByName(QStringLiteral("ItemID"))->isReadOnly());
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->kind(), FieldKind::Money);
        QCOMPARE(ds.fieldByName(QStringLiteral("Dt"))->kind(), FieldKind::DateTime);
        QCOMPARE(ds.fieldByName(QStringLiteral("Icon"))->kind(), FieldKind::Binary);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.fieldByName(QStringLiteral("NoSuch")));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        // Money counts in ten-thousandths: 12.50 is 12.50 × 10000 = 125000 units. The display text
        // on the next check still has two decimals.
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->asMoney(), Money::fromUnits(125000));
        QCOMPARE(ds.fieldByName(QStringLiteral("Prc"))->asString(), QStringLiteral("12,50"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Dt"))->asString(), QStringLiteral("03.12.2019 10:30:00"));
    }

    // Checks the order of the dataset's own sort, first on a stored text and then on a looked-up
    // one.
    void sortsCyrillicWithoutRegardToCase()
    {
        Items x;
        // ё sorts with е, upper and lower case mix: Арбуз, банан, ёлка, яблоко.
        QCOMPARE(column(x.items, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("Арбуз"), QStringLiteral("банан"), QStringLiteral("ёлка"),
                              QStringLiteral("яблоко")}));
        // Changing the sort fields reorders the open rows at once, without a new open() or
        // refresh(). The row that ends up empty is банан, whose Tp is 99.
        x.items.setSortFields({{QStringLiteral("luTp"), true}});
        // Looked-up names sort descending; a key that points nowhere is empty and comes last.
        QCOMPARE(column(x.items, QStringLiteral("luTp")),
                 QStringList({QStringLiteral("Перфоратор"), QStringLiteral("Дрель"),
                              QStringLiteral("болгарка"), QString()}));
    }

    // A post can move the edited row, and the dataset has to follow the row and not the position
    // it had.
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
        // The names are now банан, ёлка, Юла, яблоко. The row went from first place to third, and
        // recNo counts from 1.
        QCOMPARE(ds.recNo(), 3);
    }

    // Without sort fields, a post leaves the row in its place even if the ORDER BY of the
    // statement would put it elsewhere.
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
        // insert() puts the new row before the current one, so from record 3 the new row itself
        // becomes record 3. Its new key is the highest in the table, which would place it last
        // under ORDER BY ItemID, yet it stays third until the rows are read again.
        ds.setRecNo(3);
        ds.insert();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("вставка"));
        ds.post();
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(column(ds, QStringLiteral("Nm")).at(2), QStringLiteral("вставка"));
    }

    // Follows one dataset through edit, cancel, an implied post and a refused delete, watching the
    // state, the handlers and the attached link together.
    void statesAndEvents()
    {
        Items x;
        Dataset& ds = x.items;
        // The source is declared before the link that attaches to it, so the link is destroyed
        // first.
        DataSource src(QStringLiteral("ds"), &ds);
        RecordingLink link;
        link.setDataSource(&src);
        QStringList calls;
        ds.beforePost = [&](Dataset&) { calls << QStringLiteral("beforePost"); };
        ds.afterPost = [&](Dataset&) { calls << QStringLiteral("afterPost"); };
        ds.beforeDelete = [&](Dataset&) { calls << QStringLiteral("beforeDelete"); };
        ds.afterDelete = [&](Dataset&) { calls << QStringLiteral("afterDelete"); };
        // Attaching the link to an open dataset has already recorded "active"; clearing it leaves
        // just what the steps below cause.
        link.events.clear();

        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Анис"));
        QVERIFY(ds.isModified());
        QVERIFY(link.events.contains(QStringLiteral("record:Nm")));
        ds.cancel();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        // Cancel restores the text that was read, and none of the four handlers has run, since a
        // cancelled edit is neither a post nor a delete.
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Арбуз"));
        QVERIFY(calls.isEmpty());

        // Moving to another row posts a modified row.
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Айва"));
        // next() is what saves here: there is no call to post(). Both handlers have run by the
        // time it returns, and the direct query that follows shows that the new name reached the
        // table and not just the row in memory.
        ds.next();
        QCOMPARE(calls, QStringList({QStringLiteral("beforePost"), QStringLiteral("afterPost")}));
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Nm FROM Item WHERE ItemID = 2")).toString(),
                 QStringLiteral("Айва"));

        // A silent abort before a delete keeps the row.
        calls.clear();
        // The new beforeDelete handler replaces the recording one. It throws before the delete
        // takes place, and the exception travels out of remove() to the caller, with the row count
        // and the Browse state left as they were.
        const int count = ds.recordCount();
        ds.beforeDelete = [&](Dataset&) { throw SilentAbort(); };
        QVERIFY_THROWS_EXCEPTION(SilentAbort, ds.remove());
        QCOMPARE(ds.recordCount(), count);
        QCOMPARE(ds.state(), Dataset::State::Browse);
    }

    // No insert statement is given to this dataset, so it builds one from the fields. The test
    // follows the values from text to storage and the new key from the database back to the row.
    void insertsWithGeneratedStatementsAndNewKey()
    {
        Items x;
        Dataset& ds = x.items;
        ds.append();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        // The row under insertion counts as a row even before it is posted.
        QVERIFY(!ds.isEmpty());
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Вишня"));
        // The text has a space between thousands and a decimal comma. It becomes 1000.25, stored
        // as 1000.25 × 10000 = 10002500, the number checked in the table below.
        ds.fieldByName(QStringLiteral("Prc"))->setAsString(QStringLiteral("1 000,25"));
        ds.fieldByName(QStringLiteral("Tp"))->setValue(2);
        ds.post();
        // The key can be read straight after the post without a refresh. Comparing it with
        // max(ItemID) shows that it is the key the database gave to this row.
        const qint64 id = ds.fieldByName(QStringLiteral("ItemID"))->asInteger();
        QCOMPARE(id, x.t.db.scalar(QStringLiteral("SELECT max(ItemID) FROM Item")).toLongLong());
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Prc FROM Item WHERE ItemID = %1").arg(id)).toLongLong(),
                 qint64(10002500));
        // The lookup follows the Tp set above: type 2 is болгарка.
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("болгарка"));
        QCOMPARE(ds.recNo(), 3); // Арбуз, банан, Вишня
    }

    // A new row dropped gives the cursor back to the row it stood on before, wherever the sort
    // and the filter show that row and wherever the new row was shown.
    void droppedNewRowGivesBackTheRowBefore_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("filtered");
        for (bool append : {false, true})
            for (bool filtered : {false, true})
                QTest::addRow("%s, %s", append ? "appended" : "inserted", filtered ? "filtered" : "all rows")
                    << append << filtered;
    }

    void droppedNewRowGivesBackTheRowBefore()
    {
        QFETCH(bool, append);
        QFETCH(bool, filtered);
        Items x;
        Dataset& ds = x.items;
        if (filtered) {
            ds.setFilter(QStringLiteral("Nm <> 'Арбуз'"));
            ds.setFiltered(true);
        }
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));
        const int index = ds.currentIndex();
        if (append)
            ds.append();
        else
            ds.insert();
        ds.cancel();
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("ёлка"));
        QCOMPARE(ds.currentIndex(), index);
        QVERIFY(!ds.eof() && !ds.bof());
    }

    // remove() on a row that is still being inserted has nothing to delete in the table, so it
    // acts as a cancel and skips beforeDelete.
    void deletingAnInsertedRowCancelsIt()
    {
        Items x;
        Dataset& ds = x.items;
        bool asked = false;
        ds.beforeDelete = [&](Dataset&) { asked = true; };
        ds.insert();
        // The unsaved row is included in the count: 4 stored rows and 1 new one.
        QCOMPARE(ds.recordCount(), 5);
        ds.remove();
        QVERIFY(!asked);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 4);
    }

    // When the database refuses a write, the error carries the engine's own wording and the rows
    // in memory stay as they were.
    void refusedWritesRaiseTheEngineText()
    {
        Items x;
        // A type still referred to cannot be deleted.
        QVERIFY(x.types.locate(QStringLiteral("TpNm"), QStringLiteral("Дрель")));
        // A try block is used instead of the throwing macro because the message has to be
        // examined. QFAIL is reached when remove() returns normally; it records the failure and
        // leaves the function.
        try {
            x.types.remove();
            QFAIL("deleted a referred type");
        } catch (const DatabaseError& e) {
            // The engines write the constraint name in different letter case, hence the comparison
            // without regard to case.
            QVERIFY2(e.message().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive),
                     qPrintable(e.message()));
        }
        // The type stays in the dataset too: the row leaves memory only if the database accepted
        // the delete.
        QCOMPARE(x.types.recordCount(), 3);
        // A reference to nothing is refused on insert.
        Dataset parts(QStringLiteral("qrPart"), &x.t.db);
        parts.setSql(QStringLiteral("SELECT * FROM Part"));
        parts.open();
        parts.append();
        // The bad reference is accepted into the field and refused at the post, since it is the
        // database that knows whether item 12345 exists.
        parts.fieldByName(QStringLiteral("Item"))->setValue(12345);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, parts.post());
    }

    // A running statement stops once the interruption asks for it (a signal to arenda-db), on
    // either engine; the connection goes on afterwards (a server's connects again).
    void aRunningStatementStopsWhenAsked()
    {
        TestDb t;
        QElapsedTimer clock;
        clock.start();
        t.db.setInterruption([&clock] { return clock.elapsed() > 200; });
        try {
            t.db.scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 20000000) SELECT count(*) FROM n"));
            QFAIL("the statement ran to its end");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.reason(), DatabaseError::Reason::Interrupted);
        }
        t.db.setInterruption(nullptr);
        QCOMPARE(t.db.scalar(QStringLiteral("SELECT count(*) FROM Tp")).toInt(), 3);
    }

    // Each row pairs a field with a value it cannot take. The error must contain the field name,
    // so the user can see which input is meant.
    void refusesBadValuesNamingTheField_data()
    {
        // Qt Test stores a plain string literal streamed into the table as a QString, which
        // matches this column. The value column holds QVariant, so its entries are wrapped
        // explicitly.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("mentions");
        // 256 characters is one more than Nm may hold. The letter ж takes two bytes in UTF-8, so a
        // limit counted in bytes would behave differently from one counted in characters.
        QTest::newRow("text too long") << "Nm" << QVariant(QString(256, QChar(0x0436))) << "Nm";
        QTest::newRow("money not a number") << "Prc" << QVariant(QStringLiteral("много")) << "Prc";
        QTest::newRow("integer not a number") << "Tp" << QVariant(QStringLiteral("1а")) << "Tp";
        QTest::newRow("not a date") << "Dt" << QVariant(QStringLiteral("32.01.2020")) << "Dt";
        QTest::newRow("key is read-only") << "ItemID" << QVariant(5) << "ItemID";
    }

    // A refused value leaves the field and the rest of the edit alone, and the row can still be
    // corrected and posted.
    void refusesBadValuesNamingTheField()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, mentions);
        Items x;
        Dataset& ds = x.items;
        ds.edit();
        // This valid edit is made first so that there is something to lose. For the row that tests
        // Nm itself, it also becomes the value that must survive the refusal.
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
        // Exactly 255 characters is the longest text accepted. The query after the post gets 255
        // from length(), which counts characters for text, so nothing was cut off on the way.
        QString exactly255(255, QChar(0x0436));
        ds.fieldByName(QStringLiteral("Nm"))->setValue(exactly255);
        ds.post();
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT max(length(Nm)) FROM Item")).toInt(), 255);
    }

    // Texts are measured in characters as the store counts them (an emoji is one, though two
    // UTF-16 units), money within the range the store holds: at the limit a value is stored
    // whole and read back as it was; past it the field refuses it naming itself and the limit.
    void valuesAtAndPastTheLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored"); // the field's text once saved and read again
        QTest::addColumn<QString>("error");  // the refusal; empty when stored
        const QString zh(QChar(0x0436));
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes in UTF-8
        const auto stored = [](const char* name, const char* field, const QVariant& value,
                               const QString& text) {
            QTest::newRow(name) << field << value << text << QString();
        };
        const auto refused = [](const char* name, const char* field, const QVariant& value,
                                const QString& error) {
            QTest::newRow(name) << field << value << QString() << error;
        };
        const QString tooLong = QStringLiteral("Текст в поле «Nm» длиннее 255 символов.");
        const QString tooLarge = QStringLiteral("Сумма в поле «Prc» слишком велика.");
        for (const int n : {254, 255})
            stored(qPrintable(QStringLiteral("%1 Cyrillic").arg(n)), "Nm", zh.repeated(n), zh.repeated(n));
        refused("256 Cyrillic", "Nm", zh.repeated(256), tooLong);
        stored("200 emoji", "Nm", emoji.repeated(200), emoji.repeated(200));
        stored("255 emoji", "Nm", emoji.repeated(255), emoji.repeated(255));
        refused("256 emoji", "Nm", emoji.repeated(256), tooLong);
        const QString emojiLast = zh.repeated(254) + emoji;
        stored("an emoji as the 255th", "Nm", emojiLast, emojiLast);
        refused("an emoji as the 256th", "Nm", QString(zh + emojiLast), tooLong);
        stored("the limit", "Prc", QStringLiteral("922 337 203 685 477,5807"),
               QStringLiteral("922337203685477,5807"));
        stored("the negative limit", "Prc", QStringLiteral("-922337203685477,5807"),
               QStringLiteral("-922337203685477,5807"));
        refused("one past the limit", "Prc", QStringLiteral("922337203685477,5808"), tooLarge);
        refused("one past the negative limit", "Prc", QStringLiteral("-922337203685477,5808"), tooLarge);
        refused("a negative rate a rouble past", "Prc", QStringLiteral("-922337203685478"), tooLarge);
        refused("a rate two roubles past", "Prc", QStringLiteral("922337203685479"), tooLarge);
        stored("whole roubles at the limit", "Prc", QVariant(qint64(-922337203685477)),
               QStringLiteral("-922337203685477,00"));
        refused("whole roubles past the limit", "Prc", QVariant(qint64(922337203685478)), tooLarge);
        refused("a double past the limit", "Prc", QVariant(1e19), tooLarge);
        refused("an amount outside the range", "Prc",
                QVariant::fromValue(Money::fromUnits(std::numeric_limits<qint64>::min())), tooLarge);
    }

    void valuesAtAndPastTheLimits()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("Арбуз")));
        const QVariant key = ds.fieldByName(QStringLiteral("ItemID"))->value();
        Field* f = ds.fieldByName(field);
        const QString before = f->asString();
        ds.edit();
        if (!error.isEmpty()) {
            try {
                f->setValue(value);
                QFAIL("a value past the limit was taken");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.message(), error);
            }
            QCOMPARE(f->asString(), before);
            ds.cancel();
            return;
        }
        f->setValue(value);
        ds.post();
        ds.close();
        ds.open();
        QVERIFY(ds.locate(QStringLiteral("ItemID"), key));
        QCOMPARE(ds.fieldByName(field)->asString(), stored);
    }

    // Here the caller supplies the insert, update and delete statements, in that order. A
    // parameter with a field's name takes the new value, and one with the prefix OLD_ takes the
    // value the row had before the edit.
    void updateStatementsWithOldValues()
    {
        Items x;
        Dataset ds(QStringLiteral("qrJoined"), &x.t.db);
        ds.setSql(
            QStringLiteral("SELECT Item.* FROM Item LEFT JOIN Tp ON Tp.TpID = Item.Tp ORDER BY Tp.TpNm"));
        // The key is named explicitly for this query over two tables; locating by ItemID and the
        // :OLD_ItemID parameters below both work with that field.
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
        // The update statement joins both values on purpose: :Nm is груша and :OLD_Nm is яблоко.
        // If the old value were taken after the edit, the result would be груша/груша.
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Nm FROM Item WHERE ItemID = 1")).toString(),
                 QStringLiteral("груша/яблоко"));
        ds.append();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("слива"));
        ds.post();
        // The insert statement does not mention ItemID, yet the row has its key after the post.
        QVERIFY(!ds.fieldByName(QStringLiteral("ItemID"))->isNull());
        // Item 4 is банан, to which no part refers, so the database does not object to the delete.
        QVERIFY(ds.locate(QStringLiteral("ItemID"), 4));
        ds.remove();
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Item WHERE ItemID = 4")).toInt(), 0);
    }

    // A lookup is resolved when it is read, not stored with the row: a renamed type shows under
    // the item without reopening or refreshing the items.
    void lookupsResolveAgainstCurrentContent()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("банан")));
        QVERIFY(ds.fieldByName(QStringLiteral("luTp"))->isNull()); // Tp 99 points nowhere
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("Перфоратор"));
        // Moving and editing the types dataset does not disturb the current item, which remains
        // яблоко with Tp 1.
        QVERIFY(x.types.locate(QStringLiteral("TpID"), 1));
        x.types.edit();
        x.types.fieldByName(QStringLiteral("TpNm"))->setValue(QStringLiteral("Молоток"));
        x.types.post();
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("Молоток"));
        // Writing a looked-up name writes the key.
        ds.edit();
        // Assignment runs the lookup backwards: Дрель is searched among the type names and its
        // TpID, 3, goes into Tp. A name that is not among the types, such as Пила, has no key to
        // write and raises an error.
        ds.fieldByName(QStringLiteral("luTp"))->setValue(QStringLiteral("Дрель"));
        QCOMPARE(ds.fieldByName(QStringLiteral("Tp"))->asInteger(), qint64(3));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 ds.fieldByName(QStringLiteral("luTp"))->setValue(QStringLiteral("Пила")));
    }

    // onCalcFields runs for rows that are being read, and inside it fieldByName() gives the values
    // of that row. Otherwise the four results would repeat the text of a single row.
    void calculatedFieldsReadTheRowBeingRead()
    {
        Items x;
        Dataset ds(QStringLiteral("qrCalc"), &x.t.db);
        ds.setSql(QStringLiteral("SELECT * FROM Item ORDER BY ItemID"));
        ds.addCalculatedField(QStringLiteral("Info"));
        ds.onCalcFields = [](Dataset& d) {
            // The same setValue() is refused outside the handler, as the last check shows: a
            // calculated field can be written only while its handler runs.
            d.fieldByName(QStringLiteral("Info"))
                ->setValue(QString(d.fieldByName(QStringLiteral("Nm"))->asString() + QStringLiteral("!")));
        };
        ds.open();
        QCOMPARE(column(ds, QStringLiteral("Info")),
                 QStringList({QStringLiteral("яблоко!"), QStringLiteral("Арбуз!"), QStringLiteral("ёлка!"),
                              QStringLiteral("банан!")}));
        ds.edit();
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("груша"));
        // The value follows the edit at once; no post is needed before Info shows the new name.
        QCOMPARE(ds.fieldByName(QStringLiteral("Info"))->asString(), QStringLiteral("груша!"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 ds.fieldByName(QStringLiteral("Info"))->setValue(QStringLiteral("x")));
    }

    // Covers the ways of finding a row and the conditions under which a remembered place stops
    // being usable.
    void locateAndBookmarks()
    {
        Items x;
        Dataset& ds = x.items;
        // Without options the comparison is exact, including letter case. CaseInsensitive lifts
        // that, and PartialKey accepts the beginning of a value, so ЯБЛ finds яблоко.
        QVERIFY(!ds.locate(QStringLiteral("Nm"), QStringLiteral("АРБУЗ")));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("АРБУЗ"), Dataset::CaseInsensitive));
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ЯБЛ"),
                          Dataset::CaseInsensitive | Dataset::PartialKey));
        // The text is converted to the field's kind before comparing: "12,5" equals the stored
        // 12.50 although the texts differ.
        QVERIFY(ds.locate(QStringLiteral("Prc"), QStringLiteral("12,5")));
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("яблоко"));
        // Text that cannot be turned into an integer is simply not found; it raises no error. A
        // search without a result also keeps the current row, as the recNo comparison below shows.
        QVERIFY(!ds.locate(QStringLiteral("ItemID"), QStringLiteral("не число")));
        const int before = ds.recNo();
        QVERIFY(!ds.locate(QStringLiteral("ItemID"), 777));
        QCOMPARE(ds.recNo(), before);

        // The bookmark marks яблоко, and it must lead back there from the first row. Once that row
        // is removed, the bookmark is no longer valid.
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
        // freeBookmark() also resets the variable passed to it, so a freed bookmark can be
        // recognised as null.
        ds.freeBookmark(c);
        QVERIFY(c.isNull());
    }

    // bof() and eof() tell that a move ran into an end; standing on the first or last row through
    // moves within range is a different matter for loops, which rely on eof() turning true after
    // the last row was visited.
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
        // moveBy() returns the number of rows actually passed. From record 3 of 4, a request for
        // 10 moves by 1 and sets eof().
        QCOMPARE(ds.moveBy(10), 1);
        QVERIFY(ds.eof());
        ds.next();
        QVERIFY(ds.eof());
        int seen = 0;
        // The usual loop over a dataset. Starting with first() clears the eof() left by the moves
        // above, and the count of 4 shows that the last row is visited before the loop ends.
        for (ds.first(); !ds.eof(); ds.next())
            ++seen;
        QCOMPARE(seen, 4);
    }

    // The filter text and the filter handler both apply while filtering is on, and a row must pass
    // the two of them.
    void filters()
    {
        Items x;
        Dataset& ds = x.items;
        // Арбуз costs exactly 1 and passes. банан costs less, ёлка has no price, and яблоко meets
        // the price but is excluded by the LIKE.
        ds.setFilter(QStringLiteral("Prc >= 1 AND NOT (Nm LIKE 'я%')"));
        ds.setFiltered(true);
        QCOMPARE(column(ds, QStringLiteral("Nm")), QStringList({QStringLiteral("Арбуз")}));
        // The handler excludes the one row that the expression lets through, so nothing is left.
        // Clearing the text afterwards leaves the handler in force, and the other three rows
        // appear.
        ds.setOnFilterRecord([](Dataset& d) {
            return d.fieldByName(QStringLiteral("Nm"))->asString() != QStringLiteral("Арбуз");
        });
        QVERIFY(ds.isEmpty());
        ds.setFilter(QString());
        QCOMPARE(column(ds, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("банан"), QStringLiteral("ёлка"), QStringLiteral("яблоко")}));
        // ёлка passes for its empty date and банан for its Tp of 99.
        ds.setFilter(QStringLiteral("Dt IS NULL OR Tp = 99"));
        QCOMPARE(column(ds, QStringLiteral("Nm")),
                 QStringList({QStringLiteral("банан"), QStringLiteral("ёлка")}));
        // Turning filtering off suspends the handler as well as the text: all 4 rows are back
        // while the text itself is kept.
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 4);
        // The expression is parsed when it is set, even though filtering is off at this moment, so
        // an error appears here and not when the filter is next switched on.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.setFilter(QStringLiteral("Nm = 'без кавычки")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.setFilter(QStringLiteral("(Nm = 'a'")));
        QCOMPARE(ds.filter(), QStringLiteral("Dt IS NULL OR Tp = 99")); // a bad expression changes nothing
    }

    // A detail dataset takes :ItemID from the current row of its master and reads its rows again
    // when the master moves. The test also covers what happens to a detail row in progress when
    // the master changes state.
    void masterDetail()
    {
        Items x;
        Dataset& master = x.items;
        DataSource masterSource(QStringLiteral("dsItem"), &master);
        Dataset parts(QStringLiteral("qrPart"), &x.t.db);
        parts.setSql(QStringLiteral("SELECT * FROM Part WHERE Item = :ItemID;"));
        // The first name is the master's field, which feeds the parameter, and the second is the
        // detail's field, which receives the master's key in new rows.
        parts.setMasterSource(&masterSource, QStringLiteral("ItemID"), QStringLiteral("Item"));
        QVERIFY(master.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")));
        parts.open();
        QCOMPARE(parts.recordCount(), 2);
        QVERIFY(master.locate(QStringLiteral("Nm"), QStringLiteral("Арбуз")));
        QCOMPARE(column(parts, QStringLiteral("Note")), QStringList({QStringLiteral("b1")}));
        parts.append();
        // append() fills in the link field: the master stands on Арбуз, item 2. This preset value
        // does not make the row modified, which is why a later new row without further input is
        // dropped and not saved.
        QCOMPARE(parts.fieldByName(QStringLiteral("Item"))->asInteger(), qint64(2));
        parts.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("b2"));
        // Cancelling the master brings the detail to browse state: a modified row is saved.
        master.edit();
        master.cancel();
        QCOMPARE(parts.state(), Dataset::State::Browse);
        // One part of item 2 was there before, and the row with the note b2 makes two.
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
        // Looks for parts whose item no longer exists; the part just posted under the removed row
        // would be counted here if it had stayed.
        QCOMPARE(x.t.db
                     .scalar(QStringLiteral(
                         "SELECT count(*) FROM Part WHERE Item NOT IN (SELECT ItemID FROM Item)"))
                     .toInt(),
                 0);
    }

    void detailRowWaitsForItsNewMaster_data()
    {
        QTest::addColumn<bool>("masterRefused");
        // The two rows differ in whether the database accepts the master row. This decides whether
        // the detail row may be written.
        QTest::newRow("master saved first") << false;
        QTest::newRow("master refused") << true;
    }

    void detailRowWaitsForItsNewMaster()
    {
        // A detail row typed under a master row that is still being inserted is never written
        // without its master: the master is saved first and its key goes into the detail row.
        QFETCH(bool, masterRefused);
        Items x;
        Dataset& master = x.items;
        DataSource masterSource(QStringLiteral("dsItem"), &master);
        Dataset parts(QStringLiteral("qrPart"), &x.t.db);
        parts.setSql(QStringLiteral("SELECT * FROM Part WHERE Item = :ItemID;"));
        parts.setMasterSource(&masterSource, QStringLiteral("ItemID"), QStringLiteral("Item"));
        parts.open();
        int afterPosts = 0;
        // Counts completed master posts, to tell a master saved once from one that was refused or
        // saved again.
        master.afterPost = [&](Dataset&) { ++afterPosts; };
        master.append();
        master.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("новый"));
        if (masterRefused)
            master.fieldByName(QStringLiteral("Tp"))->setValue(777); // no such type
        parts.append();
        // The master has no key yet, so there is nothing to put into the link field at this point.
        QVERIFY(parts.fieldByName(QStringLiteral("Item"))->isNull());
        parts.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("n1"));
        if (masterRefused) {
            // Posting the detail posts the master first. That post fails on Tp 777, and the error
            // comes out of the call on the detail; neither row is written, and both datasets stay
            // in Insert.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, parts.post());
            QCOMPARE(parts.state(), Dataset::State::Insert); // nothing lost: the user may mend the master
            QCOMPARE(master.state(), Dataset::State::Insert);
            QCOMPARE(afterPosts, 0);
            QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Part")).toInt(), 3);
            QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 4);
            return;
        }
        // This one call saves two rows in a fixed order: the master, which then has its key, and
        // after it the detail with that key in Item. Written the other way round, the part would
        // have no item to refer to.
        parts.post();
        QCOMPARE(master.state(), Dataset::State::Browse);
        QCOMPARE(afterPosts, 1);
        const qint64 key = master.fieldByName(QStringLiteral("ItemID"))->asInteger();
        // The fixture's items have keys 1 to 4, so a greater one belongs to the new row.
        QVERIFY(key > 4);
        QCOMPARE(parts.fieldByName(QStringLiteral("Item"))->asInteger(), key);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Item FROM Part WHERE Note = 'n1'")).toLongLong(), key);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Part WHERE Item IS NULL")).toInt(), 0);
        // The next row goes to the same master, and the rows shown stay.
        parts.append();
        parts.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("n2"));
        parts.post();
        QCOMPARE(column(parts, QStringLiteral("Note")),
                 QStringList({QStringLiteral("n1"), QStringLiteral("n2")}));
        // Cancelling a master row that was never saved drops its new detail rows unsaved.
        master.append();
        parts.append();
        parts.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("n3"));
        master.cancel();
        QCOMPARE(parts.state(), Dataset::State::Browse);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Part WHERE Note = 'n3'")).toInt(), 0);
    }

    void requiredValuesKeepTheRowInEdit_data()
    {
        QTest::addColumn<bool>("byTheDatabase");
        QTest::newRow("required field") << false;
        QTest::newRow("NOT NULL column") << true;
    }

    // The value can be demanded by the field or by a NOT NULL column. Both ways must give the same
    // opening text and keep what the user typed.
    void requiredValuesKeepTheRowInEdit()
    {
        // A row without a value that it must have is refused with the field's title; the row
        // stays in edit so that the user can fill it in or drop it.
        QFETCH(bool, byTheDatabase);
        TestDb t;
        // %1 becomes NOT NULL or nothing. In the second case the table accepts an empty Nm, so a
        // refusal can come only from the field's required flag.
        t.db.exec(
            (onServer()
                 ? QStringLiteral("CREATE TABLE Req (ReqID integer GENERATED BY DEFAULT AS IDENTITY "
                                  "PRIMARY KEY, Nm varchar(255)%1, Note varchar(255))")
                 : QStringLiteral("CREATE TABLE Req (ReqID INTEGER PRIMARY KEY AUTOINCREMENT, Nm TEXT%1, "
                                  "Note TEXT)"))
                .arg(byTheDatabase ? QStringLiteral(" NOT NULL") : QString()));
        Dataset ds(QStringLiteral("qrReq"), &t.db);
        ds.setSql(QStringLiteral("SELECT * FROM Req"));
        ds.open();
        ds.fieldByName(QStringLiteral("Nm"))->setDisplayLabel(QStringLiteral("Наименование"));
        // The flag is the opposite of the column's constraint, so just one of the two checks is at
        // work in each run.
        ds.fieldByName(QStringLiteral("Nm"))->setRequired(!byTheDatabase);
        DataSource source(QStringLiteral("dsReq"), &ds);
        // Records which field the dataset asks its controls to focus.
        struct FocusLink : DataLink
        {
            QString focused;
            void focusControl(Field* field) override { focused = field->fieldName(); }
        } link;
        link.setDataSource(&source);
        ds.append();
        ds.fieldByName(QStringLiteral("Note"))->setValue(QStringLiteral("без имени"));
        try {
            ds.post();
            QFAIL("saved a row without its name");
        } catch (const DatabaseError& e) {
            // Only the beginning is compared, and it uses the display label, not the column name
            // Nm.
            QVERIFY2(e.message().startsWith(QStringLiteral("Не заполнено поле «Наименование».")),
                     qPrintable(e.message()));
        }
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.fieldByName(QStringLiteral("Note"))->asString(), QStringLiteral("без имени"));
        // Focus is requested when the dataset itself finds the empty required field. When the
        // database refuses the row, the message names the field but no focus call is made.
        QCOMPARE(link.focused, byTheDatabase ? QString() : QStringLiteral("Nm"));
        ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Ключ"));
        ds.post();
        // One row in the table means that the refused post stored nothing and the second one
        // stored the row once.
        QCOMPARE(t.db.scalar(QStringLiteral("SELECT count(*) FROM Req")).toInt(), 1);
    }

    // The limit of 255 belongs to the stored column. Calculated and looked-up fields report a
    // maxLength() of 0, meaning no limit, and a text of 300 characters passes through the
    // calculated one whole.
    void onlyStoredTextsHaveALengthLimit()
    {
        Items x;
        Dataset& ds = x.items;
        const QString longText(300, QChar(0x0436));
        ds.close(); // fields are defined while closed
        ds.addCalculatedField(QStringLiteral("Long"));
        ds.onCalcFields = [&](Dataset& d) { d.fieldByName(QStringLiteral("Long"))->setValue(longText); };
        ds.open();
        QCOMPARE(ds.fieldByName(QStringLiteral("Long"))->asString(), longText);
        QCOMPARE(ds.fieldByName(QStringLiteral("Long"))->maxLength(), 0);
        QCOMPARE(ds.fieldByName(QStringLiteral("luTp"))->maxLength(), 0);
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->maxLength(), 255);
        ds.edit();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.fieldByName(QStringLiteral("Nm"))->setValue(longText));
    }

    // Builds eight rows: four changes by another connection, each tried with supplied and with
    // generated statements.
    void saveRefusedWhenAnotherProgramChangedTheRow_data()
    {
        QTest::addColumn<bool>("updateStatements");
        QTest::addColumn<QString>("otherProgram");
        for (bool statements : {false, true}) {
            const char* how = statements ? "update statements" : "generated statements";
            QTest::addRow("%s, another column changed", how)
                << statements << "UPDATE Item SET Prc = 999 WHERE ItemID = 1";
            QTest::addRow("%s, same column changed", how)
                << statements << "UPDATE Item SET Nm = 'слива' WHERE ItemID = 1";
            // The parts go first so that none of them still refers to the item when it is deleted.
            QTest::addRow("%s, row deleted", how)
                << statements << "DELETE FROM Part; DELETE FROM Item WHERE ItemID = 1";
            QTest::addRow("%s, another row changed", how)
                << statements << "UPDATE Item SET Prc = 999 WHERE ItemID = 2";
        }
    }

    void saveRefusedWhenAnotherProgramChangedTheRow()
    {
        // Two programs on one file: a save changes nothing when the row in the file no longer
        // holds what this program read.
        QFETCH(bool, updateStatements);
        QFETCH(QString, otherProgram);
        Items x;
        Dataset& ds = x.items;
        if (updateStatements) {
            ds.close();
            // The update statement looks for the row by its old key alone, so by itself it would
            // still match a row whose price or name was changed elsewhere. The refusal therefore
            // has to come from the dataset's own comparison with what it read.
            ds.setUpdateSql({QStringLiteral("INSERT INTO Item (Tp, Nm, Prc) VALUES (:Tp, :Nm, :Prc)"),
                             QStringLiteral("UPDATE Item SET Tp = :Tp, Nm = :Nm, Prc = :Prc, Dt = :Dt "
                                            "WHERE ItemID = :OLD_ItemID"),
                             QStringLiteral("DELETE FROM Item WHERE ItemID = :OLD_ItemID")});
            ds.open();
        }
        // A row saved by this program is saved again without a false alarm.
        QVERIFY(ds.locate(QStringLiteral("ItemID"), 1));
        ds.edit();
        // This post makes the dataset's remembered values out of date unless it renews them. The
        // second post below would otherwise compare with the old date and report a change that
        // nobody else made.
        ds.fieldByName(QStringLiteral("Dt"))->setValue(QStringLiteral("04.12.2019 11:45"));
        ds.post();

        // A second connection to the same database plays the other program. It also serves for the
        // checks, since it sees just what was committed.
        const auto otherConnection = x.t.connect();
        SqlConnection& other = *otherConnection;
        other.exec(otherProgram);
        // The rows of the table in one text.
        const QString allRows =
            onServer() ? QStringLiteral("SELECT string_agg(ItemID || Nm || coalesce(Prc::text, '') "
                                        "|| coalesce(Dt::text, ''), '|' ORDER BY ItemID) FROM Item")
                       : QStringLiteral("SELECT group_concat(ItemID || Nm || ifnull(Prc, '') "
                                        "|| ifnull(Dt, ''), '|') FROM Item");
        // Separates the rows that expect a refusal from the one that changes item 2, after which
        // the post must succeed.
        const bool sameRow = otherProgram.contains(QLatin1String("ItemID = 1"));
        // Taken after the other program's change, so the comparison below shows that the refused
        // save left that change as it was.
        const QString fileBefore = other.scalar(allRows).toString();
        ds.edit();
        ds.fieldByName(QStringLiteral("Tp"))->setValue(2);
        try {
            ds.post();
            QVERIFY2(!sameRow, "overwrote another program's change");
        } catch (const DatabaseError& e) {
            QVERIFY2(sameRow, qPrintable(e.message()));
            // The reason lets callers tell this conflict from other database errors without
            // reading the text.
            QCOMPARE(e.reason(), DatabaseError::Reason::Changed);
            QCOMPARE(e.message(),
                     QStringLiteral("Запись изменена или удалена другим пользователем. Данные перечитаны."));
            QCOMPARE(other.scalar(allRows).toString(), fileBefore);
            QVERIFY(!other.inTransaction());
            other.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Пила')")); // no lock is left behind
            return;
        }
        // Reached only when item 2 was the one changed: the save went through, and the other
        // connection sees it.
        QCOMPARE(other.scalar(QStringLiteral("SELECT Tp FROM Item WHERE ItemID = 1")).toInt(), 2);
    }

    // The check before a save compares every column of the row: another program's change of
    // any one of them, the last included, refuses the save, and nothing is overwritten.
    void saveRefusedWhenAnotherProgramChangedAnyColumn_data()
    {
        QTest::addColumn<bool>("updateStatements");
        QTest::addColumn<QString>("column");
        for (bool statements : {false, true})
            for (const char* column : {"ItemID", "Tp", "Nm", "Prc", "Dt", "Icon"})
                QTest::addRow("%s, %s", statements ? "update statements" : "generated statements", column)
                    << statements << QString::fromLatin1(column);
    }

    void saveRefusedWhenAnotherProgramChangedAnyColumn()
    {
        QFETCH(bool, updateStatements);
        QFETCH(QString, column);
        Items x;
        Dataset& ds = x.items;
        if (updateStatements) {
            // Every column written, so that a save that went through would overwrite the other
            // program's value with the one read.
            ds.close();
            ds.setUpdateSql(
                {QStringLiteral("INSERT INTO Item (Tp, Nm, Prc) VALUES (:Tp, :Nm, :Prc)"),
                 QStringLiteral("UPDATE Item SET Tp = :Tp, Nm = :Nm, Prc = :Prc, Dt = :Dt, Icon = :Icon "
                                "WHERE ItemID = :OLD_ItemID"),
                 QStringLiteral("DELETE FROM Item WHERE ItemID = :OLD_ItemID")});
            ds.open();
        }
        // A row for each column of the table.
        QStringList columns;
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.field(i)->isData())
                columns << ds.field(i)->fieldName();
        QCOMPARE(columns, QStringList({"ItemID", "Tp", "Nm", "Prc", "Dt", "Icon"}));

        // ёлка: no parts refer to it; its price, date and icon are empty.
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));
        const QVariant theirValue = column == QLatin1String("ItemID") ? QVariant(qint64(50))
                                    : column == QLatin1String("Tp")   ? QVariant(qint64(1))
                                    : column == QLatin1String("Nm")   ? QVariant(QStringLiteral("слива"))
                                    : column == QLatin1String("Prc")  ? QVariant(qint64(777))
                                    : column == QLatin1String("Dt")
                                        ? QVariant(QStringLiteral("2021-05-06 07:08:09"))
                                        : QVariant(QByteArray("\x01\x02", 2));
        const auto otherConnection = x.t.connect();
        SqlConnection& other = *otherConnection;
        const auto change =
            other.prepare(QStringLiteral("UPDATE Item SET %1 = :v WHERE ItemID = 3").arg(column));
        change->bind(QStringLiteral("v"), theirValue);
        change->exec();
        const int key = column == QLatin1String("ItemID") ? 50 : 3;
        auto stored = [&](const QString& name) {
            return other.scalar(QStringLiteral("SELECT %1 FROM Item WHERE ItemID = %2").arg(name).arg(key));
        };
        // This program changes another column: the name, or the type when the other changed
        // the name.
        const QString mine = column == QLatin1String("Nm") ? QStringLiteral("Tp") : QStringLiteral("Nm");
        const QVariant theirsBefore =
            stored(column == QLatin1String("ItemID") ? QStringLiteral("Nm") : column);
        const QVariant mineBefore = stored(mine);
        ds.edit();
        ds.fieldByName(mine)->setValue(mine == QLatin1String("Nm") ? QVariant(QStringLiteral("вишня"))
                                                                   : QVariant(2));
        try {
            ds.post();
            QFAIL(qPrintable(QStringLiteral("saved over another program's change of ") + column));
        } catch (const DatabaseError& e) {
            QCOMPARE(e.reason(), DatabaseError::Reason::Changed);
        }
        QCOMPARE(stored(column == QLatin1String("ItemID") ? QStringLiteral("Nm") : column), theirsBefore);
        QCOMPARE(stored(mine), mineBefore);
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM Item WHERE Nm = 'вишня'")).toInt(), 0);
        QVERIFY(!x.t.db.inTransaction());
    }

    // Texts sort without regard to case: two names that differ only in case are equal, and the
    // second key decides between them, both when the rows are read and when a saved row is
    // placed.
    void textsEqualButForCaseAreOrderedByTheNextKey_data()
    {
        QTest::addColumn<bool>("priceDescending");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QStringList>("expected");
        // банан costs less than Банан.
        const QStringList ascending{"Арбуз", "банан", "Банан", "ёлка", "яблоко"};
        const QStringList descending{"Арбуз", "Банан", "банан", "ёлка", "яблоко"};
        for (bool placed : {false, true}) {
            const char* how = placed ? "placed after a save" : "read";
            QTest::addRow("price ascending, %s", how) << false << placed << ascending;
            QTest::addRow("price descending, %s", how) << true << placed << descending;
        }
    }

    void textsEqualButForCaseAreOrderedByTheNextKey()
    {
        QFETCH(bool, priceDescending);
        QFETCH(bool, placed);
        QFETCH(QStringList, expected);
        Items x;
        // A second banana, named in capitals at once or renamed to it and saved.
        x.t.db.exec(QStringLiteral("INSERT INTO Item (Tp, Nm, Prc) VALUES (1, '%1', 100)")
                        .arg(placed ? QStringLiteral("Ананас") : QStringLiteral("Банан")));
        Dataset& ds = x.items;
        ds.setSortFields({{QStringLiteral("Nm"), false}, {QStringLiteral("Prc"), priceDescending}});
        ds.refresh();
        if (placed) {
            QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("Ананас")));
            ds.edit();
            ds.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Банан"));
            ds.post();
        }
        QCOMPARE(column(ds, QStringLiteral("Nm")), expected);
    }

    // Empty numbers and dates come first in ascending order and last in descending order, when
    // the rows are read and when a saved row is placed.
    void emptyValuesSortFirstAscendingLastDescending_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QStringList>("expected");
        for (bool placed : {false, true}) {
            const char* how = placed ? "placed after a save" : "read";
            QTest::addRow("price ascending, %s", how)
                << "Prc" << false << placed << QStringList{"ёлка", "банан", "Арбуз", "яблоко"};
            QTest::addRow("price descending, %s", how)
                << "Prc" << true << placed << QStringList{"яблоко", "Арбуз", "банан", "ёлка"};
            QTest::addRow("date ascending, %s", how)
                << "Dt" << false << placed << QStringList{"ёлка", "яблоко", "Арбуз", "банан"};
            QTest::addRow("date descending, %s", how)
                << "Dt" << true << placed << QStringList{"банан", "Арбуз", "яблоко", "ёлка"};
        }
    }

    void emptyValuesSortFirstAscendingLastDescending()
    {
        QFETCH(QString, field);
        QFETCH(bool, descending);
        QFETCH(bool, placed);
        QFETCH(QStringList, expected);
        Items x;
        Dataset& ds = x.items;
        if (placed) // ёлка has a price and a date until it is saved without them
            x.t.db.exec(
                QStringLiteral("UPDATE Item SET Prc = 20000, Dt = '2019-12-05 00:00:00' WHERE ItemID = 3"));
        ds.setSortFields({{field, descending}});
        ds.refresh();
        if (placed) {
            QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));
            ds.edit();
            ds.fieldByName(field)->clear();
            ds.post();
            QVERIFY(ds.fieldByName(field)->isNull());
        }
        QCOMPARE(column(ds, QStringLiteral("Nm")), expected);
    }

    // The read-only flag stops a change at its start, before the state or the rows are touched,
    // and can be lifted again on the open dataset.
    void readOnlyDatasetRefusesChanges()
    {
        Items x;
        Dataset& ds = x.items;
        ds.setReadOnly(true);
        QVERIFY(!ds.canModify());
        const QString message =
            QStringLiteral("База данных открыта только для чтения: изменения сохранить нельзя.");
        // The four methods have the same signature, so their member pointers can share one list
        // and one check.
        for (auto change : {&Dataset::edit, &Dataset::insert, &Dataset::append, &Dataset::remove}) {
            try {
                (ds.*change)();
                QFAIL("changed a read-only dataset");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.message(), message);
            }
            QCOMPARE(ds.state(), Dataset::State::Browse);
        }
        QCOMPARE(ds.recordCount(), 4);
        ds.setReadOnly(false);
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
    }

    // The event lists are compared whole, so a repeated or additional notification fails the test
    // as much as a lacking one.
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
        // A plain move is reported as a scroll with its distance, and not as a change of the data.
        QCOMPARE(link.events, QStringList({QStringLiteral("scrolled:1")}));
        link.events.clear();
        ds.disableControls();
        ds.next();
        ds.last();
        QVERIFY(link.events.isEmpty());
        // The two moves made while controls were disabled are not replayed one by one; a single
        // "changed" tells the link to look at everything anew.
        ds.enableControls();
        QCOMPARE(link.events, QStringList({QStringLiteral("changed")}));
        link.events.clear();
        ds.close();
        QCOMPARE(link.events, QStringList({QStringLiteral("active")}));
        QVERIFY(!link.isActive());
        // Detaching the dataset from the source is visible through the link, which has no dataset
        // of its own and asks its source.
        src.setDataset(nullptr);
        QVERIFY(link.dataset() == nullptr);
    }

    // A read that fails half-way changes nothing that was read before: the rows stay as they
    // were, or the dataset stays (or becomes) closed; the error is raised.
    void readErrorHalfWay_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("open") << "open";
        QTest::newRow("detail of another master row") << "detail";
    }

    // Lets a statement fail after it has returned some rows, in three situations: a refresh, a
    // first open and the re-reading of a detail when its master moves.
    void readErrorHalfWay()
    {
        QFETCH(QString, read);
        Items x;
        DataSource itemSource(QStringLiteral("dsItem"), &x.items);
        Dataset ds(QStringLiteral("qrBomb"), &x.t.db);
        // The constant is decoded as UTF-8 because it contains Cyrillic letters. It is harmless
        // while no row is named бомба, so the dataset can be opened now and made to fail later.
        ds.setSql(QStringLiteral("SELECT * FROM Item WHERE") + QString::fromUtf8(FailsAtBomb));
        ds.setSortFields({{QStringLiteral("Nm"), false}});
        if (read == QLatin1String("detail")) {
            // The smallest 64-bit integer is written as -9223372036854775807 - 1 since its
            // positive counterpart does not fit into the type. abs() of it overflows for the same
            // reason.
            ds.setSql(
                QStringLiteral("SELECT * FROM Part WHERE Item = :ItemID AND abs(CASE WHEN Note = 'бомба' "
                               "THEN -9223372036854775807 - 1 ELSE 1 END) > 0"));
            // Clears the sort by Nm set above, which belongs to the query on Item, before the
            // dataset is opened on Part.
            ds.setSortFields({});
            ds.setMasterSource(&itemSource, QStringLiteral("ItemID"), QStringLiteral("Item"));
        }
        // For the open case the dataset stays closed, so the failing read is its first.
        if (read != QLatin1String("open"))
            ds.open();
        DataSource source(QStringLiteral("dsBomb"), &ds);
        DatasetModel model;
        model.setDataSource(&source);
        // Checks the consistency of the model's signals and indexes through the whole test,
        // including the failed read and the recovery.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        const int rowsBefore = ds.recordCount();
        // Names are collected for the refresh case only: in the open case the dataset is closed,
        // and the detail query reads Part.
        const QStringList namesBefore =
            read == QLatin1String("refresh") ? column(ds, QStringLiteral("Nm")) : QStringList();
        if (read == QLatin1String("refresh"))
            QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));

        // The failing row comes after others: the statement has read some rows when it fails.
        x.t.db.exec(read == QLatin1String("detail")
                        ? QStringLiteral("INSERT INTO Part (Item, Note) VALUES (1, 'a3'), (1, 'бомба')")
                        : QStringLiteral("INSERT INTO Item (Tp, Nm) VALUES (1, 'бомба')"));
        // In the detail case the error arises in a dataset other than the one called: moving the
        // master from Арбуз to яблоко makes the parts read again, and their failure comes out of
        // the master's locate().
        try {
            if (read == QLatin1String("refresh"))
                ds.refresh();
            else if (read == QLatin1String("open"))
                ds.open();
            else
                x.items.locate(QStringLiteral("Nm"), QStringLiteral("яблоко")); // item 1, from item 2
            QFAIL("the read did not fail");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(onServer() ? QLatin1String("out of range")
                                                     : QLatin1String("integer overflow")),
                     qPrintable(e.message()));
        }
        if (read == QLatin1String("refresh")) {
            QCOMPARE(ds.state(), Dataset::State::Browse);
            QCOMPARE(ds.recordCount(), rowsBefore);
            QCOMPARE(column(ds, QStringLiteral("Nm")), namesBefore);
            // Besides the rows, the position is kept: ёлка was made current before the refresh and
            // still is.
            QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("ёлка"));
            QVERIFY(ds.locate(QStringLiteral("ItemID"), 4)); // the index knows the rows as they are
            QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("банан"));
            QCOMPARE(resets.size(), 0); // the views are told nothing
        } else {
            // Rows of another master row are never shown as this one's.
            QVERIFY(!ds.isActive());
            QCOMPARE(ds.recordCount(), 0);
            QCOMPARE(model.rowCount(), 0);
        }
        // Once the file reads again, so does the dataset.
        x.t.db.exec(
            QStringLiteral("DELETE FROM Part WHERE Note = 'бомба'; DELETE FROM Item WHERE Nm = 'бомба'"));
        if (ds.isActive())
            ds.refresh();
        else
            ds.open();
        // A detail count of 3 is made up of the two parts item 1 had and the added a3. It also
        // shows that the master had moved to item 1 although its locate() raised an error.
        QCOMPARE(ds.recordCount(), read == QLatin1String("detail") ? 3 : 4);
        QCOMPARE(model.rowCount(), ds.recordCount());
    }

    // Two programs on one file: a save while the other holds the write lock waits for it.
    void saveWaitsForAnotherProgramsWriteLock()
    {
        // The post below starts while another connection has an uncommitted write, and it must
        // succeed once that write is committed instead of failing at once.
        Items x;
        const auto otherConnection = x.t.connect();
        SqlConnection& other = *otherConnection;
        other.beginWriteTransaction();
        other.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Пила')"));
        // Holds the transaction open for 400 ms and commits from a second thread, because the main
        // thread will be waiting inside post() by then.
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            other.commit();
        });
        QVERIFY(x.items.locate(QStringLiteral("Nm"), QStringLiteral("банан")));
        x.items.edit();
        x.items.fieldByName(QStringLiteral("Tp"))->setValue(1);
        try {
            x.items.post();
        } catch (const DatabaseError& e) {
            // The thread has to be joined before QFAIL leaves the function: destroying a
            // std::thread that is still joinable ends the program.
            release.join();
            QFAIL(qPrintable(e.message()));
        }
        release.join();
        // Both changes are in the table, the item's new type and the type added by the other
        // connection, so neither save displaced the other.
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT Tp FROM Item WHERE Nm = 'банан'")).toInt(), 1);
        QCOMPARE(x.t.db.scalar(QStringLiteral("SELECT count(*) FROM Tp WHERE TpNm = 'Пила'")).toInt(), 1);
    }

    // The dataset model tells its views of each row that comes, goes, moves or changes, and
    // resets only when the rows are read, sorted or filtered anew.
    void modelFollowsRows_data()
    {
        // The numbers in the expected texts are model rows, counted from 0, whereas recNo counts
        // from 1.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected"); // the views' signals, in order
        QTest::newRow("insert") << "insert"
                                << "inserted 1";
        QTest::newRow("append and post") << "append"
                                         << "inserted 4, moved 4 to 2";
        QTest::newRow("edit that keeps the place") << "edit"
                                                   << ""; // only its cells change
        QTest::newRow("edit that moves the row") << "rename"
                                                 << "moved 0 to 2"; // Юла before яблоко
        QTest::newRow("new row dropped") << "cancel"
                                         << "inserted 1, removed 1";
        QTest::newRow("delete") << "delete"
                                << "removed 1";
        QTest::newRow("refresh") << "refresh"
                                 << "reset";
        QTest::newRow("filter") << "filter"
                                << "reset";
        QTest::newRow("sort") << "sort"
                              << "reset";
        QTest::newRow("close") << "close"
                               << "reset";
    }

    // Performs one action on a dataset shown by a model and compares the signals that views
    // receive with the expected list, in order.
    void modelFollowsRows()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        Items x;
        Dataset& ds = x.items;
        DataSource source(QStringLiteral("dsItem"), &ds);
        QStringList told;
        DatasetModel model;
        model.setFieldNames({QStringLiteral("Nm"), QStringLiteral("Prc"), QStringLiteral("luTp")});
        model.setDataSource(&source);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 4);
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first) { told << QStringLiteral("inserted %1").arg(first); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first) { told << QStringLiteral("removed %1").arg(first); });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [&](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                    // Qt gives the destination of a move as the row before which it lands, counted
                    // before the move. Moving down from 0 to 2 is thus reported as 3, and 1 is
                    // subtracted; moving up from 4 to 2 is reported as 2 and needs no correction.
                    told << QStringLiteral("moved %1 to %2").arg(from).arg(to > from ? to - 1 : to);
                });
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { told << QStringLiteral("reset"); });
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The same field object is used to the end of the test, also after the rows have been read
        // again.
        Field* nm = ds.fieldByName(QStringLiteral("Nm"));
        ds.setRecNo(2); // банан
        if (action == QLatin1String("insert")) {
            ds.insert();
        } else if (action == QLatin1String("append")) {
            // The new row appears at the end, as row 4. The post sorts Вишня after Арбуз and
            // банан, which gives the move to row 2.
            ds.append();
            nm->setValue(QStringLiteral("Вишня"));
            ds.post();
        } else if (action == QLatin1String("edit") || action == QLatin1String("rename")) {
            ds.first();
            ds.edit();
            if (action == QLatin1String("edit"))
                ds.fieldByName(QStringLiteral("Prc"))->setValue(QStringLiteral("3,00"));
            else
                nm->setValue(QStringLiteral("Юла"));
            // Drops the signals caused by setting the value, so what remains is due to the post.
            // The last of them must point to the row's final place, which for Юла is not where the
            // edit began.
            changed.clear();
            ds.post();
            QVERIFY(!changed.isEmpty());
            QCOMPARE(changed.last().at(0).toModelIndex().row(), ds.currentIndex());
        } else if (action == QLatin1String("cancel")) {
            ds.insert();
            ds.cancel();
        } else if (action == QLatin1String("delete")) {
            ds.remove();
        } else if (action == QLatin1String("refresh")) {
            ds.refresh();
        } else if (action == QLatin1String("filter")) {
            // One reset is expected for these two calls: setting the text while filtering is off
            // does not disturb the views, and switching it on does.
            ds.setFilter(QStringLiteral("Tp < 5"));
            ds.setFiltered(true);
        } else if (action == QLatin1String("sort")) {
            ds.setSortFields({{QStringLiteral("Nm"), true}});
        } else {
            ds.close();
        }
        QCOMPARE(told.join(QStringLiteral(", ")), expected);
        // What the views show is what the dataset holds.
        QCOMPARE(model.rowCount(), ds.recordCount());
        // After close() both counts are 0 and the loop does not run. In the other cases it
        // confirms that the signals left the model in step with the dataset.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.index(row, 0).data().toString(), ds.displayTextAt(row, *nm));
    }

    // Every operator, precedence, nulls and LIKE; a literal its field cannot hold and an unknown
    // operator or field are refused when the filter is set, and change nothing.
    void filterExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("shown"); // names, in the dataset's order
        QTest::addColumn<QString>("error");
        const QString a = QStringLiteral("Арбуз");
        const QString b = QStringLiteral("банан");
        const QString e = QStringLiteral("ёлка");
        const QString y = QStringLiteral("яблоко");
        // The expression also serves as the name of the test row, so a failure shows directly
        // which one is meant.
        auto row = [](const char* expression, const QStringList& shown) {
            QTest::newRow(expression) << QString::fromUtf8(expression) << shown << QString();
        };
        auto refused = [](const char* expression, const char* error) {
            QTest::newRow(expression)
                << QString::fromUtf8(expression) << QStringList() << QString::fromUtf8(error);
        };
        // Comparison with = ignores letter case, unlike locate() without options.
        row("Nm = 'арбуз'", {a});
        row("Nm <> 'Арбуз'", {b, e, y});
        row("Prc < 1", {b});
        row("Prc <= 1", {a, b});
        row("Prc > 1", {y});
        // A number may be written with a point, or as a quoted text with a comma as in the next
        // row; both mean the same price.
        row("Prc >= 12.5", {y});
        row("Prc = '12,50'", {y});
        row("Tp = 99", {b});
        // Dates are accepted in both year-first and day-first form, and the row after this one
        // omits the seconds.
        row("Dt > '2019-12-31'", {b});
        row("Dt = '03.12.2019 10:30'", {y});
        row("luTp = 'дрель'", {e});
        row("Nm LIKE 'я%'", {y});
        row("Nm LIKE '_рбуз'", {a});
        // Арбуз matches through its capital А, since LIKE ignores letter case too; яблоко has no
        // such letter.
        row("Nm LIKE '%а%'", {a, b, e});
        row("Nm LIKE 'ЁЛ_А'", {e});
        row("Nm LIKE '%'", {a, b, e, y});
        row("Prc IS NULL", {e});
        row("Dt IS NOT NULL", {a, b, y});
        row("Prc <> 1", {b, y});         // a null compares as nothing
        row("NOT (Prc = 1)", {b, e, y}); // ... so its negation holds
        // AND binds tighter than OR, so яблоко passes through Tp = 1 alone. Read from left to
        // right, the condition would require the name банан together with type 1 or 2, and no row
        // would remain.
        row("Tp = 1 OR Tp = 2 AND Nm = 'банан'", {y});
        row("(Tp = 1 OR Tp = 2) AND Nm = 'Арбуз'", {a});
        // NOT covers just the comparison after it. If it covered the whole condition, банан with
        // its Tp of 99 would be shown as well.
        row("NOT Tp = 1 AND Tp < 5", {a, e});
        // A field name may stand in square brackets, and a number may have a minus sign.
        row("[Nm] = 'ёлка' OR Tp = -1", {e});
        refused("Prc = 'много'", "значение «много» не подходит для поля «Prc»");
        // Money has four decimal places, and 0.00001 is a tenth of its smallest unit. It is
        // refused and not rounded.
        refused("Prc = 0.00001", "значение «0.00001» не подходит для поля «Prc»");
        refused("Dt = '32.13.2020'", "значение «32.13.2020» не подходит для поля «Dt»");
        refused("Nm == 'a'", "непонятный знак сравнения «==»");
        refused("Nm =< 'a'", "непонятный знак сравнения «=<»");
        refused("Tp = 1.2.3", "неверное число «1.2.3»");
        refused("Нет = 1", "нет поля «Нет»");
        refused("Nm LIKE", "ожидалось значение после «Nm»");
    }

    // Sets each expression over a filter that is already active, so a refusal can be seen to keep
    // both the earlier text and the rows it shows.
    void filterExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, shown);
        QFETCH(QString, error);
        Items x;
        Dataset& ds = x.items;
        // True for the four items, whose types are 1, 2, 3 and 99; the count of 4 after a refusal
        // therefore means that this filter is still in effect.
        ds.setFilter(QStringLiteral("Tp > 0"));
        ds.setFiltered(true);
        if (!error.isEmpty()) {
            try {
                ds.setFilter(expression);
                QFAIL("a bad filter was taken");
            } catch (const DatabaseError& e) {
                // This form of arg() puts in both texts in one pass, so a percent sign inside the
                // expression is not taken for a place marker.
                QCOMPARE(e.message(),
                         QStringLiteral("Ошибка в условии фильтра «%1»: %2.").arg(expression, error));
            }
            QCOMPARE(ds.filter(), QStringLiteral("Tp > 0"));
            QCOMPARE(ds.recordCount(), 4);
            return;
        }
        ds.setFilter(expression);
        QCOMPARE(column(ds, QStringLiteral("Nm")), shown);
    }

    // Datasets opened together are read side by side; what they show and tell is as if each
    // were opened in turn, and the first that fails stops the rest.
    void openAllReadsSideBySide_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("all read") << false;
        QTest::newRow("the third fails") << true;
    }

    // Opens four datasets that depend on one another: the items sort by a name looked up in the
    // types, and the parts need the key of the current item. Reading side by side must not upset
    // either dependency.
    void openAllReadsSideBySide()
    {
        QFETCH(bool, failing);
        TestDb t;
        Dataset types(QStringLiteral("tbTp"), &t.db);
        Dataset items(QStringLiteral("qrItem"), &t.db);
        Dataset broken(QStringLiteral("qrBroken"), &t.db);
        Dataset parts(QStringLiteral("qrPart"), &t.db);
        DataSource itemSource(QStringLiteral("dsItem"), &items);
        types.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpNm"));
        // The sort runs against the statement's ORDER BY, so the descending names checked below
        // can come only from the dataset's sort.
        types.setSortFields({{QStringLiteral("TpNm"), true}});
        items.setSql(QStringLiteral("SELECT * FROM Item"));
        items.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types, QStringLiteral("TpID"),
                             QStringLiteral("TpNm"));
        // This order needs the types' names, so the items can be sorted only once the types have
        // their rows.
        items.setSortFields({{QStringLiteral("luTp"), false}, {QStringLiteral("Nm"), false}});
        broken.setSql(failing ? QStringLiteral("SELECT * FROM Item WHERE") + QString::fromUtf8(FailsAtBomb)
                              : QStringLiteral("SELECT * FROM Part"));
        parts.setSql(QStringLiteral("SELECT * FROM Part WHERE Item = :ItemID"));
        parts.setMasterSource(&itemSource, QStringLiteral("ItemID"), QStringLiteral("Item"));
        // The added item has no type. Like банан it has an empty lookup and sorts among the first,
        // which is why the checks at the end look at the first row and the last three and hold for
        // both 4 and 5 items.
        if (failing)
            t.db.exec(QStringLiteral("INSERT INTO Item (Nm) VALUES ('бомба')"));
        QStringList opened;
        // Records the order in which the datasets report that they are open; it must be the order
        // of the list, whichever read finishes first.
        for (Dataset* ds : {&types, &items, &broken, &parts})
            ds->afterOpen = [&opened](Dataset& d) { opened << d.name(); };
        try {
            Dataset::openAll({&types, &items, &broken, &parts});
            QVERIFY(!failing);
        } catch (const DatabaseError& e) {
            QVERIFY2(failing, qPrintable(e.message()));
        }
        if (failing) {
            // The datasets before the failing one stay open with their rows. The parts come after
            // it and stay closed, although their own statement and their master are in order.
            QCOMPARE(opened, QStringList({QStringLiteral("tbTp"), QStringLiteral("qrItem")}));
            QVERIFY(!broken.isActive());
            QVERIFY(!parts.isActive());
        } else {
            QCOMPARE(opened, QStringList({QStringLiteral("tbTp"), QStringLiteral("qrItem"),
                                          QStringLiteral("qrBroken"), QStringLiteral("qrPart")}));
            QCOMPARE(broken.recordCount(), 3);
            // The items start on банан, item 4, to which no part belongs, so 0 rows are expected.
            // Two would be right if item 1 came first.
            QCOMPARE(parts.recordCount(),
                     items.fieldByName(QStringLiteral("ItemID"))->asInteger() == 1 ? 2 : 0);
        }
        QCOMPARE(
            column(types, QStringLiteral("TpNm")),
            QStringList({QStringLiteral("Перфоратор"), QStringLiteral("Дрель"), QStringLiteral("болгарка")}));
        // By the looked-up type (none first), then by name.
        const QStringList shown = column(items, QStringLiteral("Nm"));
        QCOMPARE(shown.first(), QStringLiteral("банан"));
        QCOMPARE(shown.mid(shown.size() - 3),
                 QStringList({QStringLiteral("Арбуз"), QStringLiteral("ёлка"), QStringLiteral("яблоко")}));
    }

    // Changes the table behind the dataset's back through direct statements, then checks that
    // refresh() brings in the new content and copes with a table that has become empty.
    void refreshShowsTheStoredData()
    {
        Items x;
        Dataset& ds = x.items;
        QVERIFY(ds.locate(QStringLiteral("Nm"), QStringLiteral("ёлка")));
        // The name used to find the row is changed here, so the row can be recognised after the
        // refresh by its key but not by its text.
        x.t.db.exec(QStringLiteral("UPDATE Item SET Nm = 'ель' WHERE ItemID = 3"));
        ds.refresh();
        QCOMPARE(ds.fieldByName(QStringLiteral("Nm"))->asString(),
                 QStringLiteral("ель")); // same row kept current
        x.t.db.exec(QStringLiteral("DELETE FROM Part; DELETE FROM Item"));
        ds.refresh();
        QVERIFY(ds.isEmpty());
        // With no rows, both ends are reached at once and recNo() is 0, a number no row has.
        // remove() then raises an error, as there is no row to act on.
        QVERIFY(ds.eof() && ds.bof());
        QCOMPARE(ds.recNo(), 0);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.remove());
    }
};

// The class is declared in a .cpp file, so the code that moc generates for it is included below,
// after the full declaration; without it the Q_OBJECT class would not link.
ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestDataset)
#include "tst_dataset.moc"
