#include "base/Dialogs.h"
#include "controls/DBDateTimeEdit.h"
#include "controls/DBEdit.h"
#include "controls/TypingLimit.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/Field.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

using namespace arenda;

namespace {

// An encrypted database with three agreements: a number, a deposit and a date each.
struct Db : testsupport::TestDatabase
{
    // Money is stored as whole ten-thousandths, so 15000000 is 1500,00. The rows cover the special
    // cases: a zero deposit beside a NULL one, a NULL date, and a time with seconds that the
    // picker does not show. The keys run from 1 in the order of the rows, so a record number in
    // the default query is also an AgrID.
    Db()
        : TestDatabase(QStringLiteral("edits.db"), QStringLiteral("пароль-edits"), QStringLiteral(R"(
CREATE TABLE Agr (AgrID INTEGER PRIMARY KEY AUTOINCREMENT, N VARCHAR(255), Dpst MONEY, Dt DATETIME);
INSERT INTO Agr (N, Dpst, Dt) VALUES
  ('А-1', 15000000, '2024-02-01 09:05:30'),
  ('Б-2', 0, NULL),
  ('В-3', NULL, '1999-12-31 23:59:00');
)"))
    {}

    QVariant stored(const QString& field, qint64 id)
    {
        // Asks the database, not the dataset, so a change that has not been posted does not show
        // here. The field name goes into the SQL as it is and has to be a plain column name.
        return db.scalar(QStringLiteral("SELECT %1 FROM Agr WHERE AgrID = %2").arg(field).arg(id));
    }
};

// A window with the three agreement fields bound to their edits and one unbound edit to take
// the focus.
struct Form
{
    // The order of the members matters: they are destroyed from the last to the first, so the
    // window and the edits it owns go before the data source, the dataset and the database they
    // are bound to.
    Db d;
    Dataset agr{QStringLiteral("qrAgr"), &d.db};
    DataSource src{QStringLiteral("dsAgr"), &agr};
    QWidget window;
    DBEdit* edN = new DBEdit(&window);
    DBEdit* edDpst = new DBEdit(&window);
    DBDateTimeEdit* deDt = new DBDateTimeEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    explicit Form(const QString& sql = QStringLiteral("SELECT * FROM Agr ORDER BY AgrID;"))
    {
        agr.setSql(sql);
        agr.open();
        auto* layout = new QVBoxLayout(&window);
        // The casts give the braced list one element type; with mixed pointer types the loop would
        // not compile.
        for (QWidget* w : {static_cast<QWidget*>(edN), static_cast<QWidget*>(edDpst),
                           static_cast<QWidget*>(deDt), static_cast<QWidget*>(other)})
            layout->addWidget(w);
        edN->setDataField(QStringLiteral("N"));
        edDpst->setDataField(QStringLiteral("Dpst"));
        deDt->setDataField(QStringLiteral("Dt"));
        for (DBEdit* e : {edN, edDpst, static_cast<DBEdit*>(deDt)})
            e->setDataSource(&src);
    }

    bool ready()
    {
        // Focus moves reliably only in an active window, so tests that depend on it call this
        // first. The others send keys straight to an edit and need no visible window.
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
    Field* field(const QString& name) { return agr.fieldByName(name); }
    DBEdit* edit(const QString& name)
    {
        // Any name other than N and Dpst gives the date edit.
        return name == QLatin1String("N") ? edN : name == QLatin1String("Dpst") ? edDpst : deDt;
    }
};

// How the user's text reaches the field.
enum class Commit
{
    Enter,
    FocusOut,
    Post
};

// Types the text key by key (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text)
{
    // There is no key code for these letters, so the edit has to go by the text carried in the
    // event.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void replaceText(QLineEdit* edit, const QString& text)
{
    // With everything selected, the first typed character replaces the old text. Empty text has no
    // such character, so Delete removes the selection instead.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        typeText(edit, text);
}

// Ends the edit the way given. Posting may be refused by the edit (SilentAbort).
void commit(Form& f, QLineEdit* edit, Commit how)
{
    switch (how) {
    case Commit::Enter:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    case Commit::FocusOut:
        // Has an effect only after Form::ready(), since an edit that never had the focus cannot
        // lose it.
        f.other->setFocus(Qt::TabFocusReason);
        break;
    case Commit::Post:
        // Swallows SilentAbort alone, so that the caller can look at the state after a refused
        // save; a database error still fails the test.
        try {
            f.agr.post();
        } catch (const SilentAbort&) {
        }
        break;
    }
}

// The machine's locale for the length of a test; the tests' own Russian default afterwards.
struct MachineLocale
{
    // The default locale belongs to the whole process. Restoring it in the destructor also covers
    // a failed comparison, which returns from the test early. A copy would restore it too soon,
    // hence the deleted copy operations.
    explicit MachineLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~MachineLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    MachineLocale(const MachineLocale&) = delete;
    MachineLocale& operator=(const MachineLocale&) = delete;
};

QString iconDir()
{
    return QStringLiteral(ARENDA_ICON_DIR);
}

} // namespace

// Lets Commit travel in a QVariant as a test data column. The macro specializes a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Commit)

class TestDBEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init() { clearShownMessages(); }

