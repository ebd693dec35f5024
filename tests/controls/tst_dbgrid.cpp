#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/GridIndicator.h"
#include "controls/TypingLimit.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/Field.h"
#include "dataset/Money.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace arenda;

Q_DECLARE_METATYPE(arenda::DBGrid::Options)

namespace {

using Indicator = GridIndicator::State;

// An encrypted database with tool types and tools that refer to them.
struct Db : testsupport::TestDatabase
{
    // The keys are handed out in insertion order, and the tests rely on it: type 1 is Перфоратор,
    // 2 Болгарка, 3 Дрель, and tools run from 1 to 4. Money is stored as a whole number of
    // ten-thousandths, so 150000000 reads as 15000,00. The third tool has no date on purpose, for
    // the test of empty dates.
    Db()
        : TestDatabase(QStringLiteral("grid.db"), QStringLiteral("пароль-grid"), QStringLiteral(R"(
CREATE TABLE Tp (TpID INTEGER PRIMARY KEY AUTOINCREMENT, TpNm VARCHAR(255));
CREATE TABLE Obj (ObjID INTEGER PRIMARY KEY AUTOINCREMENT, Tp INTEGER REFERENCES Tp(TpID),
  Nm VARCHAR(255), Prc MONEY, Qty INTEGER, Dt DATETIME);
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Болгарка'), ('Дрель');
INSERT INTO Obj (Tp, Nm, Prc, Qty, Dt) VALUES
  (1, 'Bosch GBH 2-26', 150000000, 1, '2024-03-01 10:00:00'),
  (2, 'Makita 9558', 9000000, 2, '2024-03-02 11:30:00'),
  (3, 'Интерскол ДУ-13', 5000000, 3, NULL),
  (1, 'Hilti TE 30', 25000000, 4, '2024-03-04 09:15:00');
)"))
    {}

    // Reads the table directly instead of through the dataset, so an edit shows up here only after
    // it has been posted. The result is an invalid QVariant both for NULL and for a row that does
    // not exist. The field name is pasted into the SQL, so pass column names only.
    QVariant stored(const QString& field, int id)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM Obj WHERE ObjID = %2").arg(field).arg(id));
    }
    // Counts saved rows. A row still being inserted is in the model's rowCount but not in this
    // number.
    qint64 count() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Obj")).toLongLong(); }
};

// Tools in key order with their type name looked up and a calculated description, shown in a
// grid with the columns Nm, Prc, Qty, Dt, luTp, clcInf.
struct Tools
{
    // The order must match the addColumn calls in GridFixture, because the values serve as model
    // column numbers. They stop being true once a test moves columns or clears them.
    enum Column
    {
        Nm,
        Prc,
        Qty,
        Dt,
        LuTp,
        ClcInf
    };

    // Declared first, so it is built before the datasets that take the address of its connection
    // and destroyed after them.
    Db d;
    Dataset types{QStringLiteral("tbTp"), &d.db};
    Dataset objs{QStringLiteral("qrObj"), &d.db};
    DataSource src{QStringLiteral("dsObj"), &objs};

    // A test can pass its own SQL to get another set of rows, for example none at all. The lookup
    // and calculated fields are added before opening, and the types are opened before the tools
    // that look their names up.
    explicit Tools(const QString& sql = QStringLiteral("SELECT * FROM Obj;"))
    {
        // The order by name decides the order of the items in the lookup drop-down: Болгарка,
        // Дрель, Перфоратор, whatever their keys.
        types.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpNm;"));
        objs.setSql(sql);
        objs.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types, QStringLiteral("TpID"),
                            QStringLiteral("TpNm"));
        objs.addCalculatedField(QStringLiteral("clcInf"));
        // Joins the looked-up type name and the tool's name, so the first tool reads "Перфоратор
        // Bosch GBH 2-26". It depends on luTp, which therefore has to have its value when this
        // runs.
        objs.onCalcFields = [](Dataset& ds) {
            ds.fieldByName(QStringLiteral("clcInf"))
                ->setValue(QString(ds.fieldByName(QStringLiteral("luTp"))->asString() + QStringLiteral(" ") +
                                   ds.fieldByName(QStringLiteral("Nm"))->asString()));
        };
        // The SQL has no ORDER BY, so this is what makes row n hold the tool with key n + 1, which
        // the tests take for granted.
        objs.setSortFields({{QStringLiteral("ObjID"), false}});
        types.open();
        objs.open();
        objs.fieldByName(QStringLiteral("Nm"))->setDisplayLabel(QStringLiteral("Наименование"));
        objs.fieldByName(QStringLiteral("Prc"))->setDisplayLabel(QStringLiteral("Цена"));
    }

    // The name is read as Latin-1, which is enough for the field names used here.
    Field* field(const char* name) { return objs.fieldByName(QString::fromLatin1(name)); }
};

// As a member of the derived type the grid is destroyed before the data source and datasets in the
// base, so it does not outlive what it shows.
struct GridFixture : Tools
{
    DBGrid grid;

    explicit GridFixture(const QString& sql = QStringLiteral("SELECT * FROM Obj;")) : Tools(sql)
    {
        grid.setDataSource(&src);
        grid.addColumn(QStringLiteral("Nm"), QStringLiteral("Наименование"), 150);
        grid.addColumn(QStringLiteral("Prc"), QStringLiteral("Цена"), 80);
        grid.addColumn(QStringLiteral("Qty"), QStringLiteral("Кол."), 50);
        grid.addColumn(QStringLiteral("Dt"), QStringLiteral("Дата"), 120);
        grid.addColumn(QStringLiteral("luTp"), QStringLiteral("Тип"), 100);
        grid.addColumn(QStringLiteral("clcInf"), QStringLiteral("Описание"), 200);
        // The columns add up to 700 pixels, and the window is wider, so every cell has a visible
        // rectangle to click, even with the extra 40-pixel column one test adds.
        grid.resize(900, 300);
        grid.show();
        grid.activateWindow();
    }

