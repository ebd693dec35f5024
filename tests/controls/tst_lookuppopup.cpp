#include "base/Dialogs.h"
#include "controls/Persistent.h"
#include "controls/PopUpFormColumns.h"
#include "controls/PopUpFormOptions.h"
#include "tests/controls/LookupFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>

using namespace arenda;

class TestLookupPopup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before every test function and again before every data row, so messages
    // collected by one run are not seen by the next.
    void init() { clearShownMessages(); }

    // Ten default row heights for DropDownCount 8 or 0, one more for a title row; directly under
    // the editor with its width.
    void windowHeight_data()
    {
        QTest::addColumn<int>("dropDownCount");
        QTest::addColumn<bool>("titles");
        // The expected height is given in default row heights of the grid, so the test does not
        // depend on the font or style.
        QTest::addColumn<int>("rows");
        QTest::newRow("default") << 8 << false << 10;
        QTest::newRow("none") << 0 << false << 10;
        QTest::newRow("default with titles") << 8 << true << 11;
        QTest::newRow("none with titles") << 0 << true << 11;
        // This row shows the rule for other counts: two row heights are added to DropDownCount, 3
        // + 2 = 5, just as 8 gives 10. A count of 0 is measured like 8.
        QTest::newRow("three") << 3 << false << 5;
    }
    void windowHeight()
    {
        QFETCH(int, dropDownCount);
        QFETCH(bool, titles);
        QFETCH(int, rows);
        LookupForm f;
        f.lcb->setDropDownCount(dropDownCount);
        TPopUpFormOptions options;
        options.setShowTitles(titles);
        // The control and its options get the same count, so the expected height holds whichever
        // of the two the window is measured by.
        options.setDropDownCount(dropDownCount);
        f.lcb->setPopUpFormOptions(options);
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        QVERIFY(f.popup()->isVisible());
        const int rowHeight = f.popup()->grid()->verticalHeader()->defaultSectionSize();
        QCOMPARE(f.popup()->height(), rowHeight * rows);
        QCOMPARE(f.popup()->grid()->horizontalHeader()->isVisible(), titles);
        // The lower left corner of the editor is turned into screen coordinates, because the list
        // is a window of its own and its geometry is not relative to the form.
        QCOMPARE(f.popup()->geometry().topLeft(), f.lcb->mapToGlobal(QPoint(0, f.lcb->height())));
        QCOMPARE(f.popup()->width(), f.lcb->width());
        QVERIFY(f.box()->hasFocus()); // the text box keeps the focus
    }

    // Near the bottom of the screen the list still opens below the editor.
    void placementNearTheScreenBottom()
    {
        LookupForm f;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The form starts 60 pixels above the last screen row, which leaves too little room for a
        // list of ten rows under the editor.
        f.window.move(screen.left() + 40, screen.bottom() - 60);
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        const QPoint below = f.lcb->mapToGlobal(QPoint(0, f.lcb->height()));
        QCOMPARE(f.popup()->geometry().topLeft(), below);
        // The list runs over the screen edge: it is neither moved above the editor nor cut to fit.
        // Code that changes the placement has to change this test as well.
        QVERIFY(f.popup()->geometry().bottom() > screen.bottom());
    }

    // Searching from the beginning or anywhere, without regard to case; a difference only in
    // case is exact; an empty text finds nothing; without a match the list stays.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromBegin");
        QTest::addColumn<bool>("found");
        // The name on which the list stands after the search. It starts on Банан, the record of
        // the form's key 4, so Банан in a row without a match means that the list did not move.
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("exact");
        QTest::newRow("beginning, mixed case") << "вИш" << true << true << "Вишня" << false;
        QTest::newRow("beginning, not further on") << "ня" << true << false << "Банан" << false;
        // Дыня contains the same two letters but comes after Вишня in the list, so the first match
        // in list order wins. The row above finds nothing with this text, because no name begins
        // with it.
        QTest::newRow("anywhere, first in order") << "ня" << false << true << "Вишня" << false;
        QTest::newRow("anywhere, inside") << "ЖИР" << false << true << "Инжир" << false;
        // Exact means that the whole display text equals the typed text apart from case. A mere
        // beginning, such as "вИш" for Вишня, is found but is not exact.
        QTest::newRow("whole text in another case") << "аНаНаС" << true << true << "Ананас" << true;
        QTest::newRow("empty text") << "" << false << false << "Банан" << false;
        QTest::newRow("no match") << "zzz" << false << false << "Банан" << false;
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromBegin);
        QFETCH(bool, found);
        QFETCH(QString, current);
        QFETCH(bool, exact);
        LookupForm f;
        f.lcb->setSearchOnlyFromBegin(fromBegin);
        ChangeCounter counter;
        counter.setDataSource(&f.dsLst);
        // Starts as the opposite of the expected value, so the comparison below holds only if
        // Search() itself writes the flag, also when it finds nothing.
        bool isExact = !exact;
        QCOMPARE(f.popup()->Search(text, isExact), found);
        QCOMPARE(isExact, exact);
        QCOMPARE(f.listName(), current);
        QVERIFY(counter.changes <= 1); // the walk is not seen record by record
        // The text is kept even when nothing was found; FilterRecord() later judges records by it.
        QCOMPARE(f.popup()->filterText(), text);
        counter.setDataSource(nullptr);
    }

    // The searched column must hold text; no data source finds nothing.
    void searchNeedsATextColumn()
    {
        LookupForm f;
        // Set to true beforehand, so that the failing search has to clear it.
        bool exact = true;
        // The display index is still 0 here, so the searched column is ItemID, a number. The
        // search for "1" fails although a record with that number exists.
        f.lcb->setLookupDisplay(QStringLiteral("ItemID;Nm"));
        QVERIFY(!f.popup()->Search(QStringLiteral("1"), exact));
        QVERIFY(!exact);
        // Index 1 picks the second name of "ItemID;Nm", a text column, and the same list can be
        // searched again.
        f.lcb->setLookupDisplayIndex(1);
        QCOMPARE(f.popup()->grid()->LookupDisplayFieldName(), QStringLiteral("Nm"));
        QVERIFY(f.popup()->Search(QStringLiteral("Дын"), exact));
        f.lcb->setLookupSource(nullptr);
        QVERIFY(!f.popup()->Search(QStringLiteral("Дын"), exact));
        QVERIFY(!exact);
    }

    // With the filter feature, typing narrows the list together with the dataset's own filter
    // handler and expression; closing gives the dataset its own filter state back. A record
    // without a display value never passes while there is a text.
    void filterCombinedAndRestored()
    {
        LookupForm f;
        f.lcb->setUseFilterFeature(true);
        f.lcb->setSearchOnlyFromBegin(false);
        int ownCalls = 0;
        // The handler is kept in a named variable because its type is needed at the end to
        // recognise it in the dataset.
        auto own = [&ownCalls](Dataset& ds) {
            ++ownCalls;
            return ds.fieldByName(QStringLiteral("Nm"))->asString() != QStringLiteral("Слива");
        };
        f.lst.setOnFilterRecord(own);
        f.lst.setFilter(QStringLiteral("ItemID > 1"));
        f.lst.setFiltered(true);
        // The list has 21 records. The expression drops the one with ItemID 1 and the handler
        // drops Слива, which leaves 19.
        QCOMPARE(f.lst.recordCount(), 19);
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        // Opening the list suspends the dataset's own filtering until there is a text to search
        // for, while the expression can still be read.
        QVERIFY(!f.lst.isFiltered()); // the first search switches it on
        QCOMPARE(f.lst.filter(), QStringLiteral("ItemID > 1"));
        bool exact = false;
        QVERIFY(f.popup()->Search(QStringLiteral("и"), exact));
        QVERIFY(f.lst.isFiltered());
        QStringList shown;
        for (int i = 0; i < f.lst.recordCount(); ++i)
            shown << f.lst.displayTextAt(i, *f.lst.fieldByName(QStringLiteral("Nm")));
        // Three conditions meet here: the typed letter, the expression and the handler. Абрикос
        // and Слива contain the letter too, but the expression removes the first and the handler
        // the second. Инжир passes by its capital letter as well, since case does not count.
        QCOMPARE(shown, (QStringList{"Апельсин", "Виноград", "Вишня", "Ежевика", "Инжир", "Киви", "Лимон",
                                     "Малина", "Нектарин", "Персик", "Смородина"}));
        QVERIFY(ownCalls > 0);
        // The dataset filters anew and the list stands on the first record that passes, no longer
        // on Банан, which lacks the letter.
        QCOMPARE(f.listName(), QStringLiteral("Апельсин"));
        // Narrower: the dataset filters again with the new text.
        QVERIFY(f.popup()->Search(QStringLiteral("ина"), exact));
        QCOMPARE(f.lst.recordCount(), 2); // Малина, Смородина

        // Closing ends the typed filter: its text is emptied, and the dataset's flag, expression
        // and handler are again what they were before the opening, so the count returns to 19.
        f.lcb->ClosePopup();
        QVERIFY(f.lst.isFiltered());
        QCOMPARE(f.lst.filter(), QStringLiteral("ItemID > 1"));
        QCOMPARE(f.lst.recordCount(), 19);
        QVERIFY(f.popup()->filterText().isEmpty());
        // target() gives a null pointer unless the stored function has exactly this type. The
        // check therefore proves that the test's own handler is back in place, and not one that
        // merely wraps it.
        QVERIFY(f.lst.onFilterRecord().target<decltype(own)>());

        // An unfiltered dataset loses the emptied expression on the way and gets it back too.
        f.lst.setFiltered(false);
        f.lcb->ShowPopup();
        QVERIFY(f.lst.filter().isEmpty());
        QVERIFY(!f.popup()->Search(QStringLiteral("zzz"), exact));
        // With the filter feature a text without a match leaves an empty list. Without the feature
        // the list keeps its records and its position.
        QCOMPARE(f.lst.recordCount(), 0);
        f.lcb->ClosePopup();
        QVERIFY(!f.lst.isFiltered());
        QCOMPARE(f.lst.filter(), QStringLiteral("ItemID > 1"));
        // All 21 records are back, Абрикос and Слива included: the expression is restored, but it
        // has no effect while the dataset is not filtered.
        QCOMPARE(f.lst.recordCount(), 21);
    }

    // Calls FilterRecord() directly on the current record, which it judges by the text last given
    // to Search(). The last record of the list has no name and serves as the null case.
    void nullDisplayValueNeverPasses()
    {
        LookupForm f;
        bool exact = false;
        f.popup()->Search(QString(), exact);
        f.lst.last();
        QVERIFY(f.lst.fieldByName(QStringLiteral("Nm"))->isNull());
        QVERIFY(f.popup()->FilterRecord(f.lst)); // no text: every record passes
        f.popup()->Search(QStringLiteral("а"), exact);
        // The search may have moved the dataset, so the record without a name has to be made
        // current again before it is judged.
        f.lst.last();
        QVERIFY(!f.popup()->FilterRecord(f.lst));
        f.lst.first();
        QVERIFY(f.popup()->FilterRecord(f.lst));
        // In the open list with the filter feature the row is not shown.
        f.lcb->setUseFilterFeature(true);
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        f.popup()->Search(QStringLiteral("а"), exact);
        // Without this check the loop below would pass on an empty list without having tested
        // anything.
        QVERIFY(f.lst.recordCount() > 0);
        for (int i = 0; i < f.lst.recordCount(); ++i)
            QVERIFY(f.lst.valueAt(i, *f.lst.fieldByName(QStringLiteral("Nm"))).isValid());
    }

    // Explicit columns of the options stay when LookupDisplay changes.
    void explicitColumnsAreKept()
    {
        LookupForm f;
        // A reference to the columns of the control's own options: the definitions are added in
        // place, not to a copy.
        TPopUpFormColumns& columns = f.lcb->popUpFormOptions().columns();
        TPopUpColumn& tel = columns.add();
        tel.setFieldName(QStringLiteral("Tel"));
        tel.setWidth(40);
        tel.setAlignment(Qt::AlignRight);
        TPopUpColumn& name = columns.add();
        name.setFieldName(QStringLiteral("Nm"));
        name.title().setCaption(QStringLiteral("Название"));
        // Hands the control its own options again after the columns were added, and the grid is
        // checked only after this step. The setter must therefore cope with receiving the object
        // it already holds.
        f.lcb->setPopUpFormOptions(f.lcb->popUpFormOptions());
        TPopUpGrid* grid = f.popup()->grid();
        QCOMPARE(grid->columnCount(), 2);
        // Without explicit columns this would leave the grid with the single column ItemID. The
        // count of 2 shows that the explicit ones take precedence.
        f.lcb->setLookupDisplay(QStringLiteral("ItemID"));
        QCOMPARE(grid->columnCount(), 2);
        QCOMPARE(grid->column(0).fieldName, QStringLiteral("Tel"));
        QCOMPARE(grid->column(1).fieldName, QStringLiteral("Nm"));
        QCOMPARE(grid->column(1).title, QStringLiteral("Название"));
        QCOMPARE(grid->horizontalHeader()->sectionSize(0), 40);
        QCOMPARE(grid->columnLook(0).alignment(), Qt::AlignRight);
        QVERIFY(f.popup()->lookupDisplay().isEmpty());
        // The searched column is the one at the index: Tel.
        QCOMPARE(grid->LookupDisplayFieldName(), QStringLiteral("Tel"));
    }

    // Copying options: the listed settings; columns, filling and the cell handler stay. Copying
    // a column list copies every definition with its settings and title.
    void optionsAreCopied()
    {
        // The source also gets a filling flag, a cell handler and a column, so that the test can
        // show that these three are not taken over.
        TPopUpFormOptions source;
        source.setAutoSort(true);
        source.setDropDownCount(12);
        source.setDropDownWidth(300);
        source.setOptions(TPopUpGridOptions(pfgIndicator) | pfgColumnMove);
        source.setShowTitles(true);
        source.setTitleButtons(true);
        source.setTitleStyle(TitleStyle::Native);
        source.setBorderStyle(GridBorderStyle::Single);
        source.setColor(Qt::yellow);
        source.setAutoFillColumns(true);
        source.setOnGetCellProps([](QObject*, Field*, QFont&, QColor&) {});
        source.columns().add().setFieldName(QStringLiteral("Nm"));
        TPopUpFormOptions target;
        QCOMPARE(target.alternateColor(), target.color()); // the same until set
        target.Assign(source);
        QVERIFY(target.autoSort());
        QCOMPARE(target.dropDownCount(), 12);
        QCOMPARE(target.dropDownWidth(), 300);
        QCOMPARE(target.options(), TPopUpGridOptions(pfgIndicator) | pfgColumnMove);
        QVERIFY(target.showTitles());
        QVERIFY(target.titleButtons());
        QCOMPARE(target.titleStyle(), TitleStyle::Native);
        QCOMPARE(target.borderStyle(), GridBorderStyle::Single);
        QCOMPARE(target.color(), QColor(Qt::yellow));
        // The alternate colour was never set on either side, so it goes on following the main
        // colour, now the copied yellow.
        QCOMPARE(target.alternateColor(), QColor(Qt::yellow));
        QVERIFY(!target.autoFillColumns());
        QVERIFY(!target.onGetCellProps());
        QVERIFY(target.columns().isEmpty());

        TPopUpFormColumns three(nullptr, &source);
        for (const char* name : {"ItemID", "Nm", "Tel"}) {
            TPopUpColumn& c = three.add();
            c.setFieldName(QString::fromLatin1(name));
            // The width depends on the length of the name, 60, 20 and 30, so columns that were
            // mixed up or copied in another order would be noticed.
            c.setWidth(int(qstrlen(name)) * 10);
            c.setColor(Qt::cyan);
            c.setValueChecked(QStringLiteral("1"));
            c.title().setOrientation(TitleOrientation::Vertical90);
            c.title().setColor(Qt::gray);
        }
        TPopUpFormColumns one(nullptr, &target);
        // This column must be gone after the copy: Assign() replaces the list, so the count is 3
        // and not 4.
        one.add().setFieldName(QStringLiteral("x"));
        one.Assign(three);
        QCOMPARE(one.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(one.items(i).fieldName(), three.items(i).fieldName());
            QCOMPARE(one.items(i).width(), three.items(i).width());
            QCOMPARE(one.items(i).color(), QColor(Qt::cyan));
            QCOMPARE(one.items(i).valueChecked(), QStringLiteral("1"));
            // No caption was set in the source columns. Each took the name of its field, and that
            // caption is copied along with the rest.
            QCOMPARE(one.items(i).title().caption(), three.items(i).fieldName());
            QCOMPARE(one.items(i).title().orientation(), TitleOrientation::Vertical90);
            QCOMPARE(one.items(i).title().color(), QColor(Qt::gray));
        }
        // Every copied column has a title object of its own. Were it shared, changing the title in
        // one list would change it in the other.
        QVERIFY(&one.items(0).title() != &three.items(0).title());
        // Settings of another kind of object are refused.
        QVERIFY_THROWS_EXCEPTION(AssignError, one.Assign(source));
        // The refusal works in both directions: options do not accept a column list either.
        QVERIFY_THROWS_EXCEPTION(AssignError, target.Assign(three));
    }

    // The caption follows the field name while it is empty or the old name.
    void columnCaptionFollowsTheFieldName()
    {
        TPopUpColumn c;
        c.setFieldName(QStringLiteral("Nm"));
        QCOMPARE(c.title().caption(), QStringLiteral("Nm"));
        // The display name is made of the caption, an arrow and the field name, which are equal
        // here because the caption followed the field.
        QCOMPARE(c.displayName(), QStringLiteral("Nm -> Nm"));
        c.setFieldName(QStringLiteral("Tel"));
        QCOMPARE(c.title().caption(), QStringLiteral("Tel"));
        c.title().setCaption(QStringLiteral("Телефон"));
        // The caption Телефон is neither empty nor the old field name Tel, so it counts as set by
        // hand and survives the change.
        c.setFieldName(QStringLiteral("Nm"));
        QCOMPARE(c.title().caption(), QStringLiteral("Телефон"));
        QCOMPARE(c.displayName(), QStringLiteral("Телефон -> Nm"));
        // With neither a caption nor a field name, the class name stands in.
        QCOMPARE(TPopUpColumn().displayName(), QStringLiteral("TPopUpColumn"));
    }

    // Options turn grid features off, never on; the look goes to the grid.
    void optionsApplyToTheGrid()
    {
        LookupForm f;
        TPopUpGrid* grid = f.popup()->grid();
        QVERIFY(!grid->options().testFlag(DBGrid::Indicator));
        QVERIFY(!grid->options().testFlag(DBGrid::ColumnResize));
        QVERIFY(!grid->options().testFlag(DBGrid::ColumnMove));
        QVERIFY(grid->options().testFlag(DBGrid::RowSelect));
        QVERIFY(grid->colLines());
        QVERIFY(grid->rowLines());
        QVERIFY(grid->isReadOnly());
        TPopUpFormOptions options;
        // The new set names the indicator, resizing and moving, but no lines. What the set leaves
        // out is switched off, hence the lines disappear; what it names but the grid has off stays
        // off.
        options.setOptions(TPopUpGridOptions(pfgIndicator) | pfgColumnResize | pfgColumnMove);
        f.lcb->setPopUpFormOptions(options);
        QVERIFY(!grid->options().testFlag(DBGrid::ColumnResize)); // present: nothing switched on
        QVERIFY(!grid->colLines());
        QVERIFY(!grid->rowLines());
        int cells = 0;
        // The font and the background come by reference: the handler changes the look of a cell by
        // writing to them. The sender is the grid, not the lookup edit on which the handler was
        // set.
        f.lcb->setOnGetGridCellProps([&](QObject* sender, Field* field, QFont& font, QColor& background) {
            QCOMPARE(sender, grid);
            ++cells;
            if (field->asString() == QStringLiteral("Вишня")) {
                font.setBold(true);
                background = Qt::green;
            }
        });
        QCOMPARE(bool(grid->onGetCellProps()), true);
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        // grab() paints the grid into a picture at once, so the handler has run by the next line
        // without waiting for a paint event.
        grid->grab();
        QVERIFY(cells > 0);
    }

    // The grid's close codes: Enter and a click accept the row (code 1), Escape cancels (3),
    // every closing reports 2.
    void closeCodes()
    {
        LookupForm f;
        QStringList events;
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnSelect, f.lcb,
                         [&] { events << QStringLiteral("select"); });
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnClosePopup, f.lcb,
                         [&] { events << QStringLiteral("close"); });
        QVERIFY(f.ready());
        f.lcb->ShowPopup();
        TPopUpGrid* grid = f.popup()->grid();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(f.lst.currentIndex(), 4);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(f.key().toLongLong(), 5);
        QCOMPARE(events, (QStringList{"close", "select"}));

        events.clear();
        f.lcb->ShowPopup();
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(events, (QStringList{"close"}));
        QCOMPARE(f.key().toLongLong(), 4); // Escape gives back the value before the last write
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан"));

        events.clear();
        f.lcb->ShowPopup();
        const QRect cell = grid->visualRect(grid->model()->index(6, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(f.key().toLongLong(), 7);
        QCOMPARE(events, (QStringList{"close", "select"}));
    }

    // The picture and the grid take turns in the window: SetSearching() shows one and hides the
    // other.
    void searchingPicture()
    {
        LookupForm f;
        QVERIFY(!f.popup()->searchingPicture()->pixmap().isNull());
        QCOMPARE(f.popup()->searchingPicture()->pixmap().size(), QSize(32, 32));
        f.popup()->SetSearching(true);
        // The list is not open in this test, so isVisible() would be false for both widgets.
        // isHidden() tells whether a widget itself was hidden, whatever the state of its window.
        QVERIFY(!f.popup()->searchingPicture()->isHidden());
        QVERIFY(f.popup()->grid()->isHidden());
        f.popup()->SetSearching(false);
        QVERIFY(f.popup()->searchingPicture()->isHidden());
        QVERIFY(!f.popup()->grid()->isHidden());
        QVERIFY(!f.lcb->glyph().isNull());
        QCOMPARE(f.lcb->glyph().size(), QSize(10, 10));
        QCOMPARE(f.popup()->windowTitle(), QStringLiteral("PopUp"));
        QVERIFY(f.popup()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f.popup()->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // A record changed in the list is found by its new text at once; the texts of a computed
    // field follow the rows they come from.
    void searchFollowsChangedRecords()
    {
        LookupForm f;
        f.lcb->setSearchOnlyFromBegin(false);
        bool exact = false;
        QVERIFY(f.popup()->Search(QStringLiteral("Груша"), exact));
        // The search above has made Груша the current record, so this edit applies to it.
        f.lst.edit();
        f.lst.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Айва"));
        QVERIFY(f.popup()->Search(QStringLiteral("айва"), exact)); // the row being edited
        f.lst.post();
        QVERIFY(f.popup()->Search(QStringLiteral("айва"), exact));
        // The number shows that the search stands on the renamed record itself, the former Груша.
        QCOMPARE(f.lst.fieldByName(QStringLiteral("ItemID"))->asInteger(), 7);
        // The old text must be forgotten as well; a text kept from before the change would still
        // be found here.
        QVERIFY(!f.popup()->Search(QStringLiteral("Груша"), exact));
        f.lst.append();
        f.lst.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Фейхоа"));
        f.lst.post();
        QVERIFY(f.popup()->Search(QStringLiteral("фейх"), exact));
        // After the refresh the added record must still be found, so the searched texts have to
        // match the dataset's renewed rows.
        f.lst.refresh();
        QVERIFY(f.popup()->Search(QStringLiteral("фейх"), exact));
    }
};

// Supplies main() with an application object and runs the class. The moc output is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestLookupPopup)
#include "tst_lookuppopup.moc"
