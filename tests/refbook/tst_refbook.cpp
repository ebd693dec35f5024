#include "base/Dialogs.h"
#include "base/Settings.h"
#include "controls/DBGrid.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"
#include "dataset/DatasetModel.h"
#include "refbook/ExportGrid.h"
#include "refbook/HdBkLookupCombo.h"
#include "refbook/HdBkTexts.h"
#include "refbook/TfrmHdBk.h"
#include "tests/refbook/RefBookFixture.h"
#include "tests/support/DeskFile.h"
#include "tests/support/WithoutWriteAccess.h"
#include "ui_TfrmHdBk.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>

using namespace arenda;
using namespace testsupport;

namespace {

// Three clients (Петров is on an agreement) and one manufacturer; with types, two types and one
// tool of the second.
QString deskRows(bool withTypes)
{
    // The insertion order sets the keys the later rows refer to: client 2 is Петров, type 2 is
    // Болгарка. The missing phone of Петров and the semicolon and quotes in the address of Сидоров
    // are needed by the picker and export tests.
    QString rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Tel) VALUES ('Иванов И.И.', '1234 567890', '555-12-34');
INSERT INTO Clnt (Nm, Tel) VALUES ('Петров П.П.', NULL);
INSERT INTO Clnt (Nm, Adr) VALUES ('Сидоров С.С.', 'ул. Ленина; д. "5"');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:30:00', '1', 2, '2019-12-03 10:30:00', 0);
)");
    // Without this part the types table stays empty, which the deletion test uses.
    if (withTypes)
        rows += QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Болгарка');"
                               "INSERT INTO RntObj (Tp, Brnd, Mdl) VALUES (2, 1, 'GWS 750');");
    return rows;
}

// The data module on a desk's file with those rows, and the book dialog.
struct Desk : DeskFile
{
    // Declared before the dialog, so it is destroyed after it: members go in reverse order, and
    // the dialog never outlives the datasets it is bound to.
    std::unique_ptr<TDM> dm;
    TfrmHdBk dlg;

    explicit Desk(bool withTypes = true) : DeskFile(deskRows(withTypes))
    {
        // OpenDB gets no path or password as arguments, so the shared settings have to be in place
        // before it is called.
        settings().DBPath = path;
        settings().DBPassword = DeskPassword;
        dm = std::make_unique<TDM>();
        QString error;
        dm->OpenDB(error);
        // Ends the whole run, because no test can mean anything without an open database.
        if (!error.isEmpty())
            qFatal("OpenDB: %s", qPrintable(error));
        // Messages raised while opening are dropped, so a test counts only its own.
        clearShownMessages();
    }
    ~Desk() { clearShownMessages(); }

    // Shows the clients book with four columns; the field list and the title list run in parallel.
    // A non-empty `resultField` makes the dialog a picker that returns that field of the chosen
    // record, an empty one makes it an editor.
    QVariant clients(const QString& resultField, const std::function<void()>& act)
    {
        return showAndAct(
            dlg,
            [&] {
                return dlg.ShowRefBook(&dm->tbClnt,
                                       {QStringLiteral("Nm"), QStringLiteral("Psprt"), QStringLiteral("Adr"),
                                        QStringLiteral("Tel")},
                                       {rstr::rs001(), rstr::rs002(), rstr::rs003(), rstr::rs004()},
                                       rstr::rs005(), QStringLiteral("ClntID"), resultField);
            },
            act);
    }

    Ui::TfrmHdBk& ui() { return *dlg.form(); }
    // Returns the number setRecNo() expects, counted from 1, while valueAt() counts from 0. A name
    // that is not found gives 0. The search reads by row index and does not need to move the
    // current record.
    int recordOf(const QString& name)
    {
        Field* nm = dm->tbClnt.fieldByName(QStringLiteral("Nm"));
        for (int i = 0; i < dm->tbClnt.recordCount(); ++i)
            if (dm->tbClnt.valueAt(i, *nm).toString() == name)
                return i + 1;
        return 0;
    }
};