    // Call it before sending input. Focus checks and focus-driven behaviour need an active window,
    // and activation comes asynchronously from the window system.
    bool ready() { return QTest::qWaitForWindowActive(&grid); }
    // Makes a new index on each call, because an index kept across a model reset would no longer
    // be valid.
    QModelIndex cell(int row, int column) { return grid.model()->index(row, column); }
    // Sends the key to the grid itself even while an editor is open. Use editorKey for keys meant
    // for the editor.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&grid, key, modifiers);
    }
    // Keys go where the user's keys would go: into the open editor, or to the grid.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            // Chosen again for each character, because the first one may open the editor. Typing
            // "Новый" on a closed cell sends "Н" to the grid and the remaining letters to the
            // editor it opened.
            QWidget* target = grid.cellEditor() ? grid.cellEditor() : &grid;
            // For Latin letters and digits the upper-case code is the Qt key code: "a" gives 0x41,
            // which is Key_A. For Cyrillic the character itself travels in the event's text, which
            // is what a line edit inserts.
            const auto code = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, target, code, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, code, QString(c), Qt::NoModifier);
        }
    }
    // Needs an open editor, since the key goes straight to whatever cellEditor returns.
    void editorKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(grid.cellEditor(), key, modifiers);
    }
    // Moves the dataset's cursor and lets the grid follow, then picks the column, then presses F2.
    // Row 1 becomes record 2. F2 goes to the grid, so an editor already open on the same cell is
    // not what this is for.
    void openEditor(int row, int column)
    {
        objs.setRecNo(row + 1);
        grid.setSelectedColumn(column);
        key(Qt::Key_F2);
    }
    // Item views receive mouse events on their viewport, and visualRect gives coordinates in that
    // same viewport.
    void click(int row, int column)
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell(row, column)).center());
    }
    // What the window system sends for a double-click: a click, then the double-click.
    void doubleClick(int row, int column)
    {
        // Taken once, before the first click, so both events land on the same spot even if the
        // click moves the current row.
        const QPoint at = grid.visualRect(cell(row, column)).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    }
    // Null when no editor is open and also when the open one is a drop-down or a date edit, so
    // tests check it before use.
    QLineEdit* lineEditor() { return qobject_cast<QLineEdit*>(grid.cellEditor()); }
};

// The machine's locale for the length of a test; the tests' own Russian default afterwards.
struct MachineLocale
{
    // The default locale belongs to the process, so the destructor has to put it back even when a
    // failed check leaves the test early. Copying is forbidden because the copy's destructor would
    // restore the default too soon.
    explicit MachineLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~MachineLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    MachineLocale(const MachineLocale&) = delete;
    MachineLocale& operator=(const MachineLocale&) = delete;
};