    // DBEdit

    void showsFieldAndFollowsDataset()
    {
        Form f;
        QCOMPARE(f.edN->text(), QStringLiteral("А-1"));
        QCOMPARE(f.edDpst->text(), QStringLiteral("1500,00"));
        QVERIFY(!f.edN->isReadOnly());
        // Typing stops at the field's length in characters; the line edit's own limit, which
        // counts UTF-16 units and cuts what is pasted, stays out of the way.
        QCOMPARE(TypingLimit::of(f.edN), 255);
        QCOMPARE(TypingLimit::of(f.edDpst), 0);
        QCOMPARE(f.edN->maxLength(), QLineEdit().maxLength());

        f.agr.next();
        QCOMPARE(f.edN->text(), QStringLiteral("Б-2"));
        QCOMPARE(f.edDpst->text(), QStringLiteral("0,00"));
        f.agr.last();
        QCOMPARE(f.edN->text(), QStringLiteral("В-3"));
        QCOMPARE(f.edDpst->text(), QString());

        // Another control changing the row shows at once.
        f.agr.edit();
        f.field(QStringLiteral("N"))->setValue(QStringLiteral("Г-4"));
        QCOMPARE(f.edN->text(), QStringLiteral("Г-4"));
        f.agr.cancel();
        QCOMPARE(f.edN->text(), QStringLiteral("В-3"));

        // Closed or unbound: empty, read-only but not disabled.
        f.agr.close();
        QCOMPARE(f.edN->text(), QString());
        QVERIFY(f.edN->isReadOnly());
        QVERIFY(f.edN->isEnabled());
        f.agr.open();
        QCOMPARE(f.edN->text(), QStringLiteral("А-1"));
        QVERIFY(!f.edN->isReadOnly());
        f.edN->setDataSource(nullptr);
        QCOMPARE(f.edN->text(), QString());
        QVERIFY(f.edN->isReadOnly());
        QVERIFY(f.edN->isEnabled());
        QCOMPARE(f.edN->field(), nullptr);
        // A field the dataset does not have shows nothing either.
        f.edDpst->setDataField(QStringLiteral("NoSuchField"));
        QCOMPARE(f.edDpst->text(), QString());
        QVERIFY(f.edDpst->isReadOnly());
    }

    void typingEditsAndWrites_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Commit>("how");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("text, Enter") << "N"
                                     << "Д-77" << Commit::Enter << QVariant(QStringLiteral("Д-77")) << "Д-77";
        QTest::newRow("text, focus out")
            << "N"
            << "Е 5" << Commit::FocusOut << QVariant(QStringLiteral("Е 5")) << "Е 5";
        // Emptied text is stored as NULL, not as an empty string.
        QTest::newRow("text emptied, post") << "N"
                                            << "" << Commit::Post << QVariant() << "";
        // 12,5 times 10000 is 125000; after the commit the edit shows the amount with two
        // decimals.
        QTest::newRow("money, Enter") << "Dpst"
                                      << "12,5" << Commit::Enter << QVariant(125000) << "12,50";
        // A space between thousands is accepted when typed but not shown afterwards: 1000 is
        // stored as 10000000.
        QTest::newRow("money, post") << "Dpst"
                                     << "1 000" << Commit::Post << QVariant(10000000) << "1000,00";
        // The smallest step of the money type: -0,0001 is stored as -1 and shown with all four
        // decimals, because two would hide it.
        QTest::newRow("money, focus out") << "Dpst"
                                          << "-0,0001" << Commit::FocusOut << QVariant(-1) << "-0,0001";
    }
    void typingEditsAndWrites()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(Commit, how);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);