// Types text key by key (any alphabet).
void typeText(QWidget* widget, const QString& text)
{
    // The character travels as the text of the event, with no key code, because Cyrillic letters
    // have none among the plain key helpers. One event is sent for each character, so the widget
    // reacts after every letter as it does to real typing.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestRefBook : public QObject
{
    Q_OBJECT

private slots:
    // Set once before the tests, since the amounts in the export are formatted for this locale: a
    // decimal comma and grouped thousands.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Two ways to confirm and three to leave. The last row confirms a record whose result field is
    // null: Петров has no phone, so OK gives 0, just like a cancelled choice.
    void pickerResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("resultField");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("returnsKey");
        QTest::newRow("OK") << "ok"
                            << "ClntID"
                            << "Петров П.П." << true;
        QTest::newRow("double-click") << "dblclick"
                                      << "ClntID"
                                      << "Сидоров С.С." << true;
        QTest::newRow("Отмена") << "cancel"
                                << "ClntID"
                                << "Петров П.П." << false;
        QTest::newRow("close box") << "close"
                                   << "ClntID"
                                   << "Петров П.П." << false;
        QTest::newRow("Escape") << "escape"
                                << "ClntID"
                                << "Петров П.П." << false;
        QTest::newRow("OK on a null result field") << "ok"
                                                   << "Tel"
                                                   << "Петров П.П." << false;
    }

    void pickerResult()
    {
        QFETCH(QString, how);
        QFETCH(QString, resultField);
        QFETCH(QString, client);
        QFETCH(bool, returnsKey);
        Desk d;
        qint64 expected = 0;
        const QVariant result = d.clients(resultField, [&] {
            QVERIFY(d.ui().pnlBtn->isVisible());
            d.dm->tbClnt.setRecNo(d.recordOf(client));
            // The key is taken from the current record before closing, because the dialog lets go
            // of the dataset when it ends.
            expected = d.dm->tbClnt.fieldByName(QStringLiteral("ClntID"))->asInteger();
            if (how == QLatin1String("ok"))
                QTest::mouseClick(d.ui().btOk, Qt::LeftButton);
            else if (how == QLatin1String("dblclick"))
                emit d.ui().dbg->doubleClicked(d.ui().dbg->currentIndex());
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(d.ui().btCancel, Qt::LeftButton);
            else if (how == QLatin1String("close"))
                d.dlg.close();
            else
                QTest::keyClick(&d.dlg, Qt::Key_Escape);
            QVERIFY(!d.dlg.isVisible());
        });
        // A null result converts to 0 too, so the ways of leaving without a choice compare alike.
        QCOMPARE(result.toLongLong(), returnsKey ? expected : 0);
        // Guards against a hollow success in which both the result and the expected key are 0.
        QVERIFY(returnsKey ? expected != 0 : true);
        QVERIFY(!d.dlg.DtSourc.dataset()); // unbound between showings
    }

    // Without a result field there is no button panel, and a double-click marks the record as
    // chosen but leaves the dialog open for further work.
    void editorModeDoubleClickKeepsTheDialogOpen()
    {
        Desk d;
        bool stayed = false;
        const QVariant result = d.clients(QString(), [&] {
            QVERIFY(!d.ui().pnlBtn->isVisible());
            emit d.ui().dbg->doubleClicked(d.ui().dbg->currentIndex());
            // Only noted here and checked after the showing, since the next lines close the
            // dialog.
            stayed = d.dlg.isVisible();
            QVERIFY(d.dlg.RecordChosen());
            d.dlg.close();
        });
        QVERIFY(stayed);
        // The result is a zero and not an invalid variant.
        QCOMPARE(result, QVariant(0));
    }

    // The value is set on the dataset without a post, so only closing the dialog can have saved
    // it.
    void closingPostsAHalfEditedRecord()
    {
        Desk d;
        d.clients(QStringLiteral("ClntID"), [&] {
            d.dm->tbClnt.setRecNo(d.recordOf(QStringLiteral("Иванов И.И.")));
            d.dm->tbClnt.edit();
            d.dm->tbClnt.fieldByName(QStringLiteral("Tel"))->setValue(QStringLiteral("999"));
            QTest::mouseClick(d.ui().btCancel, Qt::LeftButton); // Cancel saves too
            // Has to hold here: showAndAct() cancels a pending edit on a dialog that is still
            // open, which would throw the new phone away.
            QVERIFY(!d.dlg.isVisible());
        });
        QCOMPARE(d.dm->tbClnt.state(), Dataset::State::Browse);
        // Asks the database itself, because the dataset could show the value without having stored
        // it.
        QCOMPARE(d.scalar(QStringLiteral("SELECT Tel FROM Clnt WHERE Nm = 'Иванов И.И.'")).toString(),
                 QStringLiteral("999"));
    }

    // The handler rejects a client without a name. The first close therefore fails with the new
    // record still in insert state; once the name is set, the second close posts it and goes
    // through.
    void closingWithARecordThatCannotBePostedStaysOpen()
    {
        Desk d;
        d.dm->tbClnt.beforePost = [](Dataset& ds) {
            if (ds.fieldByName(QStringLiteral("Nm"))->isNull())
                throw DatabaseError(QStringLiteral("Укажите наименование."));
        };
        bool stayed = false;
        d.clients(QString(), [&] {
            d.dlg.btAddClick();
            QCOMPARE(d.dm->tbClnt.state(), Dataset::State::Insert);
            d.dlg.close();
            stayed = d.dlg.isVisible();
            // The rejected record must still be pending, or the text typed so far would be lost.
            QCOMPARE(d.dm->tbClnt.state(), Dataset::State::Insert);
            d.dm->tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Новиков Н.Н."));
            d.dlg.close();
        });
        QVERIFY(stayed);
        // One message for two attempts to close: the second one succeeded silently.
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        QCOMPARE(shownMessages().first().text, QStringLiteral("Укажите наименование."));
        QCOMPARE(d.scalar(QStringLiteral("SELECT count(*) FROM Clnt WHERE Nm = 'Новиков Н.Н.'")).toInt(), 1);
    }

    // Only the free client with the answer Yes ends in a deletion. The other rows stop at the
    // answer, at a reference from an agreement, at an empty table or in the handler that runs
    // before the database is asked.
    void deleteRecord_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("a free client") << "free" << true;
        QTest::newRow("answered No") << "free" << false;
        QTest::newRow("a client on an agreement") << "onAgreement" << true;
        QTest::newRow("an empty table") << "empty" << true;
        QTest::newRow("refused before the database") << "beforeDelete" << true;
    }

    void deleteRecord()
    {
        QFETCH(QString, what);
        QFETCH(bool, answerYes);
        // Only the "empty" case leaves out the types, so that tbTp has no record to delete.
        Desk d(what != QLatin1String("empty"));
        Dataset* ds = &d.dm->tbClnt;
        QString name = QStringLiteral("Иванов И.И.");
        if (what == QLatin1String("onAgreement"))
            name = QStringLiteral("Петров П.П.");
        if (what == QLatin1String("empty"))
            ds = &d.dm->tbTp;
        if (what == QLatin1String("beforeDelete"))
            ds->beforeDelete = [](Dataset&) { throw DatabaseError(QStringLiteral("Удаление запрещено")); };
        const int before = ds->recordCount();
        showAndAct(
            d.dlg,
            [&] {
                // Key and column come from fields 0 and 1 of the dataset, so one call serves both
                // the clients and the types.
                return d.dlg.ShowRefBook(ds, {ds->field(1)->fieldName()}, {rstr::rs006()},
                                         QStringLiteral("Книга"), ds->field(0)->fieldName(), QString());
            },
            [&] {
                // Only clients can be found by name; the types table is empty here and has no
                // record to go to.
                if (ds == &d.dm->tbClnt)
                    ds->setRecNo(d.recordOf(name));
                // Cleared just before the click, so that the first message counted is the
                // confirmation question.
                clearShownMessages();
                // The answer is queued beforehand because the question is asked while the click is
                // still being handled.
                setNextAnswer(answerYes ? Answer::Yes : Answer::No);
                QTest::mouseClick(d.ui().btDel, Qt::LeftButton);
            });
        const QList<ShownMessage> shown = shownMessages();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().type, MessageType::Warning);
        QCOMPARE(shown.first().text, QStringLiteral("Удалить запись ?"));
        QCOMPARE(shown.first().buttons, MessageButtons::YesNo);
        const bool deleted = what == QLatin1String("free") && answerYes;
        // Deleting takes away exactly one record; in the other cases the count stays as it was
        // before the showing.
        QCOMPARE(ds->recordCount(), deleted ? before - 1 : before);
        if (what == QLatin1String("onAgreement")) {
            // The guarded dataset's one warning; the row stays.
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.at(1).type, MessageType::Warning);
            QVERIFY(shown.at(1).text.startsWith(rstr::rs015()));
            QCOMPARE(d.scalar(QStringLiteral("SELECT count(*) FROM Clnt WHERE Nm = 'Петров П.П.'")).toInt(),
                     1);
        } else if (what == QLatin1String("beforeDelete")) {
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.at(1).type, MessageType::Error);
            // The comparison is exact: the text of the exception appears twice, with a space
            // between, after a \n\r break.
            QCOMPARE(shown.at(1).text, QStringLiteral("Невозможно удалить запись.\n\rДрайвер БД сообщает:"
                                                      "Удаление запрещено Удаление запрещено"));
        } else {
            // On the empty table the question is still asked, but answering Yes brings neither an
            // error nor a second message.
            QCOMPARE(shown.size(), 1);
        }
        // Confirmed in the database too, since a row could vanish from the dataset alone.
        if (what == QLatin1String("free"))
            QCOMPARE(d.scalar(QStringLiteral("SELECT count(*) FROM Clnt WHERE Nm = 'Иванов И.И.'")).toInt(),
                     answerYes ? 0 : 1);
    }

    // Plain %s takes the next argument and %N:s the one at index N, counted from 0. In "a%sb%s
    // %1:s" these are X, Y and again Y. In "%1:s%s" the first gives Y and moves the position on,
    // so the plain %s asks for index 2, past the two arguments, and adds nothing. A doubled
    // percent sign prints one.
    void formatText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sequential and indexed") << "a%sb%s %1:s"
                                                << "aXbY Y";
        QTest::newRow("index then next") << "%1:s%s"
                                         << "Y";
        QTest::newRow("percent") << "100%% %s"
                                 << "100% X";
    }

    void formatText()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(frm_HdBk::formatText(format, {QStringLiteral("X"), QStringLiteral("Y")}), expected);
    }

    // One dialog object is shown twice with different books. If the first showing left anything
    // behind, the second would have five columns and five menu entries instead of four.
    void eachShowingBuildsColumnsAndSearchMenuAnew()
    {
        Desk d;
        showAndAct(
            d.dlg,
            [&] {
                return d.dlg.ShowRefBook(&d.dm->tbBrnd, {QStringLiteral("BrndNm")}, {rstr::rs006()},
                                         rstr::rs007(), QStringLiteral("BrndID"), QString());
            },
            [&] {
                QCOMPARE(d.dlg.windowTitle(), QStringLiteral("Справочник <Производитель>"));
                QCOMPARE(d.ui().dbg->columnCount(), 1);
                QCOMPARE(d.dlg.pmFind()->actions().size(), 1);
                QCOMPARE(d.ui().lbFind->text(), QStringLiteral("Быстрый поиск по  <Наименование>"));
                QVERIFY(d.ui().lcbHdBkFind->isVisible());
                // The tag holds the index of the column being searched, and a showing starts with
                // the first.
                QCOMPARE(d.ui().lcbHdBkFind->tag(), 0);
                QCOMPARE(d.ui().lcbHdBkFind->lookupDisplay(), QStringLiteral("BrndNm"));
                QCOMPARE(d.ui().lcbHdBkFind->lookupField(), QStringLiteral("BrndID"));
                QCOMPARE(d.dlg.focusWidget(), d.ui().lcbHdBkFind);
                // The export flag is not passed in this call, and without it the button stays
                // hidden.
                QVERIFY(!d.ui().btExport->isVisible());
            });
        // The second showing uses the same dialog object, so its columns and menu replace those of
        // the manufacturers.
        d.clients(QStringLiteral("ClntID"), [&] {
            QCOMPARE(d.ui().dbg->columnCount(), 4);
            QCOMPARE(d.ui().dbg->column(3).title, QStringLiteral("Телефон"));
            QCOMPARE(d.dlg.pmFind()->actions().size(), 4);
            QCOMPARE(d.ui().lcbHdBkFind->lookupField(), QStringLiteral("ClntID"));
            QCOMPARE(d.dlg.IconColumn(), -1);
        });
    }

    // The box lists the records of one column. A match moves the grid's dataset to that record,
    // whether the text is typed or passed to search().
    void quickSearchMovesTheGridToTheTypedRecord()
    {
        Desk d;
        d.clients(QString(), [&] {
            HdBkLookupCombo* box = d.ui().lcbHdBkFind;
            QCOMPARE(box->count(), 3);
            // Lower case on purpose: "си" has to find "Сидоров С.С.".
            typeText(box->lineEdit(), QStringLiteral("си"));
            QCOMPARE(d.dm->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(),
                     QStringLiteral("Сидоров С.С."));
            QCOMPARE(box->lineEdit()->text(), QStringLiteral("Сидоров С.С."));
            // The two typed letters stay and the completed rest is selected, so the next key
            // replaces the suggestion instead of adding to it.
            QCOMPARE(box->lineEdit()->selectedText(), QStringLiteral("доров С.С."));
            QCOMPARE(box->keyValue(), d.dm->tbClnt.fieldByName(QStringLiteral("ClntID"))->value());

            // Another column from the menu: the box lists that column.
            d.dlg.SearchColumnClick(d.dlg.pmFind()->actions().at(1));
            QCOMPARE(d.ui().lbFind->text(), QStringLiteral("Быстрый поиск по  <Паспорт>"));
            QCOMPARE(box->lineEdit()->text(), QString());
            QCOMPARE(box->tag(), 1);
            // search() returns an index from 0 and recordOf() a number from 1, hence the
            // subtraction. Equal positions also show that the list follows the order of the table.
            QCOMPARE(box->search(QStringLiteral("1234")), d.recordOf(QStringLiteral("Иванов И.И.")) - 1);
            QCOMPARE(d.dm->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(),
                     QStringLiteral("Иванов И.И."));
            // Text that matches nothing gives -1.
            QCOMPARE(box->search(QStringLiteral("нет такого")), -1);

            // Rows added in the dialog are found too.
            d.dlg.btAddClick();
            d.dm->tbClnt.fieldByName(QStringLiteral("Psprt"))->setValue(QStringLiteral("9999 000000"));
            d.dm->tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Яковлев"));
            d.dm->tbClnt.post();
            // The list has grown from 3 to 4 by the post alone, without showing the dialog again.
            QCOMPARE(box->count(), 4);
            // Moves off the new record, which is current after the post; otherwise the last check
            // would hold even if the search moved nothing.
            d.dm->tbClnt.first();
            QVERIFY(box->search(QStringLiteral("9999")) >= 0);
            QCOMPARE(d.dm->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Яковлев"));
        });
    }

    // The type shown in the grid comes from another table. Searching that column lists the types
    // themselves, so a match is a type and not a tool, and no record of the grid corresponds to
    // it.
    void quickSearchOnALookupColumnDoesNotMoveTheGrid()
    {
        Desk d;
        showAndAct(
            d.dlg,
            [&] {
                return d.dlg.ShowRefBook(&d.dm->qrRntObj, {QStringLiteral("Mdl"), QStringLiteral("luTp")},
                                         {QStringLiteral("Модель"), QStringLiteral("Тип")},
                                         QStringLiteral("Инструмент"), QStringLiteral("RntObjID"), QString());
            },
            [&] {
                HdBkLookupCombo* box = d.ui().lcbHdBkFind;
                d.dlg.SearchColumnClick(d.dlg.pmFind()->actions().at(1));
                // The box now reads from the types dataset, with that table's own name and key
                // fields.
                QCOMPARE(d.dlg.ds_lcb.dataset(), &d.dm->tbTp);
                QCOMPARE(box->lookupDisplay(), QStringLiteral("TpNm"));
                QCOMPARE(box->lookupField(), QStringLiteral("TpID"));
                QCOMPARE(box->count(), 2);
                // Both positions are noted before the search, so that a move of either dataset is
                // caught afterwards.
                const int tpRecNo = d.dm->tbTp.recNo();
                const int objRecNo = d.dm->qrRntObj.recNo();
                QVERIFY(box->search(QStringLiteral("перф")) >= 0);
                QCOMPARE(box->lineEdit()->text(), QStringLiteral("Перфоратор"));
                QCOMPARE(d.dm->tbTp.recNo(), tpRecNo);
                QCOMPARE(d.dm->qrRntObj.recNo(), objRecNo);
            });
    }

    // Covers column order, restored position, messages and file format in one showing, followed by
    // an export that has to fail.
    void exportWritesTheGridAsShown()
    {
        Desk d;
        const QString file = d.dir.filePath(QStringLiteral("клиенты.csv"));
        // The folder in this path is never created, so the file cannot be opened for writing.
        QString failed = d.dir.filePath(QStringLiteral("нет/клиенты.csv"));
        showAndAct(
            d.dlg,
            [&] {
                // The last argument turns the export button on.
                return d.dlg.ShowRefBook(&d.dm->tbClnt,
                                         {QStringLiteral("Nm"), QStringLiteral("Adr"), QStringLiteral("Tel")},
                                         {rstr::rs001(), rstr::rs003(), rstr::rs004()}, rstr::rs005(),
                                         QStringLiteral("ClntID"), QString(), QString(), true);
            },
            [&] {
                QVERIFY(d.ui().btExport->isVisible());
                QVERIFY(d.ui().tbSpr3->isVisible());
                // The telephone column dragged to the front.
                d.ui().dbg->horizontalHeader()->moveSection(2, 0);
                // Exporting goes through the records, so a position other than the first shows
                // that the old one is restored.
                d.dm->tbClnt.setRecNo(2);
                setNextFileName(file);
                QTest::mouseClick(d.ui().btExport, Qt::LeftButton);
                QCOMPARE(d.dm->tbClnt.recNo(), 2);
                QCOMPARE(shownMessages().last().text, QStringLiteral("Выгрузка завершена."));
                QCOMPARE(shownMessages().last().type, MessageType::Information);
                // Leaves only the messages of the second export to be counted at the end.
                clearShownMessages();
                setNextFileName(failed);
                QTest::mouseClick(d.ui().btExport, Qt::LeftButton);
            });
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding. It
        // takes three bytes, which are skipped before decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5); // header, three rows, the empty rest after the last CR LF
        QCOMPARE(lines.at(0), QStringLiteral("Телефон;ФИО/Наименование;Адрес"));
        // Иванов has no address, so the line ends with the separator and an empty field.
        QCOMPARE(lines.at(1), QStringLiteral("555-12-34;Иванов И.И.;"));
        // An address with a semicolon and quotes is put in quotes as a whole, and each inner quote
        // is doubled: "5" becomes ""5"". The missing phone leaves the line starting with a
        // separator.
        QCOMPARE(lines.at(3), QStringLiteral(";Сидоров С.С.;\"ул. Ленина; д. \"\"5\"\"\""));
        // The failed export: one error box, no file, no completion message.
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        QVERIFY(!QFile::exists(failed));
    }

    // What a spreadsheet would run as a formula is written as text; numbers stay numbers.
    void exportNeverWritesAFormula_data()
    {
        // A leading =, @, tab or carriage return gets an apostrophe. A leading + or - gets one
        // only if the rest is not a number or a telephone: "-5" and "-12-34" stay, "-" alone and
        // "-1+HYPERLINK(...)" do not. An = further inside is left alone. CSV quoting comes after
        // the apostrophe, so "=A1;B1" turns into "'=A1;B1" inside the quotes.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("written");
        QTest::newRow("=") << "=1+2"
                           << "'=1+2";
        QTest::newRow("@") << "@SUM(A1:A9)"
                           << "'@SUM(A1:A9)";
        QTest::newRow("+ with a command") << "+cmd|' /C calc'!A0"
                                          << "'+cmd|' /C calc'!A0";
        QTest::newRow("- with a function") << "-1+HYPERLINK(\"http://x\")"
                                           << "\"'-1+HYPERLINK(\"\"http://x\"\")\"";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        QTest::newRow("= and a separator") << "=A1;B1"
                                           << "\"'=A1;B1\"";
        QTest::newRow("- alone") << "-"
                                 << "'-";
        QTest::newRow("plain negative number") << "-5"
                                               << "-5";
        QTest::newRow("number with decimals") << "+2,5"
                                              << "+2,5";
        QTest::newRow("telephone") << "+7 (912) 345-67-89"
                                   << "+7 (912) 345-67-89";
        QTest::newRow("telephone with a dash first") << "-12-34"
                                                     << "-12-34";
        QTest::newRow("= inside") << "GBH 2=26"
                                  << "GBH 2=26";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Calls ExportGrid on a grid built here, without the dialog, so that only the content of the
    // file is in question.
    void exportNeverWritesAFormula()
    {
        QFETCH(QString, model);
        QFETCH(QString, written);
        Desk d;
        Dataset& tools = d.dm->qrRntObj;
        // The desk has a single tool, so the current record is the one that gets exported.
        tools.edit();
        tools.fieldByName(QStringLiteral("Mdl"))->setValue(model);
        tools.post();
        // A negative amount the file got before the desk refused them.
        d.dm->DB.exec(QStringLiteral("UPDATE RntObj SET RntPrc = %1").arg(Money::fromWhole(-1500).units()));
        // The update went straight to the database, so the dataset has to read its rows again
        // before the export.
        tools.refresh();
        DBGrid grid;
        DataSource source(QString(), &tools);
        grid.setDataSource(&source);
        grid.addColumn(QStringLiteral("Mdl"), QStringLiteral("Модель"), 100);
        grid.addColumn(QStringLiteral("RntPrc"), QStringLiteral("Тариф"), 100);
        const QString file = d.dir.filePath(QStringLiteral("инструмент.csv"));
        ExportGrid(&grid, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll().mid(3));
        // The thousands separator is asked from the locale, because it is a kind of space that is
        // hard to tell apart in source text.
        const QString money = QStringLiteral("-1") +
                              QLocale(QLocale::Russian, QLocale::Russia).groupSeparator() +
                              QStringLiteral("500,00");
        // The amount -1500 is written as a number, with its minus sign and without an apostrophe,
        // in each row of the data.
        QCOMPARE(text, QStringLiteral("Модель;Тариф\r\n") + written + QLatin1Char(';') + money +
                           QStringLiteral("\r\n"));
    }

    void exportLeavesAnExistingFileWhenWritingFails()
    {
        Desk d;
        const QString folder = d.dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/out.csv");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Another user may reach the folder (see WithoutWriteAccess).
        QVERIFY(QFile::setPermissions(d.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther));
        DBGrid grid;
        DataSource source(QString(), &d.dm->tbClnt);
        grid.setDataSource(&source);
        bool raised = false;
        {
            const WithoutWriteAccess denied(file, WithoutWriteAccess::Folder);
            try {
                ExportGrid(&grid, file);
            } catch (const std::exception&) {
                raised = true;
            }
        }
        QVERIFY(raised);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("out.csv")});
    }
};

// A full QApplication is needed here, because the tests create and show widgets.
QTEST_MAIN(TestRefBook)
#include "tst_refbook.moc"