// Keeps the order and the number of messages, so comparing with a list of one Error proves that
// exactly one message appeared, not merely that an error was among them.
QList<MessageType> shownTypes()
{
    QList<MessageType> types;
    for (const ShownMessage& m : shownMessages())
        types << m.type;
    return types;
}

} // namespace

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. Tests that need another locale go through MachineLocale, which
    // returns to this same one.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs before each test and before each data row, so message counts start from zero every
    // time.
    void init() { clearShownMessages(); }

    void modelFollowsTheDatasetUnderTheTester()
    {
        Tools t;
        // Closed first, so that the model is attached to a closed dataset and has to learn of the
        // opening as a change.
        t.objs.close();
        DBGridModel model;
        // Listens to the model's signals and checks its rows, columns and indexes after each
        // change. In this mode a broken rule fails the test. It is created before the data source
        // is set, so attaching is checked too.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy moved(&model, &DBGridModel::currentRowMoved);
        model.setDataSource(&t.src);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);

        // Opened without columns of its own: one column per field, titled by the display label.
        t.objs.open();
        // Set when the model is already attached and the dataset open, so the header has to pick
        // up a label given late.
        t.field("Prc")->setDisplayLabel(QStringLiteral("Цена"));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), t.objs.fieldCount());
        const int prc = t.field("Prc")->index();
        QCOMPARE(model.headerData(prc, Qt::Horizontal).toString(), QStringLiteral("Цена"));
        QCOMPARE(model.headerData(prc, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        const QModelIndex price = model.index(0, prc);
        // The edit text has no group separators, as it is what an editor starts from, while the
        // display text of the same cell groups the thousands.
        QCOMPARE(price.data(Qt::EditRole).toString(), QStringLiteral("15000,00"));
        QVERIFY(price.data().toString().endsWith(QStringLiteral(",00")));
        QVERIFY(price.data().toString() != price.data(Qt::EditRole).toString()); // grouped for showing
        QVERIFY(price.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QCOMPARE(model.index(0, t.field("luTp")->index()).data().toString(), QStringLiteral("Перфоратор"));

        // Scrolling tells the view where the cursor went.
        moved.clear();
        // From row 0 to row 3 and back to row 2: two moves, so two signals. The insert below then
        // happens at row 2.
        t.objs.last();
        t.objs.prior();
        QCOMPARE(moved.size(), 2);

        // A row being inserted is part of the rows until it is posted or dropped.
        t.objs.insert();
        QCOMPARE(model.rowCount(), 5);
        // The new row takes the cursor's place, and the row that was there moves down to index 3.
        QCOMPARE(t.objs.currentIndex(), 2);
        t.field("Nm")->setValue(QStringLiteral("Новый"));
        QCOMPARE(model.index(2, t.field("Nm")->index()).data().toString(), QStringLiteral("Новый"));
        t.objs.post();
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(t.d.count(), 5);
        t.objs.remove();
        QCOMPARE(model.rowCount(), 4);
        // Written past the dataset, so the model cannot know of the row until the refresh: four
        // rows before it, five after.
        t.d.db.exec(QStringLiteral("INSERT INTO Obj (Nm) VALUES ('Извне')"));
        t.objs.refresh();
        QCOMPARE(model.rowCount(), 5);

        // Columns of its own replace the field columns, and can change places.
        model.addColumn({QStringLiteral("Nm"), QString(), 0, false});
        model.addColumn({QStringLiteral("Prc"), QString(), 0, false});
        model.addColumn({QString(), QStringLiteral(" "), 50, false}); // unbound
        QCOMPARE(model.columnCount(), 3);
        // With an empty title the header shows the field's name.
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nm"));
        // A column without a field has no data to show and nothing to write to, so it must not be
        // editable either.
        QVERIFY(!model.index(0, 2).data().isValid());
        QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
        // Nm goes from place 0 to place 1 and Prc moves to 0. The cells must follow the
        // definition, which is why the tool's name is now read from column 1.
        model.moveColumn(0, 1);
        QCOMPARE(model.column(1).fieldName, QStringLiteral("Nm"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Bosch GBH 2-26"));

        t.objs.close();
        QCOMPARE(model.rowCount(), 0);
        // Columns of its own survive closing, unlike the columns made from fields, which were 0
        // while the dataset was closed. With no rows there is no valid index.
        QCOMPARE(model.columnCount(), 3);
        QVERIFY(!model.index(0, 0).isValid());
    }

    void currentRowFollowsBothWays()
    {
        GridFixture f;
        QVERIFY(f.ready());
        // Dataset to grid: record 3 is row 2, and the mark must leave the row the cursor was on.
        f.objs.setRecNo(3);
        QCOMPARE(f.grid.currentIndex().row(), 2);
        QCOMPARE(f.grid.indicatorState(2), Indicator::Browse);
        QCOMPARE(f.grid.indicatorState(1), Indicator::None);

        f.key(Qt::Key_Down);
        QCOMPARE(f.objs.recNo(), 4);
        f.key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.objs.recNo(), 1);
        // Grid to dataset: a click sets both the record and the selected column.
        f.click(1, GridFixture::Qty);
        QCOMPARE(f.objs.recNo(), 2);
        QCOMPARE(f.grid.selectedColumn(), int(GridFixture::Qty));
        QCOMPARE(f.grid.selectedField(), f.field("Qty"));
        f.grid.setCurrentIndex(f.cell(3, 0));
        QCOMPARE(f.objs.recNo(), 4);
        // The current column was 0 from the line before, and a move made by the dataset changes
        // the row but keeps the column.
        f.objs.first();
        QCOMPARE(f.grid.currentIndex(), f.cell(0, 0));
        QCOMPARE(f.grid.indicatorState(0), Indicator::Browse);
        QCOMPARE(f.grid.indicatorState(3), Indicator::None);
    }

    void insertAppendAndEscape()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.objs.setRecNo(2);
        // The new row opens at the cursor, index 1, and pushes the second tool to index 2, which
        // must carry no mark.
        f.key(Qt::Key_Insert);
        QCOMPARE(f.objs.state(), Dataset::State::Insert);
        QCOMPARE(f.grid.model()->rowCount(), 5);
        QCOMPARE(f.grid.currentIndex().row(), 1);
        QCOMPARE(f.grid.indicatorState(1), Indicator::Insert);
        QCOMPARE(f.grid.indicatorState(2), Indicator::None);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QCOMPARE(f.grid.model()->rowCount(), 4);

        // Down on the last row appends; Down on an untouched new row adds no second one.
        f.objs.last();
        f.key(Qt::Key_Down);
        QCOMPARE(f.objs.state(), Dataset::State::Insert);
        QCOMPARE(f.grid.model()->rowCount(), 5);
        QCOMPARE(f.grid.currentIndex().row(), 4);
        // Still five rows: the new row has nothing in it to save, so it is neither posted nor
        // followed by another.
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid.model()->rowCount(), 5);
        // Typing into the new row and moving down saves it and appends the next one.
        f.grid.setSelectedColumn(GridFixture::Nm);
        f.type(QStringLiteral("Новый"));
        QCOMPARE(f.lineEditor()->text(), QStringLiteral("Новый"));
        // One key does three things: it writes the editor's text to the field, posts the row and
        // appends the next. So the table holds 5 rows while the model has 6, the last being the
        // new one.
        f.editorKey(Qt::Key_Down);
        QCOMPARE(f.d.count(), 5);
        QCOMPARE(f.grid.model()->rowCount(), 6);
        QCOMPARE(f.objs.state(), Dataset::State::Insert);
        // Drops the untouched sixth row, and the cursor returns to the row just saved, index 4.
        f.key(Qt::Key_Escape);
        QCOMPARE(f.grid.model()->rowCount(), 5);
        QCOMPARE(f.grid.currentIndex().row(), 4);

        // In an edited row, the first Escape drops the cell's text, the second the row's edit.
        f.openEditor(0, GridFixture::Nm);
        f.type(QStringLiteral("Другое"));
        QCOMPARE(f.grid.indicatorState(0), Indicator::Edit);
        f.editorKey(Qt::Key_Escape);
        QVERIFY(!f.grid.isEditorOpen());
        // Typing had already put the row into edit state, and dropping the cell's text does not
        // end that state.
        QCOMPARE(f.objs.state(), Dataset::State::Edit);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QCOMPARE(f.grid.indicatorState(0), Indicator::Browse);
        QCOMPARE(f.field("Nm")->asString(), QStringLiteral("Bosch GBH 2-26"));
        QVERIFY(shownMessages().isEmpty());
    }

    void indicatorMarksOnlyTheCurrentRow()
    {
        GridFixture f;
        QVERIFY(f.ready());
        QHeaderView* indicator = f.grid.verticalHeader();
        QVERIFY(indicator->isVisible());
        QVERIFY(indicator->width() <= GridIndicator::Width + 2);
        // Cuts one row's strip out of a picture of the vertical header, so the marks are compared
        // as the user sees them, without knowing how they are drawn.
        const auto mark = [&](int row) {
            const QImage image = indicator->viewport()->grab().toImage();
            return image.copy(0, indicator->sectionViewportPosition(row), image.width(),
                              indicator->sectionSize(row));
        };
        f.objs.setRecNo(2);
        const QImage browse = mark(1);
        QVERIFY(browse != mark(0));
        QCOMPARE(mark(0), mark(2)); // other rows show nothing
        f.openEditor(1, GridFixture::Nm);
        f.type(QStringLiteral("x"));
        const QImage edit = mark(1);
        // Two Escapes, one for the cell's text and one for the row, so that Insert starts from
        // browse state. The new row appears at index 1, where the other two marks were taken.
        f.editorKey(Qt::Key_Escape);
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_Insert);
        const QImage insert = mark(1);
        QCOMPARE(mark(2), mark(0));
        QVERIFY(edit != browse);
        QVERIFY(insert != browse);
        QVERIFY(insert != edit);
        // The enumerator is wrapped in Options so that ~ works on the flag set. This clears one
        // option and leaves the others as they were.
        f.grid.setOptions(f.grid.options() & ~DBGrid::Options(DBGrid::Indicator));
        QVERIFY(!indicator->isVisible());
    }

    void cancelOnExitDropsAnUntouchedNewRow_data()
    {
        QTest::addColumn<bool>("cancelOnExit");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("rows");
        // Four rows mean the new row was dropped, five that it stayed. Only the option together
        // with an untouched row drops it.
        QTest::newRow("untouched") << true << false << 4;
        QTest::newRow("typed into") << true << true << 5;
        QTest::newRow("without the option") << false << false << 5;
    }
    void cancelOnExitDropsAnUntouchedNewRow()
    {
        QFETCH(bool, cancelOnExit);
        QFETCH(bool, typed);
        QFETCH(int, rows);
        // Uses Tools without the ready-made grid, because the grid has to share a window with
        // another widget that can take the focus. The window is declared later and owns the grid
        // through its layout, so the grid goes before the datasets.
        Tools t;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* grid = new DBGrid;
        auto* other = new QLineEdit;
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setDataSource(&t.src);
        if (!cancelOnExit)
            grid->setOptions(grid->options() & ~DBGrid::Options(DBGrid::CancelOnExit));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        // This grid has no columns of its own, so its column numbers are field indexes and the
        // Column values do not apply.
        grid->setSelectedColumn(t.field("Nm")->index());
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(grid->model()->rowCount(), 5);
        if (typed) {
            QTest::keyClick(grid, Qt::Key_A);
            QVERIFY(grid->isEditorOpen());
            QVERIFY(!grid->hasFocus()); // the editor has it, and the row stays
        }
        // Losing the focus is what triggers the rule. In the typed case it is the cell editor that
        // loses it, and the row must stay.
        other->setFocus();
        QVERIFY(other->hasFocus());
        QCOMPARE(grid->model()->rowCount(), rows);
        QCOMPARE(t.objs.recordCount(), rows);
    }

    void movingToAnotherRowPosts_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("recNo");
        // The record expected afterwards: Down goes from 1 to 2, the click lands on row 2 and so
        // on record 3, and a save from outside does not move the cursor.
        QTest::newRow("key Down") << "key" << 2;
        QTest::newRow("click") << "click" << 3;
        QTest::newRow("post from outside") << "post" << 1; // a page rule saving the dataset
    }
    void movingToAnotherRowPosts()
    {
        QFETCH(QString, how);
        QFETCH(int, recNo);
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(0, GridFixture::Nm);
        QVERIFY(f.lineEditor());
        // F2 leaves the old name selected, so typing replaces it whole, as the stored value
        // checked below shows.
        f.type(QStringLiteral("Перфоратор Bosch"));
        QCOMPARE(f.objs.state(), Dataset::State::Edit);
        // Typing has started the edit, but the table still holds the old name until the row is
        // posted.
        QCOMPARE(f.d.stored(QStringLiteral("Nm"), 1).toString(), QStringLiteral("Bosch GBH 2-26"));
        // Three ways to the same save. In the last one the dataset is saved while the editor is
        // still open, so the typed text has to reach the field first or it would be lost.
        if (how == QLatin1String("click"))
            f.click(2, GridFixture::Qty);
        else if (how == QLatin1String("key"))
            f.editorKey(Qt::Key_Down);
        else
            f.objs.checkBrowseMode();
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QCOMPARE(f.objs.recNo(), recNo);
        QCOMPARE(f.grid.currentIndex().row(), recNo - 1);
        QCOMPARE(f.d.stored(QStringLiteral("Nm"), 1).toString(), QStringLiteral("Перфоратор Bosch"));
        // The word is doubled rightly: the description is the type "Перфоратор" followed by the
        // new name "Перфоратор Bosch". It shows the calculated field was worked out again.
        QCOMPARE(f.cell(0, GridFixture::ClcInf).data().toString(),
                 QStringLiteral("Перфоратор Перфоратор Bosch"));
        QVERIFY(!f.grid.isEditorOpen());
        QVERIFY(f.grid.hasFocus());
        QVERIFY(shownMessages().isEmpty());
    }

    void nonNumberInMoneyShowsOneErrorAndKeepsTheRow()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(1, GridFixture::Nm);
        f.type(QStringLiteral("Makita новая"));
        f.editorKey(Qt::Key_Tab); // writes the name, opens the price
        QCOMPARE(f.grid.selectedColumn(), int(GridFixture::Prc));
        QVERIFY(f.lineEditor());
        const QString price = f.lineEditor()->text();
        f.type(QStringLiteral("abc"));
        f.editorKey(Qt::Key_Return);

        QCOMPARE(shownTypes(), QList<MessageType>{MessageType::Error});
        QVERIFY(shownMessages().first().text.contains(QStringLiteral("«Цена»")));
        // The editor stays, showing the field's value again.
        QVERIFY(f.lineEditor());
        QCOMPARE(f.lineEditor()->text(), price);
        QCOMPARE(f.objs.state(), Dataset::State::Edit);
        QCOMPARE(f.field("Nm")->asString(), QStringLiteral("Makita новая"));

        // Leaving the cell or the row is refused the same way, and the row stays.
        clearShownMessages();
        f.type(QStringLiteral("abc"));
        f.editorKey(Qt::Key_Tab);
        QCOMPARE(shownTypes(), QList<MessageType>{MessageType::Error});
        QCOMPARE(f.grid.selectedColumn(), int(GridFixture::Prc));
        QVERIFY(f.lineEditor());
        QCOMPARE(f.lineEditor()->text(), price);
        clearShownMessages();
        f.type(QStringLiteral("abc"));
        f.editorKey(Qt::Key_Down);
        QCOMPARE(shownTypes(), QList<MessageType>{MessageType::Error});
        QCOMPARE(f.objs.recNo(), 2);
        QCOMPARE(f.grid.currentIndex().row(), 1);
        QCOMPARE(f.lineEditor()->text(), price);

        // A number is taken and the row saved with both edits.
        clearShownMessages();
        f.editorKey(Qt::Key_A, Qt::ControlModifier);
        f.type(QStringLiteral("1234,5"));
        f.editorKey(Qt::Key_Down);
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(f.objs.recNo(), 3);
        QCOMPARE(f.d.stored(QStringLiteral("Prc"), 2).toLongLong(), 12345000);
        QCOMPARE(f.d.stored(QStringLiteral("Nm"), 2).toString(), QStringLiteral("Makita новая"));
    }

    // A text refused in a cell (by its field, or by the save of the row) gives way to the field's
    // value after the message: the editor shows that value selected, so the next entry replaces
    // it instead of being added to the refused text.
    void refusedCellTextGivesWayToTheFieldsValue_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish"); // Enter, Down (leaving the row), or a save from outside
        QTest::addColumn<QString>("shown");  // the editor's text after the refusal
        QTest::addColumn<QString>("next");
        QTest::addColumn<qint64>("stored");
        const int price = GridFixture::Prc;
        const int quantity = GridFixture::Qty;
        QTest::newRow("not a number, Enter") << price << "сто"
                                             << "enter"
                                             << "900,00"
                                             << "100" << qint64(1000000);
        QTest::newRow("not a number, Down") << price << "сто"
                                            << "down"
                                            << "900,00"
                                            << "100" << qint64(1000000);
        QTest::newRow("not a number, saved") << price << "сто"
                                             << "save"
                                             << "900,00"
                                             << "100" << qint64(1000000);
        QTest::newRow("not an integer, Enter") << quantity << "пять"
                                               << "enter"
                                               << "2"
                                               << "5" << qint64(5);
        QTest::newRow("negative, Down") << price << "-5"
                                        << "down"
                                        << "-5,00"
                                        << "100" << qint64(1000000);
        QTest::newRow("negative, saved") << price << "-5"
                                         << "save"
                                         << "-5,00"
                                         << "100" << qint64(1000000);
    }

    void refusedCellTextGivesWayToTheFieldsValue()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, shown);
        QFETCH(QString, next);
        QFETCH(qint64, stored);
        GridFixture f;
        QVERIFY(f.ready());
        f.objs.beforePost = [](Dataset& ds) {
            if (ds.fieldByName(QStringLiteral("Prc"))->asMoney() < Money())
                throw DatabaseError(QStringLiteral("Сумма в поле «Цена» не может быть меньше нуля."));
        };
        f.openEditor(1, column);
        f.editorKey(Qt::Key_A, Qt::ControlModifier);
        f.type(typed);
        if (finish == QLatin1String("save")) {
            // A save from outside the grid, the editor open (a key of the window).
            QVERIFY_THROWS_EXCEPTION(DatabaseError, f.objs.post());
        } else {
            f.editorKey(finish == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Down);
            QCOMPARE(shownTypes(), QList<MessageType>{MessageType::Error});
        }
        QCOMPARE(f.objs.recNo(), 2);
        QVERIFY(f.lineEditor());
        QCOMPARE(f.lineEditor()->text(), shown);
        QCOMPARE(f.lineEditor()->selectedText(), shown);
        f.type(next);
        QCOMPARE(f.lineEditor()->text(), next);
        f.editorKey(Qt::Key_Return);
        f.objs.post();
        QCOMPARE(f.d.stored(column == GridFixture::Prc ? QStringLiteral("Prc") : QStringLiteral("Qty"), 2)
                     .toLongLong(),
                 stored);
    }

    void textLongerThan255IsRefused()
    {
        GridFixture f;
        QVERIFY(f.ready());

        const QString tooLong(256, QLatin1Char('x'));
        QVERIFY(!f.grid.model()->setData(f.cell(0, GridFixture::Nm), tooLong));
        QCOMPARE(shownTypes(), QList<MessageType>{MessageType::Error});
        QVERIFY(shownMessages().first().text.contains(QStringLiteral("«Наименование»")));
        QCOMPARE(f.field("Nm")->asString(), QStringLiteral("Bosch GBH 2-26"));
        const QString longest(255, QLatin1Char('y'));
        QVERIFY(f.grid.model()->setData(f.cell(0, GridFixture::Nm), longest));
        QCOMPARE(f.field("Nm")->asString(), longest);
    }

    // A cell takes a pasted text whole and a typed amount as typed; past the field's limit
    // (255 characters as the store counts them, money's range) the field refuses it naming
    // itself; a text stays in the open editor for the user to shorten.
    void cellValuesPastTheLimitsAreRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");   // else typed
        QTest::addColumn<QString>("shown"); // the field's text once written; empty when refused
        QTest::addColumn<QString>("error");
        const QString zh(QChar(0x0436));
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        const QString tooLong = QStringLiteral("Текст в поле «Наименование» длиннее 255 символов.");
        const QString tooLarge = QStringLiteral("Сумма в поле «Цена» слишком велика.");
        QTest::newRow("305 Cyrillic pasted")
            << int(GridFixture::Nm) << zh.repeated(305) << true << QString() << tooLong;
        QTest::newRow("255 Cyrillic pasted")
            << int(GridFixture::Nm) << zh.repeated(255) << true << zh.repeated(255) << QString();
        QTest::newRow("200 emoji pasted")
            << int(GridFixture::Nm) << emoji.repeated(200) << true << emoji.repeated(200) << QString();
        QTest::newRow("256 emoji pasted")
            << int(GridFixture::Nm) << emoji.repeated(256) << true << QString() << tooLong;
        QTest::newRow("a negative rate a rouble past")
            << int(GridFixture::Prc) << QStringLiteral("-922337203685478") << false << QString() << tooLarge;
        QTest::newRow("a rate two roubles past")
            << int(GridFixture::Prc) << QStringLiteral("922337203685479") << false << QString() << tooLarge;
        QTest::newRow("a rate at the limit")
            << int(GridFixture::Prc) << QStringLiteral("922337203685477,5807") << false
            << QStringLiteral("922337203685477,5807") << QString();
    }

    void cellValuesPastTheLimitsAreRefused()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(0, column);
        QVERIFY(f.lineEditor());
        f.editorKey(Qt::Key_A, Qt::ControlModifier);
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            f.editorKey(Qt::Key_V, Qt::ControlModifier);
        } else {
            f.type(text);
        }
        QCOMPARE(f.lineEditor()->text(), text);
        const Field* field =
            f.objs.fieldByName(column == GridFixture::Nm ? QStringLiteral("Nm") : QStringLiteral("Prc"));
        const QString before = field->asString();
        f.editorKey(Qt::Key_Return);
        if (error.isEmpty()) {
            QVERIFY(shownMessages().isEmpty());
            QCOMPARE(field->asString(), shown);
            f.objs.post();
            QCOMPARE(field->asString(), shown);
            return;
        }
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().text, error);
        QVERIFY(f.lineEditor());
        if (column == GridFixture::Nm) {
            // A text too long stays for the user to shorten.
            QCOMPARE(f.lineEditor()->text(), text);
        } else {
            // An amount is refused like any other that is not one: the field's value comes back,
            // selected, for the next entry to replace.
            QVERIFY(f.lineEditor()->text() != text);
            QCOMPARE(f.lineEditor()->selectedText(), f.lineEditor()->text());
        }
        QCOMPARE(field->asString(), before);
        QCOMPARE(f.objs.state(), Dataset::State::Edit);
    }

    // Typing in a text cell stops at 255 characters, an emoji counting as one and never split.
    void typingInACellStopsAtTheLimitInCharacters()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(0, GridFixture::Nm);
        QCOMPARE(TypingLimit::of(f.lineEditor()), 255);
        QCOMPARE(f.lineEditor()->maxLength(), QLineEdit().maxLength());
        f.editorKey(Qt::Key_A, Qt::ControlModifier);
        const QString zh(QChar(0x0436));
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        f.type(zh.repeated(254));
        for (const QString& key : {emoji, emoji, zh})
            QTest::sendKeyEvent(QTest::Click, f.lineEditor(), Qt::Key_unknown, key, Qt::NoModifier);
        QCOMPARE(f.lineEditor()->text(), zh.repeated(254) + emoji);
        f.editorKey(Qt::Key_Return);
        f.objs.post();
        QCOMPARE(f.d.stored(QStringLiteral("Nm"), 1).toString(), zh.repeated(254) + emoji);
        QVERIFY(shownMessages().isEmpty());
        // The editors of other kinds have no such limit.
        f.openEditor(0, GridFixture::Prc);
        QCOMPARE(TypingLimit::of(f.lineEditor()), 0);
    }

    void lookupDropDownWritesTheKey()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(0, GridFixture::LuTp);
        auto* combo = qobject_cast<QComboBox*>(f.grid.cellEditor());
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, QStringList({QStringLiteral("Болгарка"), QStringLiteral("Дрель"),
                                     QStringLiteral("Перфоратор")}));
        QCOMPARE(combo->currentText(), QStringLiteral("Перфоратор"));
        QCOMPARE(f.objs.state(), Dataset::State::Browse); // opening changes nothing
        // The row's type is the last of the three sorted names, so Up goes to Дрель in the middle.
        // Choosing is what starts the edit, before anything is confirmed.
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentText(), QStringLiteral("Дрель"));
        QCOMPARE(f.objs.state(), Dataset::State::Edit);
        f.editorKey(Qt::Key_Return);
        QVERIFY(!f.grid.isEditorOpen());
        // The key of Дрель is 3, although it stands second in the list: the item's key is written,
        // not its position.
        QCOMPARE(f.field("Tp")->asInteger(), 3);
        QCOMPARE(f.cell(0, GridFixture::LuTp).data().toString(), QStringLiteral("Дрель"));
        // Return only wrote the field. Leaving the row posts it, and then the table has the new
        // key.
        f.key(Qt::Key_Down);
        QCOMPARE(f.d.stored(QStringLiteral("Tp"), 1).toLongLong(), 3);
    }

    void lookupWritesTheChosenRowsKeyAmongEqualNames()
    {
        GridFixture f;
        // A second type named "Дрель" (key 4), and the second tool of that type.
        f.objs.close();
        // Both datasets are closed while the tables change, and the types are reopened first so
        // that key 4 can be looked up for the second tool.
        f.types.close();
        f.d.db.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Дрель');"
                                   "UPDATE Obj SET Tp = 4 WHERE ObjID = 2;"));
        f.types.open();
        f.objs.open();
        QVERIFY(f.ready());
        // Picks the item by the key stored with it, since the text cannot tell the two apart, and
        // posts so that the table can be read. A failed check here returns from the lambda only,
        // so the test goes on, though it is marked as failed.
        auto chooseType = [&](qint64 key) {
            f.openEditor(1, GridFixture::LuTp);
            auto* combo = qobject_cast<QComboBox*>(f.grid.cellEditor());
            QVERIFY(combo);
            QCOMPARE(combo->findText(QStringLiteral("Дрель")) >= 0, true);
            combo->setCurrentIndex(combo->findData(key));
            QCOMPARE(combo->currentText(), QStringLiteral("Дрель"));
            f.editorKey(Qt::Key_Return);
            f.objs.post();
            QCOMPARE(f.d.stored(QStringLiteral("Tp"), 2).toLongLong(), key);
        };
        // The editor opens on the row's own type, not on the first of that name.
        f.openEditor(1, GridFixture::LuTp);
        auto* combo = qobject_cast<QComboBox*>(f.grid.cellEditor());
        QVERIFY(combo);
        QCOMPARE(combo->currentData().toLongLong(), 4);
        f.editorKey(Qt::Key_Escape);
        // Each of the two is written by its own key.
        chooseType(3);
        chooseType(4);
        QVERIFY(shownMessages().isEmpty());
    }

    void cellsAreRussianWhateverTheLocale_data()
    {
        QTest::addColumn<QString>("machine");
        // Both locales write decimals with a point, so a grid that used the default locale would
        // show and read amounts differently from what is expected.
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US";
    }
    void cellsAreRussianWhateverTheLocale()
    {
        QFETCH(QString, machine);
        // Declared before the fixture, so the grid is built, used and destroyed under this locale.
        const MachineLocale locale(machine);
        GridFixture f;
        QVERIFY(f.ready());
        // Asked of the locale rather than typed in, because the separator is a special space that
        // looks like an ordinary one in the source.
        const QString group = QLocale(QLocale::Russian, QLocale::Russia).groupSeparator();
        QCOMPARE(f.cell(0, GridFixture::Prc).data().toString(), QStringLiteral("15") + group + "000,00");
        QCOMPARE(f.cell(0, GridFixture::Prc).data(Qt::EditRole).toString(), QStringLiteral("15000,00"));
        QCOMPARE(f.cell(1, GridFixture::Dt).data().toString(), QStringLiteral("02.03.2024 11:30:00"));
        f.openEditor(1, GridFixture::Dt);
        auto* edit = qobject_cast<QDateTimeEdit*>(f.grid.cellEditor());
        QVERIFY(edit);
        // The editor leaves out the seconds that the cell shows.
        QCOMPARE(edit->text(), QStringLiteral("02.03.2024 11:30"));
        f.editorKey(Qt::Key_Escape);
        // A typed amount is read the Russian way: a decimal comma.
        f.openEditor(1, GridFixture::Prc);
        f.lineEditor()->selectAll();
        f.type(QStringLiteral("12,5"));
        f.editorKey(Qt::Key_Return);
        f.objs.post();
        // 12,5 times 10000. Had the comma been taken for a group separator, the stored value would
        // be ten times as large.
        QCOMPARE(f.d.stored(QStringLiteral("Prc"), 2).toLongLong(), 125000);
    }

    void editorsFollowTheFieldKind_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("editorClass");
        QTest::addColumn<QString>("startText");
        // All rows use the second tool, which has a value in every column. Its price 9000000 is
        // 900,00.
        QTest::newRow("text") << int(GridFixture::Nm) << "QLineEdit"
                              << "Makita 9558";
        QTest::newRow("money") << int(GridFixture::Prc) << "QLineEdit"
                               << "900,00";
        QTest::newRow("integer") << int(GridFixture::Qty) << "QLineEdit"
                                 << "2";
        QTest::newRow("date-time") << int(GridFixture::Dt) << "QDateTimeEdit"
                                   << "02.03.2024 11:30";
        QTest::newRow("lookup") << int(GridFixture::LuTp) << "QComboBox"
                                << "Болгарка";
    }
    void editorsFollowTheFieldKind()
    {
        QFETCH(int, column);
        QFETCH(QString, editorClass);
        QFETCH(QString, startText);
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(1, column);
        QWidget* editor = f.grid.cellEditor();
        QVERIFY(editor);
        // The class name is compared exactly, and a subclass with a Q_OBJECT of its own would
        // report another name.
        QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), editorClass);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            QCOMPARE(line->text(), startText);
        else if (auto* date = qobject_cast<QDateTimeEdit*>(editor))
            QCOMPARE(date->text(), startText);
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            QCOMPARE(combo->currentText(), startText);
        QVERIFY(editor->hasFocus());
        // Closing an editor that was not changed leaves the row as it was.
        f.editorKey(Qt::Key_Return);
        QVERIFY(!f.grid.isEditorOpen());
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
    }

    void dateTimeCellEmptiesAndTakesADate()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.openEditor(0, GridFixture::Dt);
        auto* edit = qobject_cast<QDateTimeEdit*>(f.grid.cellEditor());
        QVERIFY(edit);
        QCOMPARE(edit->displayFormat(), shortDateFormat() + QStringLiteral(" HH:mm"));
        QVERIFY(edit->calendarPopup());
        // Delete empties the date as a whole rather than one section of it, and the editor then
        // shows "-" for no value.
        f.editorKey(Qt::Key_Delete);
        QCOMPARE(edit->text(), QStringLiteral("-"));
        f.editorKey(Qt::Key_Return);
        QVERIFY(f.field("Dt")->isNull());

        // An empty date shows "-"; stepping it starts from now, and the value is written.
        f.key(Qt::Key_Down);
        QVERIFY(!f.d.stored(QStringLiteral("Dt"), 1).isValid());
        // The third tool has had no date from the start, so this checks an empty value that came
        // from the table, not one emptied by the user.
        f.openEditor(2, GridFixture::Dt);
        edit = qobject_cast<QDateTimeEdit*>(f.grid.cellEditor());
        QCOMPARE(edit->text(), QStringLiteral("-"));
        f.editorKey(Qt::Key_Up);
        QVERIFY(edit->text() != QStringLiteral("-"));
        f.editorKey(Qt::Key_Return);
        QVERIFY(!f.field("Dt")->isNull());
        // Only the day is compared, because the clock moves on between the key press and this
        // check.
        QCOMPARE(f.field("Dt")->asDateTime().date(), currentDateTime().date());
    }

    void cellsWithoutEditor_data()
    {
        QTest::addColumn<QString>("how");
        // Five separate reasons for a cell to have no editor. Each must hold against every way of
        // opening one that is tried below.
        QTest::newRow("read-only column") << "column";
        QTest::newRow("calculated field") << "calculated";
        QTest::newRow("read-only key field") << "key";
        QTest::newRow("read-only grid") << "grid";
        QTest::newRow("whole-row selection") << "rows";
    }
    void cellsWithoutEditor()
    {
        QFETCH(QString, how);
        GridFixture f;
        QVERIFY(f.ready());
        int column = GridFixture::Nm;
        if (how == QLatin1String("column")) {
            f.grid.setColumnReadOnly(GridFixture::Qty, true);
            column = GridFixture::Qty;
            QVERIFY(f.grid.isColumnReadOnly(column));
        } else if (how == QLatin1String("calculated")) {
            column = GridFixture::ClcInf;
        } else if (how == QLatin1String("key")) {
            // The new column comes after the six others, and addColumn returns its number.
            column = f.grid.addColumn(QStringLiteral("ObjID"), QStringLiteral("Код"), 40);
        } else if (how == QLatin1String("grid")) {
            f.grid.setReadOnly(true);
        } else {
            f.grid.setOptions(f.grid.options() | DBGrid::RowSelect);
        }
        f.objs.setRecNo(2);
        f.grid.setSelectedColumn(column);
        // F2, Enter, a typed character and a double-click are all tried. The character is a digit,
        // which a number column would accept, so a refusal is due to the cell and not to the text.
        f.key(Qt::Key_F2);
        f.key(Qt::Key_Return);
        QTest::keyClicks(&f.grid, QStringLiteral("5"));
        f.doubleClick(1, column);
        QVERIFY(!f.grid.isEditorOpen());
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QVERIFY(shownMessages().isEmpty());
    }

    void readOnlyGridDoesNotEditOnDoubleClick()
    {
        GridFixture f;
        QVERIFY(f.ready());
        QSignalSpy doubleClicked(&f.grid, &QAbstractItemView::doubleClicked);
        // Shown first on an editable grid, so that the absence of an editor further down is known
        // to come from the settings.
        f.doubleClick(1, GridFixture::Nm); // an editable grid edits on a double-click
        QCOMPARE(doubleClicked.size(), 1);
        QVERIFY(f.grid.isEditorOpen());
        f.editorKey(Qt::Key_Escape);

        f.grid.setReadOnly(true);
        f.grid.setOptions(f.grid.options() | DBGrid::RowSelect);
        f.doubleClick(2, 1);
        QCOMPARE(doubleClicked.size(), 2);
        // The signal still comes with the cell that was hit, so a page can give the double-click a
        // meaning of its own.
        QCOMPARE(doubleClicked.last().first().value<QModelIndex>(), f.cell(2, 1));
        QCOMPARE(f.objs.recNo(), 3);
        QVERIFY(!f.grid.isEditorOpen());
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QVERIFY(f.grid.selectionModel()->isRowSelected(2, QModelIndex()));

        // Keys that change rows do nothing either.
        f.key(Qt::Key_Insert);
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        f.objs.last();
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid.model()->rowCount(), 4);
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QVERIFY(shownMessages().isEmpty());
    }

    void ctrlDeleteAsksFirst()
    {
        GridFixture f;
        QVERIFY(f.ready());
        f.objs.setRecNo(2);
        // The answer has to be set before the key press, because the question is asked and
        // answered while the key is being handled.
        setNextAnswer(Answer::No);
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Confirmation);
        QCOMPARE(shownMessages().first().text, QStringLiteral("Удалить запись?"));
        QCOMPARE(shownMessages().first().buttons, MessageButtons::YesNo);
        QCOMPARE(f.d.count(), 4);

        // The dataset's own refusal ends the delete silently.
        f.objs.beforeDelete = [](Dataset&) { throw SilentAbort(); };
        setNextAnswer(Answer::Yes);
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.d.count(), 4);
        QCOMPARE(shownMessages().size(), 2);

        f.objs.beforeDelete = nullptr;
        setNextAnswer(Answer::Yes);
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.d.count(), 3);
        QCOMPARE(f.grid.model()->rowCount(), 3);
        // The second tool is gone, so the query finds no row and gives an invalid value. The
        // grid's current row must agree with wherever the dataset's cursor went.
        QVERIFY(!f.d.stored(QStringLiteral("Nm"), 2).isValid());
        QCOMPARE(f.grid.currentIndex().row(), f.objs.currentIndex());
        QCOMPARE(shownTypes(), QList<MessageType>({MessageType::Confirmation, MessageType::Confirmation,
                                                   MessageType::Confirmation}));

        // Without the option, no question.
        f.grid.setOptions(f.grid.options() & ~DBGrid::Options(DBGrid::ConfirmDelete));
        f.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.d.count(), 2);
        // Still the three earlier questions, although another row was deleted.
        QCOMPARE(shownMessages().size(), 3);
    }

    void postOnEnterPress_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void postOnEnterPress()
    {
        QFETCH(bool, post);
        GridFixture f;
        QVERIFY(f.ready());
        f.grid.setPostOnEnterPress(post);
        f.openEditor(0, GridFixture::Qty);
        f.type(QStringLiteral("7"));
        f.editorKey(Qt::Key_Return);
        QVERIFY(!f.grid.isEditorOpen());
        QCOMPARE(f.field("Qty")->asInteger(), 7);
        // Enter always writes the cell to the field. With the setting on it also posts the row, so
        // the table has 7; with it off the row stays in edit state and the table keeps 1.
        QCOMPARE(f.objs.state(), post ? Dataset::State::Browse : Dataset::State::Edit);
        QCOMPARE(f.d.stored(QStringLiteral("Qty"), 1).toLongLong(), post ? 7 : 1);
        // Enter in browse state saves nothing and opens the editor.
        f.key(Qt::Key_Escape);
        f.key(Qt::Key_Return);
        QVERIFY(f.grid.isEditorOpen());
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
    }

    void disableInsertKeepsAnEmptyGridEmpty_data()
    {
        QTest::addColumn<bool>("disableInsert");
        QTest::newRow("with DisableInsert") << true;
        QTest::newRow("without") << false;
    }
    void disableInsertKeepsAnEmptyGridEmpty()
    {
        QFETCH(bool, disableInsert);
        // Keys start at 1, so this query gives an open dataset without rows.
        GridFixture f(QStringLiteral("SELECT * FROM Obj WHERE ObjID < 0;"));
        QVERIFY(f.ready());
        if (disableInsert)
            f.grid.setOptions(f.grid.options() | DBGrid::DisableInsert);
        QCOMPARE(f.grid.model()->rowCount(), 0);
        f.key(Qt::Key_F2);
        f.key(Qt::Key_Down);
        if (disableInsert) {
            f.key(Qt::Key_Insert);
            QTest::keyClicks(&f.grid, QStringLiteral("a"));
            QCOMPARE(f.grid.model()->rowCount(), 0);
            QCOMPARE(f.objs.state(), Dataset::State::Browse);
            QVERIFY(!f.grid.isEditorOpen());
        } else {
            // F2 and Down together leave a single new row, not one for each key.
            QCOMPARE(f.grid.model()->rowCount(), 1);
            QCOMPARE(f.objs.state(), Dataset::State::Insert);
        }
    }

    void editorEnableHookDisablesTheEditor()
    {
        GridFixture f;
        QVERIFY(f.ready());
        int calls = 0;
        // The hook gets the flag as true and may turn it off. It is counted because it must run
        // once for each opening of an editor, not for each key.
        f.grid.onEditorEnable = [&](DBGrid* grid, bool& enable) {
            ++calls;
            QCOMPARE(grid, &f.grid);
            QVERIFY(enable);
            enable = grid->selectedColumn() != GridFixture::Nm;
        };
        f.openEditor(0, GridFixture::Nm);
        QCOMPARE(calls, 1);
        QWidget* editor = f.grid.cellEditor();
        QVERIFY(editor);
        // The editor is created all the same and shows the value, but it takes no input.
        QVERIFY(!editor->isEnabled());
        // Sent to the grid, which must not pass them to the disabled editor, start an edit or move
        // to another record.
        QTest::keyClicks(&f.grid, QStringLiteral("zz"));
        f.key(Qt::Key_Backspace);
        QCOMPARE(f.lineEditor()->text(), QStringLiteral("Bosch GBH 2-26"));
        QCOMPARE(f.objs.state(), Dataset::State::Browse);
        QCOMPARE(f.objs.recNo(), 1);

        f.objs.setRecNo(2);
        QVERIFY(!f.grid.isEditorOpen());
        f.grid.setSelectedColumn(GridFixture::Qty);
        f.key(Qt::Key_F2);
        // The second opening asks the hook again, and this column is allowed, so the answer for
        // the previous cell is not kept.
        QCOMPARE(calls, 2);
        QVERIFY(f.grid.cellEditor()->isEnabled());
    }

    void columnsMoveAndResize()
    {
        GridFixture f;
        QVERIFY(f.ready());
        QSignalSpy moved(&f.grid, &DBGrid::columnMoved);
        QHeaderView* header = f.grid.horizontalHeader();
        QCOMPARE(header->sectionSize(GridFixture::Nm), 150);
        f.grid.setSelectedColumn(GridFixture::Nm);
        // Nm goes from the first place to the third, giving Prc, Qty, Nm. The signal counts places
        // from 1, hence 1 and 3.
        header->moveSection(0, 2);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first(), QList<QVariant>({1, 3}));
        QCOMPARE(f.grid.column(2).fieldName, QStringLiteral("Nm"));
        QCOMPARE(f.grid.column(0).fieldName, QStringLiteral("Prc"));
        QCOMPARE(f.grid.columnField(2), f.field("Nm"));
        // The model's columns are moved, not just the header's sections, so after the move
        // position and column number are the same again. Code that uses column numbers depends on
        // this.
        for (int i = 0; i < header->count(); ++i)
            QCOMPARE(header->logicalIndex(i), i);
        // The widths go with their columns: 150 with Nm, now at 2, and 80 with Prc, now at 0.
        QCOMPARE(header->sectionSize(2), 150);
        QCOMPARE(header->sectionSize(0), 80);
        QCOMPARE(f.grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        QCOMPARE(f.cell(0, 2).data().toString(), QStringLiteral("Bosch GBH 2-26"));
        QCOMPARE(f.grid.selectedColumn(), 2); // the current cell went with its column

        // A width changed in the header is written back to the column's definition, which is where
        // it can be found again after a reset.
        header->resizeSection(2, 90);
        QCOMPARE(f.grid.column(2).width, 90);
        f.objs.refresh(); // a reset keeps the widths
        QCOMPARE(header->sectionSize(2), 90);

        // Without columns of its own the grid shows every field under its label.
        f.grid.clearColumns();
        QCOMPARE(f.grid.columnCount(), f.objs.fieldCount());
        const int nm = f.field("Nm")->index();
        QCOMPARE(f.grid.model()->headerData(nm, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        // Without set widths the field's kind decides, and a date with time needs more room than
        // an integer.
        QVERIFY(header->sectionSize(f.field("Dt")->index()) > header->sectionSize(f.field("Qty")->index()));
    }
};

// Creates the application object, which has to exist before any widget, and runs all the private
// slots. The include after it brings in the meta-object code that Q_OBJECT needs for a class
// defined in a source file.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