        Form f;
        QVERIFY(f.ready());
        DBEdit* edit = f.edit(fieldName);
        edit->setFocus();
        const QVariant before = f.field(fieldName)->value();
        replaceText(edit, typed);
        // The first change starts editing; nothing is written before the edit is finished.
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        // Until the commit the typed text lives in the edit alone, so other users of the Field
        // still see the old value.
        QCOMPARE(f.field(fieldName)->value(), before);

        commit(f, edit, how);
        // Enter and loss of focus only fill the Field, so the row still has to be posted. With
        // Commit::Post that has already happened.
        if (how != Commit::Post)
            f.agr.post();
        QCOMPARE(f.d.stored(fieldName, 1), stored);
        QCOMPARE(edit->text(), shown);
        QVERIFY(!edit->isModified());
        QVERIFY(shownMessages().isEmpty());
    }

    void refusedValueIsReportedAndKept_data()
    {
        QTest::addColumn<Commit>("how");
        QTest::newRow("Enter") << Commit::Enter;
        QTest::newRow("focus out") << Commit::FocusOut;
        QTest::newRow("post") << Commit::Post;
    }
    void refusedValueIsReportedAndKept()
    {
        QFETCH(Commit, how);
        Form f;
        QVERIFY(f.ready());
        f.edDpst->setFocus();
        replaceText(f.edDpst, QStringLiteral("много"));
        commit(f, f.edDpst, how);

        // Leaving the edit tells the refusal once the focus has gone (the control it went to
        // may drop the changes first); Enter and a save tell it at once.
        QTRY_COMPARE(shownMessages().size(), 1);
        const QList<ShownMessage> shown = shownMessages();
        QCOMPARE(shown.first().type, MessageType::Error);
        QVERIFY2(shown.first().text.contains(QStringLiteral("не является суммой денег")),
                 qPrintable(shown.first().text));
        // The wrong text stays for the user to correct, and is not replaced by the old value.
        QCOMPARE(f.edDpst->text(), QStringLiteral("много"));
        // The focus may come back through the event loop after it has moved to the other edit, so
        // this waits instead of checking once.
        QTRY_VERIFY(f.edDpst->hasFocus());
        // The row stays in edit with the field as it was; a refused post writes nothing.
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        QCOMPARE(f.field(QStringLiteral("Dpst"))->asMoney(), Money::fromWhole(1500));
        QCOMPARE(f.d.stored(QStringLiteral("Dpst"), 1), QVariant(15000000));

        // Putting it right lets the row be saved.
        replaceText(f.edDpst, QStringLiteral("7"));
        // No Enter before this: the post itself takes the text from the edit. 7 becomes 70000, and
        // the accepted value adds no message.
        f.agr.post();
        QCOMPARE(f.d.stored(QStringLiteral("Dpst"), 1), QVariant(70000));
        QCOMPARE(shownMessages().size(), 1);
    }

    // Typing stops at the field's 255 characters, counted as the store counts them: an emoji
    // (two UTF-16 units) is one character, and is never split.
    void typingStopsAtTheLimitInCharacters_data()
    {
        QTest::addColumn<QString>("start"); // the field's text before
        QTest::addColumn<QString>("typed"); // key by key, a character a key
        QTest::addColumn<QString>("kept");  // the edit's text after typing
        const QString zh(QChar(0x0436));
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("Cyrillic up to the limit")
            << zh.repeated(253) << QStringLiteral("abc") << zh.repeated(253) + QStringLiteral("ab");
        QTest::newRow("emoji up to the limit")
            << emoji.repeated(200) << emoji.repeated(60) << emoji.repeated(255);
        QTest::newRow("an emoji as the 255th") << zh.repeated(254) << emoji + zh << zh.repeated(254) + emoji;
        QTest::newRow("an emoji past the limit") << zh.repeated(255) << emoji << zh.repeated(255);
    }
    void typingStopsAtTheLimitInCharacters()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        Form f;
        QVERIFY(f.ready());
        f.agr.edit();
        f.field(QStringLiteral("N"))->setValue(start);
        f.edN->setFocus();
        f.edN->end(false);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const qsizetype units = typed[i].isHighSurrogate() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, f.edN, Qt::Key_unknown, typed.mid(i, units), Qt::NoModifier);
            i += units - 1;
        }
        QCOMPARE(f.edN->text(), kept);
        QTest::keyClick(f.edN, Qt::Key_Return);
        f.agr.post();
        QCOMPARE(f.d.stored(QStringLiteral("N"), 1).toString(), kept);
        QVERIFY(shownMessages().isEmpty());
    }

    // A pasted text is taken whole: within the limit it is stored as it is; over it, the field
    // refuses it naming itself and the limit, and the text stays for the user to shorten.
    void pastedTextIsKeptWhole_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("stored");
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("200 emoji") << emoji.repeated(200) << true;
        QTest::newRow("255 Cyrillic") << QString(255, QChar(0x0436)) << true;
        QTest::newRow("305 Cyrillic") << QString(305, QChar(0x0436)) << false;
        QTest::newRow("256 emoji") << emoji.repeated(256) << false;
    }
    void pastedTextIsKeptWhole()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, stored);
        Form f;
        QVERIFY(f.ready());
        QGuiApplication::clipboard()->setText(pasted);
        f.edN->setFocus();
        f.edN->selectAll();
        QTest::keyClick(f.edN, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.edN->text(), pasted);
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        QTest::keyClick(f.edN, Qt::Key_Return);
        if (stored) {
            f.agr.post();
            QCOMPARE(f.d.stored(QStringLiteral("N"), 1).toString(), pasted);
            QVERIFY(shownMessages().isEmpty());
            return;
        }
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().text, QStringLiteral("Текст в поле «N» длиннее 255 символов."));
        QCOMPARE(f.edN->text(), pasted);
        QVERIFY(f.edN->hasFocus());
        QCOMPARE(f.field(QStringLiteral("N"))->asString(), QStringLiteral("А-1"));
        // Shortened by the user, it is saved.
        f.edN->end(false);
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(f.edN, Qt::Key_Backspace);
        f.agr.post();
        QString shortened = pasted;
        for (int i = 0; i < 60; ++i)
            shortened.chop(shortened.back().isLowSurrogate() ? 2 : 1);
        QCOMPARE(f.d.stored(QStringLiteral("N"), 1).toString(), shortened);
        QCOMPARE(shownMessages().size(), 1);
    }

    void refusedTextIsToldOnceUntilChanged()
    {
        Form f;
        QVERIFY(f.ready());
        f.edDpst->setFocus();
        replaceText(f.edDpst, QStringLiteral("пять тысяч"));
        auto post = [&] {
            try {
                f.agr.post();
            } catch (const SilentAbort&) {
            }
        };
        post();
        QCOMPARE(shownMessages().size(), 1);
        // The same text again: the save stops, the edit keeps the focus, nothing more is told.
        post();
        // commit() goes on returning false for the refused text although it no longer reports it,
        // so a caller cannot take silence for success.
        QVERIFY(!f.edDpst->commit());
        QTest::keyClick(f.edDpst, Qt::Key_Return);
        f.other->setFocus(Qt::TabFocusReason);
        // Gives a late second message time to arrive. A retrying comparison would pass at once,
        // since the count is already 1.
        QTest::qWait(50);
        QCOMPARE(shownMessages().size(), 1);
        QTRY_VERIFY(f.edDpst->hasFocus());
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        // Another text is told again.
        replaceText(f.edDpst, QStringLiteral("много"));
        post();
        QCOMPARE(shownMessages().size(), 2);
        QVERIFY(shownMessages().last().text.contains(QStringLiteral("«много»")));

        // Leaving for a control that drops the row's changes: the text goes and nothing is told.
        f.other->setFocus(Qt::TabFocusReason);
        // Cancels before the event loop runs again, as a control would that drops the changes on
        // receiving the focus. The wait below then shows that no report is left over.
        f.agr.cancel();
        QTest::qWait(50);
        QCOMPARE(shownMessages().size(), 2);
        QCOMPARE(f.edDpst->text(), QStringLiteral("1500,00"));
        QVERIFY(!f.edDpst->isModified());
    }

    void valuesAreRussianWhateverTheLocale_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US";
    }
    void valuesAreRussianWhateverTheLocale()
    {
        QFETCH(QString, machine);
        // Must come before the Form, so that the edits are created and filled under the foreign
        // locale.
        const MachineLocale locale(machine);
        Form f;
        QVERIFY(f.ready());
        QCOMPARE(f.edDpst->text(), QStringLiteral("1500,00"));
        QCOMPARE(f.deDt->text(), QStringLiteral("01.02.2024 09:05"));
        QCOMPARE(f.deDt->displayFormat(), QStringLiteral("dd.MM.yyyy HH:mm"));
        // Typed values are read the Russian way too: day first, a decimal comma.
        f.edDpst->setFocus();
        replaceText(f.edDpst, QStringLiteral("1 234,5"));
        QTest::keyClick(f.edDpst, Qt::Key_Return);
        f.deDt->setFocus();
        // Day and month are both below 13 on purpose: read month first, this would be a valid 3
        // May instead of 5 March, and the stored value would show it.
        replaceText(f.deDt, QStringLiteral("05.03.2024 10:00"));
        QTest::keyClick(f.deDt, Qt::Key_Return);
        f.agr.post();
        QVERIFY(shownMessages().isEmpty());
        // 1234,5 times 10000 is 12345000.
        QCOMPARE(f.d.stored(QStringLiteral("Dpst"), 1), QVariant(12345000));
        QCOMPARE(f.d.stored(QStringLiteral("Dt"), 1), QVariant(QStringLiteral("2024-03-05 10:00:00")));
        QCOMPARE(f.edDpst->text(), QStringLiteral("1234,50"));
    }

    void escapeRestoresOnlyTheEdit()
    {
        Form f;
        // The window is not shown, so going on to the second edit causes no loss of focus that
        // would commit this text. Both edits hold uncommitted text when Escape is pressed.
        replaceText(f.edN, QStringLiteral("чужой"));
        replaceText(f.edDpst, QStringLiteral("99"));
        QTest::keyClick(f.edN, Qt::Key_Escape);
        QCOMPARE(f.edN->text(), QStringLiteral("А-1"));
        QVERIFY(!f.edN->isModified());
        // The row is still being edited and the other edit keeps its change.
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        QCOMPARE(f.edDpst->text(), QStringLiteral("99"));
        f.agr.post();
        // The post takes over only the edit that is still modified: N keeps its old value, and 99
        // is stored as 990000.
        QCOMPARE(f.d.stored(QStringLiteral("N"), 1), QVariant(QStringLiteral("А-1")));
        QCOMPARE(f.d.stored(QStringLiteral("Dpst"), 1), QVariant(990000));
    }

    void typingIntoEmptyDatasetAppends()
    {
        // The query finds no row, but the dataset is open, so the edits accept typing. With no row
        // to change, the first character starts an insert.
        Form f(QStringLiteral("SELECT * FROM Agr WHERE AgrID > 100;"));
        QCOMPARE(f.edN->text(), QString());
        QVERIFY(!f.edN->isReadOnly());
        typeText(f.edN, QStringLiteral("Новый"));
        QCOMPARE(f.agr.state(), Dataset::State::Insert);
        QCOMPARE(f.edN->text(), QStringLiteral("Новый"));
        f.agr.post();
        // The three rows of the table used the keys 1 to 3, so the new one gets 4.
        QCOMPARE(f.d.db.scalar(QStringLiteral("SELECT N FROM Agr WHERE AgrID = 4")),
                 QVariant(QStringLiteral("Новый")));
    }

    // DBDateTimeEdit

    void pickerShowsValues()
    {
        Form f;
        QCOMPARE(f.deDt->displayFormat(), QStringLiteral("dd.MM.yyyy HH:mm"));
        QCOMPARE(f.deDt->text(), QStringLiteral("01.02.2024 09:05"));
        f.agr.next();
        // A NULL date in a bound row is shown as a dash, whereas the unbound edit below is empty.
        QCOMPARE(f.deDt->text(), QStringLiteral("-"));
        f.agr.next();
        QCOMPARE(f.deDt->text(), QStringLiteral("31.12.1999 23:59"));
        f.deDt->setDataSource(nullptr);
        QCOMPARE(f.deDt->text(), QString());
        QVERIFY(f.deDt->isReadOnly());
    }

    void pickerWritesTypedValues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");

        // The typed dates go into row 2, whose date is NULL, so no part of the result can come
        // from an old value. The two rows that clear the date use row 1, which has one to lose.
        QTest::newRow("date and time")
            << 2 << "15.03.2024 10:20" << QVariant("2024-03-15 10:20:00") << "15.03.2024 10:20";
        QTest::newRow("seconds dropped")
            << 2 << "15.03.2024 10:20:45" << QVariant("2024-03-15 10:20:00") << "15.03.2024 10:20";
        // Two-digit years change century between 40 and 41. These two rows hold both sides of that
        // limit, and also show that a date without a time means midnight.
        QTest::newRow("year 40 is 2040")
            << 2 << "01.01.40" << QVariant("2040-01-01 00:00:00") << "01.01.2040 00:00";
        QTest::newRow("year 41 is 1941")
            << 2 << "01.01.41" << QVariant("1941-01-01 00:00:00") << "01.01.1941 00:00";
        QTest::newRow("no leading zeros")
            << 2 << "1.2.2030 7:05" << QVariant("2030-02-01 07:05:00") << "01.02.2030 07:05";
        QTest::newRow("deleted") << 1 << "" << QVariant() << "-";
        // The dash shown for an empty value can be typed as well and means the same as deleting
        // the text.
        QTest::newRow("dash") << 1 << "-" << QVariant() << "-";
    }
    void pickerWritesTypedValues()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);

        Form f;
        f.agr.setRecNo(row);
        replaceText(f.deDt, typed);
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        QTest::keyClick(f.deDt, Qt::Key_Return);
        QCOMPARE(f.deDt->text(), shown);
        f.agr.post();
        // The row number serves as the AgrID here, which holds because the query sorts by AgrID
        // and the keys start at 1.
        QCOMPARE(f.d.stored(QStringLiteral("Dt"), row), stored);
        QVERIFY(shownMessages().isEmpty());
    }

    void pickerRefusesNoDate()
    {
        Form f;
        // Has the right form but no such day exists, so checking the pattern alone would let it
        // through.
        replaceText(f.deDt, QStringLiteral("31.02.2024"));
        QTest::keyClick(f.deDt, Qt::Key_Return);
        QCOMPARE(shownMessages().size(), 1);
        QVERIFY2(shownMessages().first().text.contains(QStringLiteral("не является датой и временем")),
                 qPrintable(shownMessages().first().text));
        QCOMPARE(f.deDt->text(), QStringLiteral("31.02.2024"));
        // The seconds are still there, so the refused text has not touched the Field. A value
        // written back from the display would have lost them.
        QCOMPARE(f.field(QStringLiteral("Dt"))->asDateTime(),
                 makeDateTime(QDate(2024, 2, 1), QTime(9, 5, 30)));
    }

    void pickerCalendarAndClear()
    {
        Form f;
        QVERIFY(f.ready());
        f.deDt->setFocus();

        // A date picked in the calendar is written at once and keeps the time, without seconds.
        QTest::keyClick(f.deDt, Qt::Key_Down, Qt::AltModifier);
        QCalendarWidget* calendar = f.deDt->calendarWidget();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate(2024, 2, 1));
        QCOMPARE(calendar->minimumDate(), QDate(100, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(9999, 12, 31));
        // This only marks the day. The Return sent to the calendar's inner day grid is what picks
        // it and closes the calendar.
        calendar->setSelectedDate(QDate(2024, 2, 20));
        QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Return);
        QVERIFY(!calendar->isVisible());
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        // The stored time was 09:05:30; the pick keeps the hour and minute and sets the seconds to
        // zero.
        QCOMPARE(f.field(QStringLiteral("Dt"))->asDateTime(), makeDateTime(QDate(2024, 2, 20), QTime(9, 5)));
        QCOMPARE(f.deDt->text(), QStringLiteral("20.02.2024 09:05"));

        // The clear button empties the value.
        QAction* clear = nullptr;
        // The button is an action inside the edit and is looked up by its tooltip, so changing
        // that text breaks this test.
        for (QAction* a : f.deDt->actions())
            if (a->toolTip() == QStringLiteral("Очистить"))
                clear = a;
        QVERIFY(clear);
        QVERIFY(clear->isVisible());
        clear->trigger();
        // Clearing reaches the Field at once, without Enter. The button then hides, as there is
        // nothing left to clear.
        QVERIFY(f.field(QStringLiteral("Dt"))->isNull());
        QCOMPARE(f.deDt->text(), QStringLiteral("-"));
        QVERIFY(!clear->isVisible());

        // Picking a date for an empty value gives midnight; typing over "-" replaces it.
        f.deDt->showCalendar();
        // The calendar found at the first opening is used again, so the edit has to keep one
        // calendar widget for all openings.
        calendar->setSelectedDate(QDate(2025, 6, 1));
        QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Return);
        QCOMPARE(f.deDt->text(), QStringLiteral("01.06.2025 00:00"));
        f.deDt->clearValue();
        // Puts the cursor behind the dash. If typing only inserted, the text would become
        // "-02.03.2026".
        f.deDt->setCursorPosition(1);
        QTest::keyClicks(f.deDt, QStringLiteral("02.03.2026"));
        QCOMPARE(f.deDt->text(), QStringLiteral("02.03.2026"));
        // The typed date was never confirmed with Enter, so the post has to take it over, with
        // midnight as its time.
        f.agr.post();
        QCOMPARE(f.d.stored(QStringLiteral("Dt"), 1), QVariant(QStringLiteral("2026-03-02 00:00:00")));
    }

    void pickerStepsThePartUnderTheCursor_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");

        // The row's value is 01.02.2024 09:05.
        QTest::newRow("day up") << 0 << int(Qt::Key_Up) << "02.02.2024 09:05";
        // Position 2 lies between the day and its dot and still counts as the day. One day back
        // from 1 February also carries into the month, giving 31 January.
        QTest::newRow("day end down") << 2 << int(Qt::Key_Down) << "31.01.2024 09:05";
        QTest::newRow("month down") << 4 << int(Qt::Key_Down) << "01.01.2024 09:05";
        QTest::newRow("year up") << 8 << int(Qt::Key_Up) << "01.02.2025 09:05";
        QTest::newRow("hour up") << 12 << int(Qt::Key_Up) << "01.02.2024 10:05";
        // Position 16 is the end of the text, behind the last digit, and belongs to the minutes.
        QTest::newRow("minute down") << 16 << int(Qt::Key_Down) << "01.02.2024 09:04";
    }
    void pickerStepsThePartUnderTheCursor()
    {
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(QString, shown);

        Form f;
        f.deDt->setCursorPosition(cursor);
        QTest::keyClick(f.deDt, Qt::Key(key));
        QCOMPARE(f.deDt->text(), shown);
        QCOMPARE(f.agr.state(), Dataset::State::Edit);
        // Stepping again moves the same part.
        QTest::keyClick(f.deDt, Qt::Key(key == Qt::Key_Up ? Qt::Key_Down : Qt::Key_Up));
        QCOMPARE(f.deDt->text(), QStringLiteral("01.02.2024 09:05"));
    }

    // Pictures

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        for (int i = 0; i <= 8; ++i)
            QTest::addRow("img%d", i) << QStringLiteral("img%1.xpm").arg(i) << 16;
        QTest::newRow("window icon") << QStringLiteral("arenda.xpm") << 32;
    }
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QStringList paths{iconDir() + u'/' + name};
#ifdef ARENDA_HAVE_RESOURCES
        // When the icons are also built in as resources, each must load from there as well as from
        // the folder, so a file left out of the resource list is noticed.
        paths << QStringLiteral(":/icons/") + name;
#endif
        for (const QString& path : paths) {
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
            // Not blank: a good part is drawn, in several colours, with a dark outline.
            int opaque = 0;
            int dark = 0;
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Pixels that are more than half transparent count as background.
                    if (c.alpha() < 128)
                        continue;
                    ++opaque;
                    // rgb() leaves out the transparency, so one colour at several strengths of
                    // alpha counts once.
                    colours.insert(c.rgb());
                    if (c.lightness() < 80)
                        ++dark;
                }
            // The limits grow with the picture: a 16 by 16 icon needs at least 42 drawn pixels and
            // 16 dark ones, the 32 by 32 window icon 170 and 32.
            QVERIFY2(opaque >= size * size / 6, qPrintable(path));
            QVERIFY2(colours.size() >= 3, qPrintable(path));
            QVERIFY2(dark >= size, qPrintable(path));
        }
    }
};

QTEST_MAIN(TestDBEdits)
#include "tst_dbedits.moc"
