#include "base/Dialogs.h"
#include "dataset/DatabaseError.h"
#include "tests/controls/LookupFixture.h"

#include <QToolButton>

using namespace arenda;

class TestLookupEdit : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearShownMessages(); }

    // A null field shows EmptyValue and reads as Null; writing Null writes EmptyValue, which
    // empties a numeric field.
    void nullFieldAndEmptyValue_data()
    {
        QTest::addColumn<QString>("emptyValue");
        QTest::newRow("default empty text") << QString();
        QTest::newRow("own text") << QStringLiteral("(нет)");
    }
    void nullFieldAndEmptyValue()
    {
        QFETCH(QString, emptyValue);
        LookupForm f;
        f.lcb->setEmptyValue(emptyValue);
        f.toAgreement(2);
        QCOMPARE(f.lcb->text(), emptyValue);
        QVERIFY(!f.lcb->Located());
        f.lcb->RefreshFromDataField();
        QCOMPARE(f.lcb->KeyText(), emptyValue);
        QVERIFY(f.lcb->KeyValue().isNull());

        f.toAgreement(1);
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан"));
        QCOMPARE(f.lcb->KeyValue().toString(), QStringLiteral("4"));
        if (emptyValue.isEmpty()) {
            f.lcb->setKeyValue(QVariant());
            QCOMPARE(f.agr.state(), Dataset::State::Edit);
            QVERIFY(f.agr.fieldByName(QStringLiteral("Lst"))->isNull());
            QVERIFY(f.lcb->KeyValue().isNull());
            QCOMPARE(f.lcb->text(), QString());
        } else {
            // A text that is no number: the field refuses it, nothing else changes.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, f.lcb->setKeyValue(QVariant()));
            QCOMPARE(f.key().toLongLong(), 4);
            QCOMPARE(f.lcb->KeyText(), QStringLiteral("4"));
            QVERIFY(!f.lcb->SavedValue());
        }
    }

    // A key that the list does not hold shows what UnfindedValue says, without an error.
    void unfindedValue_data()
    {
        QTest::addColumn<int>("unfinded");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing") << int(rxufNone) << QString();
        QTest::newRow("last found") << int(rxufLastSuccessful) << QStringLiteral("Банан");
        QTest::newRow("the key") << int(rxufOriginal) << QStringLiteral("99");
    }
    void unfindedValue()
    {
        QFETCH(int, unfinded);
        QFETCH(QString, shown);
        LookupForm f;
        f.lcb->setUnfindedValue(TpelmoDBValueVariant(unfinded));
        f.lcb->setOnlyFromListValues(true);
        f.toAgreement(3);
        QVERIFY(!f.lcb->Located());
        QCOMPARE(f.lcb->KeyText(), QStringLiteral("99"));
        QCOMPARE(f.lcb->text(), shown);
        QCOMPARE(f.listName(), QStringLiteral("Банан")); // the list stays where it stood
        QVERIFY(f.box()->font().strikeOut());
        QVERIFY(shownMessages().isEmpty());
    }

    void lookupDisplayIsSplitAtSemicolons_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two names") << "Nm;Tel" << QStringList{"Nm", "Tel"};
        QTest::newRow("trailing semicolon") << "Nm;Tel;" << QStringList{"Nm", "Tel"};
        QTest::newRow("leading semicolon") << ";Nm" << QStringList{"", "Nm"};
        QTest::newRow("names as they stand") << " Nm ;Tel" << QStringList{" Nm ", "Tel"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void lookupDisplayIsSplitAtSemicolons()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, names);
        TpelmoDBLookupEdit lcb;
        lcb.setLookupDisplay(display);
        QCOMPARE(lcb.DisplayFieldNames(), names);
        QCOMPARE(TpelmoCustomDBLookupEdit::splitLookupDisplay(display), names);
    }

    void displayValuesOfTheShownRecord()
    {
        LookupForm f;
        f.lst.fieldByName(QStringLiteral("Tel"))->setDisplayWidth(7);
        f.lcb->setLookupDisplay(QStringLiteral("Tel;Nm"));
        f.lcb->setLookupDisplayIndex(1);
        f.lcb->setLookupSource(nullptr); // the list takes the new fields at its next activation
        f.lcb->setLookupSource(&f.dsLst);
        QVERIFY(f.lcb->ListActive());
        QCOMPARE(f.lcb->DisplayValues().size(), 2);
        QCOMPARE(f.lcb->DisplayValues().at(0).text, QStringLiteral("104"));
        QCOMPARE(f.lcb->DisplayValues().at(0).width, 7);
        QCOMPARE(f.lcb->DisplayValues().at(1).text, QStringLiteral("Банан"));
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан"));
        QCOMPARE(f.lcb->displayField()->fieldName(), QStringLiteral("Nm"));
    }

    // Typed text after the pause: without OnlyFromListValues a text that is not exactly a
    // display text empties the value; with it the value never changes and unmatched text is
    // struck out.
    void typedTexts_data()
    {
        QTest::addColumn<bool>("onlyFromList");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("struckOut");
        QTest::addColumn<bool>("open");
        QTest::newRow("partial, free") << false << "Ана" << QVariant() << false << true;
        QTest::newRow("complete in another case, free") << false << "гРУША" << QVariant(4) << false << true;
        QTest::newRow("no match, free") << false << "zzz" << QVariant() << false << false;
        QTest::newRow("partial, list only") << true << "Ана" << QVariant(4) << false << true;
        QTest::newRow("no match, list only") << true << "zzz" << QVariant(4) << true << false;
    }
    void typedTexts()
    {
        QFETCH(bool, onlyFromList);
        QFETCH(QString, typed);
        QFETCH(QVariant, key);
        QFETCH(bool, struckOut);
        QFETCH(bool, open);
        LookupForm f;
        f.lcb->setOnlyFromListValues(onlyFromList);
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), typed);
        // Nothing is searched until the pause; the list shows its searching picture.
        QVERIFY(f.lcb->searchDelay()->isActive());
        QVERIFY(f.popup()->isVisible());
        QVERIFY(f.popup()->searchingPicture()->isVisible());
        QCOMPARE(f.listName(), QStringLiteral("Банан"));
        WAIT_FOR_SEARCH(f.lcb);
        QCOMPARE(f.box()->text(), typed);
        QCOMPARE(f.key().isValid(), key.isValid());
        if (key.isValid())
            QCOMPARE(f.key().toLongLong(), key.toLongLong());
        QCOMPARE(f.box()->font().strikeOut(), struckOut);
        QCOMPARE(f.popup()->isVisible(), open);
        QVERIFY(!f.popup()->searchingPicture()->isVisible());
        QVERIFY(!f.box()->isReadOnly());
        if (onlyFromList && struckOut) {
            // Enter with the list closed brings the value's text back.
            QTest::keyClick(f.box(), Qt::Key_Return);
            QCOMPARE(f.box()->text(), QStringLiteral("Банан"));
            QVERIFY(!f.box()->font().strikeOut());
        }
        QVERIFY(shownMessages().isEmpty());
    }

    // Part of a name, the pause, Enter: the record found is written into the data field.
    void enterTakesTheRecordFound()
    {
        LookupForm f;
        f.lcb->setOnlyFromListValues(true);
        f.lcb->setSearchOnlyFromBegin(false);
        QStringList events;
        auto record = [&](void (TpelmoCustomDBLookupEdit::*told)(), const char* name) {
            QObject::connect(f.lcb, told, f.lcb, [&events, name] { events << QLatin1String(name); });
        };
        record(&TpelmoCustomDBLookupEdit::OnSelect, "select");
        record(&TpelmoCustomDBLookupEdit::OnClosePopup, "close");
        record(&TpelmoCustomDBLookupEdit::OnChangedDataField, "data field");
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("ШН"));
        WAIT_FOR_SEARCH(f.lcb);
        QCOMPARE(f.listName(), QStringLiteral("Вишня"));
        QVERIFY(f.popup()->isVisible());
        QTest::keyClick(f.box(), Qt::Key_Return);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        QCOMPARE(f.key().toLongLong(), 6);
        QCOMPARE(f.lcb->text(), QStringLiteral("Вишня"));
        QVERIFY(f.lcb->Located());
        QVERIFY(f.box()->hasFocus());
        QCOMPARE(events, (QStringList{"close", "data field", "select"}));
        QCOMPARE(f.lcb->SavedValue().value_or(QVariant()).toLongLong(), 4);
        f.agr.post();
        QCOMPARE(f.d.db.scalar(QStringLiteral("SELECT Lst FROM Agr WHERE AgrID = 1")).toLongLong(), 6);
    }

    // Keys in the text box: Page Up and Down move the open list by DropDownCount - 1, Up on
    // the first record closes it, Down opens a closed list.
    void navigationKeys()
    {
        LookupForm f;
        QVERIFY(f.ready());
        QCOMPARE(f.lst.currentIndex(), 3);
        QTest::keyClick(f.box(), Qt::Key_Down);
        QVERIFY(f.popup()->isVisible());
        QCOMPARE(f.lst.currentIndex(), 3); // opening does not move
        QTest::keyClick(f.box(), Qt::Key_PageDown);
        QCOMPARE(f.lst.currentIndex(), 10);
        QTest::keyClick(f.box(), Qt::Key_PageUp);
        QCOMPARE(f.lst.currentIndex(), 3);
        QTest::keyClick(f.box(), Qt::Key_Down);
        QCOMPARE(f.lst.currentIndex(), 4);
        // The grid's highlighted row follows; the box keeps its text and the focus.
        QCOMPARE(f.popup()->grid()->currentIndex().row(), 4);
        QCOMPARE(f.box()->text(), QStringLiteral("Банан"));
        QVERIFY(f.box()->hasFocus());
        f.lst.first();
        QVERIFY(f.popup()->isVisible());
        QTest::keyClick(f.box(), Qt::Key_Up);
        QVERIFY(!f.popup()->isVisible());
        // Enter with the list closed takes nothing.
        QTest::keyClick(f.box(), Qt::Key_Return);
        QCOMPARE(f.agr.state(), Dataset::State::Browse);

        f.lcb->setDropDownCount(3);
        QTest::keyClick(f.box(), Qt::Key_Down);
        QTest::keyClick(f.box(), Qt::Key_PageDown);
        QCOMPARE(f.lst.currentIndex(), 2);
    }

    // Escape in browse state shows the field's value again; while the row is edited it gives
    // the field back its value from before the control's last write, once.
    void escape()
    {
        LookupForm f;
        f.lcb->setOnlyFromListValues(true);
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("zzz"));
        WAIT_FOR_SEARCH(f.lcb);
        QVERIFY(f.box()->font().strikeOut());
        QTest::keyClick(f.box(), Qt::Key_Escape);
        QCOMPARE(f.box()->text(), QStringLiteral("Банан"));
        QVERIFY(!f.box()->font().strikeOut());

        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("Груш"));
        WAIT_FOR_SEARCH(f.lcb);
        QTest::keyClick(f.box(), Qt::Key_Return);
        QCOMPARE(f.key().toLongLong(), 7);
        QTest::keyClick(f.box(), Qt::Key_Escape);
        QCOMPARE(f.key().toLongLong(), 4);
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан"));
        QVERIFY(!f.lcb->SavedValue());
        QTest::keyClick(f.box(), Qt::Key_Escape);
        QCOMPARE(f.key().toLongLong(), 4);
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
    }

    // Escape within the pause after a keystroke ends the search: every later opening of the list
    // shows its rows, not the searching picture.
    void escapeInTheSearchPauseEndsTheSearch_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("opened by the button") << true;
        QTest::newRow("opened by Down") << false;
    }
    void escapeInTheSearchPauseEndsTheSearch()
    {
        QFETCH(bool, byButton);
        LookupForm f;
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("В"));
        QVERIFY(f.popup()->isVisible());
        QVERIFY(f.popup()->searchingPicture()->isVisible());
        QTest::keyClick(f.box(), Qt::Key_Escape);
        QVERIFY(!f.popup()->isVisible());
        QVERIFY(!f.lcb->searchDelay()->isActive());
        for (int opening = 0; opening < 2; ++opening) {
            if (byButton)
                QTest::mouseClick(f.lcb->button(), Qt::LeftButton);
            else
                QTest::keyClick(f.box(), Qt::Key_Down);
            QVERIFY(f.popup()->isVisible());
            QVERIFY(!f.popup()->searchingPicture()->isVisible());
            QVERIFY(f.popup()->grid()->isVisible());
            QTest::keyClick(f.box(), Qt::Key_Escape);
            QVERIFY(!f.popup()->isVisible());
        }
    }

    // Leaving the text box closes the list, unless the mouse pointer is over the list.
    void leavingTheBox_data()
    {
        QTest::addColumn<bool>("pointerOverList");
        QTest::newRow("pointer over the list") << true;
        QTest::newRow("pointer elsewhere") << false;
    }
    void leavingTheBox()
    {
        QFETCH(bool, pointerOverList);
        LookupForm f;
        f.lcb->setOnlyFromListValues(true);
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("zzz"));
        QVERIFY(f.popup()->isVisible()); // open while the search waits
        f.lcb->searchDelay()->stop();
        const QRect list = f.popup()->frameGeometry();
        QCursor::setPos(pointerOverList ? list.center() : list.bottomRight() + QPoint(50, 50));
        f.other->setFocus();
        QCOMPARE(f.popup()->isVisible(), pointerOverList);
        QCOMPARE(f.box()->text(), pointerOverList ? QStringLiteral("zzz") : QStringLiteral("Банан"));
        QCursor::setPos(QPoint(0, 0));
    }

    // Without direct input a press in the text box opens and closes the list; read-only, the
    // button is disabled and nothing opens.
    void directInputAndReadOnly()
    {
        LookupForm f;
        QVERIFY(f.ready());
        QVERIFY(f.lcb->button()->isEnabled());
        f.lcb->setDirectInput(false);
        QVERIFY(f.box()->isReadOnly());
        QTest::mouseClick(f.box(), Qt::LeftButton);
        QVERIFY(f.popup()->isVisible());
        QTest::mouseClick(f.box(), Qt::LeftButton);
        QVERIFY(!f.popup()->isVisible());

        f.lcb->setDirectInput(true);
        f.lcb->setReadOnly(true);
        QVERIFY(f.box()->isReadOnly());
        QVERIFY(!f.lcb->button()->isEnabled());
        QTest::mouseClick(f.lcb->button(), Qt::LeftButton);
        f.lcb->ButtonAction();
        QTest::mouseClick(f.box(), Qt::LeftButton);
        QVERIFY(!f.popup()->isVisible());
        // Down still moves the list; the shown value stays.
        QTest::keyClick(f.box(), Qt::Key_Down);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(f.lst.currentIndex(), 4);
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан"));
        f.lcb->setKeyValue(7); // read-only: only the key text changes
        QCOMPARE(f.agr.state(), Dataset::State::Browse);
        QCOMPARE(f.lcb->text(), QStringLiteral("Груша"));

        f.lcb->setReadOnly(false);
        f.lcb->setEnabled(false);
        QVERIFY(!f.lcb->button()->isEnabled());
        f.lcb->setEnabled(true);
        QVERIFY(f.lcb->button()->isEnabled());
        f.lcb->setLookupSource(nullptr);
        QVERIFY(!f.lcb->button()->isEnabled());
        QVERIFY(f.lcb->KeyValue().isNull());
    }

    // The button toggles the list and tells OnButtonClick first.
    void buttonAction()
    {
        LookupForm f;
        QSignalSpy clicks(f.lcb, &TpelmoCustomDBLookupEdit::OnButtonClick);
        QSignalSpy closings(f.lcb, &TpelmoCustomDBLookupEdit::OnClosePopup);
        QList<bool> openWhenTold;
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnButtonClick, f.lcb,
                         [&] { openWhenTold << f.popup()->isVisible(); });
        QVERIFY(f.ready());
        f.other->setFocus();
        QTest::mouseClick(f.lcb->button(), Qt::LeftButton);
        QVERIFY(f.popup()->isVisible());
        QVERIFY(f.box()->hasFocus());
        QVERIFY(f.lcb->Focused());
        QTest::mouseClick(f.lcb->button(), Qt::LeftButton);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(closings.count(), 1);
        QCOMPARE(openWhenTold, (QList<bool>{false, true})); // told before the list opens or closes
        // The base class never opens its list.
        TpelmoCustomDBLookupEdit base;
        base.setLookupSource(&f.dsLst);
        base.ShowPopup();
        QVERIFY(!base.popup()->isVisible());
    }

    // A height below the minimum is taken from a control at least as high; the next change of
    // its bounds brings it back to the minimum.
    void minimumHeight()
    {
        QWidget window;
        auto* lcb = new TpelmoDBLookupEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        lcb->setGeometry(10, 10, 200, 30);
        QCOMPARE(lcb->height(), 30);
        lcb->setGeometry(10, 10, 200, 15);
        QCOMPARE(lcb->height(), 15);
        lcb->move(20, 20);
        QCOMPARE(lcb->height(), TpelmoCustomDBLookupEdit::MinHeight);
        lcb->setGeometry(10, 10, 200, 15);
        lcb->setGeometry(10, 10, 200, 40);
        QCOMPARE(lcb->height(), TpelmoCustomDBLookupEdit::MinHeight);
    }

    // The same data source, or the same dataset through two sources, on both sides.
    void circularLinksAreRefused()
    {
        LookupForm f;
        QString message;
        try {
            f.lcb->setLookupSource(&f.dsAgr);
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("SCircularDataLink"));
        QVERIFY(!f.lcb->ListActive());
        DataSource again(QStringLiteral("dsAgr2"), &f.agr);
        TpelmoDBLookupEdit lcb;
        lcb.setDataField(QStringLiteral("Lst"));
        lcb.setLookupField(QStringLiteral("AgrID"));
        lcb.setLookupDisplay(QStringLiteral("Note"));
        lcb.setLookupSource(&again);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, lcb.setDataSource(&f.dsAgr));
        QVERIFY(!lcb.dataFieldObject());
        lcb.setLookupSource(nullptr);
    }

    // The focus coming into the control and leaving it, and a click on the control itself, are
    // told; the click before the button's action that it starts.
    void focusAndClickEvents()
    {
        LookupForm f;
        QStringList events;
        auto record = [&](void (TpelmoCustomDBLookupEdit::*told)(), const char* name) {
            QObject::connect(f.lcb, told, f.lcb, [&events, name] { events << QLatin1String(name); });
        };
        record(&TpelmoCustomDBLookupEdit::OnEnter, "enter");
        record(&TpelmoCustomDBLookupEdit::OnExit, "exit");
        record(&TpelmoCustomDBLookupEdit::OnClick, "click");
        record(&TpelmoCustomDBLookupEdit::OnButtonClick, "button");
        QVERIFY(f.ready());
        f.other->setFocus();
        events.clear();
        f.box()->setFocus();
        QCOMPARE(events, QStringList{"enter"});
        f.other->setFocus();
        QCOMPARE(events, (QStringList{"enter", "exit"}));
        events.clear();
        QTest::mouseClick(f.lcb, Qt::LeftButton, {}, QPoint(1, 1));
        // The press gives the focus to the text box; the click then opens the list.
        QCOMPARE(events, (QStringList{"enter", "click", "button"}));
        QVERIFY(f.popup()->isVisible());
    }

    // Writing the key: the data link reports the field first, then the control tells of its
    // write; the list follows to the new record.
    void keyValueEvents()
    {
        LookupForm f;
        QStringList events;
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnChangedKeyValue, f.lcb,
                         [&] { events << QStringLiteral("key ") + f.lcb->KeyText(); });
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnChangedDataField, f.lcb,
                         [&] { events << QStringLiteral("field"); });
        QObject::connect(f.lcb, &TpelmoCustomDBLookupEdit::OnChangedText, f.lcb,
                         [&] { events << QStringLiteral("text ") + f.lcb->text(); });
        f.lcb->setKeyValue(qint64(7));
        QCOMPARE(events, (QStringList{"text Груша", "key 7", "field", "key 7"}));
        QCOMPARE(f.listName(), QStringLiteral("Груша"));
        QCOMPARE(f.lcb->SavedValue().value_or(QVariant()).toLongLong(), 4);
        events.clear();
        f.lcb->setKeyValue(QStringLiteral("7")); // the same key: nothing
        QVERIFY(events.isEmpty());
        // A text that is no number reaches the caller; a handler shows it once.
        runHandler([&] { f.lcb->setKeyValue(QStringLiteral("семь")); });
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(f.key().toLongLong(), 7);
        QCOMPARE(f.lcb->KeyText(), QStringLiteral("7"));
    }

    // The record shown was changed elsewhere: the text follows. Another dataset row, moved to by
    // the data source, shows its own record.
    void followsBothDatasets()
    {
        LookupForm f;
        f.lst.edit();
        f.lst.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Банан спелый"));
        f.lst.post();
        QCOMPARE(f.lcb->text(), QStringLiteral("Банан спелый"));
        f.toAgreement(4);
        QCOMPARE(f.lcb->text(), QStringLiteral("Абрикос"));
        QCOMPARE(f.listName(), QStringLiteral("Абрикос"));
        f.lcb->setDataSource(nullptr);
        QCOMPARE(f.lcb->text(), QString());
        QVERIFY(f.lcb->KeyValue().isNull());
    }

    // Typing faster than the delay runs one search, after the last key.
    void oneSearchAfterTheLastKey()
    {
        LookupForm f;
        f.lcb->setSearchOnlyFromBegin(false);
        ChangeCounter counter;
        counter.setDataSource(&f.dsLst);
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("ШН"));
        QTest::qWait(100);
        typeText(f.box(), QStringLiteral("Я"));
        QCOMPARE(counter.changes, 0);
        WAIT_FOR_SEARCH(f.lcb);
        QCOMPARE(counter.changes, 1);
        QCOMPARE(f.listName(), QStringLiteral("Вишня"));
        counter.setDataSource(nullptr);
    }

    // OnUTF8KeyPress sees every character first and may change or swallow it.
    void characterHandler()
    {
        LookupForm f;
        f.lcb->OnUTF8KeyPress = [](QObject*, QString& key) {
            if (key == QStringLiteral("ё"))
                key = QStringLiteral("е");
            else if (key == QLatin1String("\x1b"))
                key.clear();
        };
        QVERIFY(f.ready());
        f.box()->selectAll();
        typeText(f.box(), QStringLiteral("ёж"));
        QCOMPARE(f.box()->text(), QStringLiteral("еж"));
        QTest::keyClick(f.box(), Qt::Key_Escape); // swallowed: the list stays open
        QVERIFY(f.popup()->isVisible());
        WAIT_FOR_SEARCH(f.lcb);
        QCOMPARE(f.listName(), QStringLiteral("Ежевика"));
    }
};

QTEST_MAIN(TestLookupEdit)
#include "tst_lookupedit.moc"
