#include "base/Dialogs.h"
#include "controls/MessageDialogs.h"
#include "controls/NewPasswordDialog.h"
#include "ui_NewPasswordDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace arenda;

// QTest::addColumn and QFETCH carry values in QVariant, so the enums used as column types need to
// be declared as metatypes.
Q_DECLARE_METATYPE(arenda::MessageType)
Q_DECLARE_METATYPE(arenda::MessageButtons)
Q_DECLARE_METATYPE(arenda::Answer)

namespace {

// Calls the handler with the first message box that comes up, while it runs modally.
class MessageBoxWatcher
{
public:
    // Must be constructed before the call that opens the box, because that call does not return
    // until the box is closed. The lambda holds this, and the timer is a member, so the connection
    // ends together with the watcher.
    explicit MessageBoxWatcher(std::function<void(QMessageBox*)> handler) : m_handler(std::move(handler))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up yet, or the modal widget may be of another kind; the timer
            // keeps polling.
            if (!box)
                return;
            // Stopped before the handler runs, since a click or key press in it may process events
            // and a further tick would handle the same box again. The timer is not restarted, so
            // boxes is either 0 or 1.
            m_timer.stop();
            ++boxes;
            m_handler(box);
        });
        m_timer.start();
    }
    int boxes = 0;

private:
    std::function<void(QMessageBox*)> m_handler;
    QTimer m_timer;
};

// Types text key by key (any alphabet).
void typeText(QWidget* widget, const QString& text)
{
    // The line edit takes the text of the event, not the key code, so Key_unknown is enough for
    // Cyrillic letters.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text());
    // Button order depends on the platform's style, so the texts are sorted here and the expected
    // list is sorted in message().
    texts.sort();
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared, feeding each test the rows of the slot
// with the same name plus _data.
class TestMessageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void russianTranslation();
    void queuedAnswerBypassesWidgets();
    void message_data();
    void message();
    void qtFilter_data();
    void qtFilter();
    void newPasswordDialog_data();
    void newPasswordDialog();
    void newPasswordThroughTheSeam();
};

void TestMessageDialogs::initTestCase()
{
    // message() and newPasswordThroughTheSeam() expect this name as the window title.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Аренда"));
}

void TestMessageDialogs::cleanup()
{
    // The installed dialogs are a local object of the test that has just ended, so the pointer
    // must not stay behind for the next one.
    setDialogs(nullptr);
    clearShownMessages();
}

void TestMessageDialogs::russianTranslation()
{
    // The translators are not removed afterwards, so they stay in place for the later tests, which
    // expect "Да", "Нет" and "Отмена".
    QVERIFY(installRussianTranslations(*qApp));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The ampersand that marks a button's shortcut letter is dropped before comparing.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
}

void TestMessageDialogs::queuedAnswerBypassesWidgets()
{
    WidgetDialogs dialogs;
    setDialogs(&dialogs);
    // Should a box come up after all, it is answered so that the test fails instead of hanging.
    MessageBoxWatcher watcher([](QMessageBox* box) { box->reject(); });
    // The queued answer is returned by the next showMessage() without opening a box, yet the
    // message is still recorded in shownMessages().
    setNextAnswer(Answer::Yes);
    QCOMPARE(
        showMessage(MessageType::Confirmation, QStringLiteral("Удалить договор?"), MessageButtons::YesNo),
        Answer::Yes);
    QCOMPARE(watcher.boxes, 0);
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text, QStringLiteral("Удалить договор?"));
}

void TestMessageDialogs::message_data()
{
    QTest::addColumn<MessageType>("type");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("press"); // a button's text; empty for the Escape key
    QTest::addColumn<Answer>("answer");

    const QStringList ok = {QStringLiteral("OK")};
    const QStringList yesNo = {QStringLiteral("Да"), QStringLiteral("Нет")};
    QTest::newRow("error") << MessageType::Error << MessageButtons::Ok << QMessageBox::Critical << ok
                           << QStringLiteral("OK") << Answer::Ok;
    QTest::newRow("warning") << MessageType::Warning << MessageButtons::Ok << QMessageBox::Warning << ok
                             << QStringLiteral("OK") << Answer::Ok;
    // The empty press stands for Escape: a box with a single button reports that button, so the
    // answer is Ok.
    QTest::newRow("information") << MessageType::Information << MessageButtons::Ok << QMessageBox::Information
                                 << ok << QString() << Answer::Ok;
    QTest::newRow("confirmation, yes")
        << MessageType::Confirmation << MessageButtons::YesNo << QMessageBox::Question << yesNo
        << QStringLiteral("Да") << Answer::Yes;
    QTest::newRow("confirmation, no")
        << MessageType::Confirmation << MessageButtons::YesNo << QMessageBox::Question << yesNo
        << QStringLiteral("Нет") << Answer::No;
    // Escape on a Yes/No box counts as No, so dismissing a question never confirms it.
    QTest::newRow("confirmation, escape") << MessageType::Confirmation << MessageButtons::YesNo
                                          << QMessageBox::Question << yesNo << QString() << Answer::No;
}

void TestMessageDialogs::message()
{
    QFETCH(MessageType, type);
    QFETCH(MessageButtons, buttons);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QStringList, texts);
    QFETCH(QString, press);
    QFETCH(Answer, answer);

    // The handler copies what it needs out of the box, which is to be looked at only while
    // showMessage() is running. NoIcon appears in no row, so an icon that was not captured cannot
    // match.
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QStringList shownTexts;
    MessageBoxWatcher watcher([&](QMessageBox* box) {
        shownIcon = box->icon();
        title = box->windowTitle();
        text = box->text();
        shownTexts = buttonTexts(box);
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // The text in the row must equal a button's text exactly: the watcher's timer has stopped
        // by now, and nothing else will close the box.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press)
                button->click();
        }
    });

    WidgetDialogs dialogs;
    setDialogs(&dialogs);
    // A carriage return alone breaks the line, as in the guard's report of a refused save.
    const Answer given =
        showMessage(type, QStringLiteral("Не удалось сохранить изменения.\rqrAgrObj: <отказ>"), buttons);
    QCOMPARE(watcher.boxes, 1);
    QCOMPARE(given, answer);
    QCOMPARE(shownIcon, icon);
    QCOMPARE(title, QStringLiteral("Аренда"));
    // The lone carriage return is expected back as a line feed, and the word in angle brackets
    // unchanged.
    QCOMPARE(text, QStringLiteral("Не удалось сохранить изменения.\nqrAgrObj: <отказ>"));
    texts.sort();
    QCOMPARE(shownTexts, texts);
}

void TestMessageDialogs::qtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one pair") << QStringLiteral("Текст CSV|*.csv") << QStringLiteral("Текст CSV (*.csv)");
    QTest::newRow("two pairs") << QStringLiteral("Текст CSV|*.csv|Все файлы|*.*")
                               << QStringLiteral("Текст CSV (*.csv);;Все файлы (*.*)");
    // Semicolons between patterns become spaces, and pairs are joined with ";;" as Qt's file
    // dialogs expect.
    QTest::newRow("several patterns")
        << QStringLiteral("Документы|*.docx;*.dotx") << QStringLiteral("Документы (*.docx *.dotx)");
    // A name that already ends with its patterns does not get them a second time.
    QTest::newRow("patterns already named")
        << QStringLiteral("Текст (*.txt)|*.txt") << QStringLiteral("Текст (*.txt)");
    // The empty piece after the last bar adds no entry.
    QTest::newRow("trailing bar") << QStringLiteral("Текст|*.txt|") << QStringLiteral("Текст (*.txt)");
    QTest::newRow("Qt's form") << QStringLiteral("Текст (*.txt)") << QStringLiteral("Текст (*.txt)");
    QTest::newRow("empty") << QString() << QString();
}

void TestMessageDialogs::qtFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(WidgetDialogs::qtFilter(filter), expected);
}

void TestMessageDialogs::newPasswordDialog_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("problem"); // empty: accepted
    QTest::newRow("the same twice") << "секрет 1"
                                    << "секрет 1"
                                    << "";
    QTest::newRow("different") << "секрет 1"
                               << "секрет 2"
                               << "Пароли не совпадают.";
    QTest::newRow("differing in case") << "Секрет"
                                       << "секрет"
                                       << "Пароли не совпадают.";
    QTest::newRow("empty") << ""
                           << ""
                           << "Пароль не может быть пустым.";
    // The fields are both different and missing a password here; the empty password is the reason
    // that must be reported.
    QTest::newRow("only the repetition") << ""
                                         << "секрет"
                                         << "Пароль не может быть пустым.";
}

void TestMessageDialogs::newPasswordDialog()
{
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, problem);
    NewPasswordDialog dialog(QStringLiteral("Пароль новой базы данных:"));
    Ui::NewPasswordDialog& ui = *dialog.form();
    QCOMPARE(ui.edPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.edRepeated->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // Shown with show() rather than exec(), so the test itself goes on to type and click.
    dialog.show();
    typeText(ui.edPassword, password);
    typeText(ui.edRepeated, repeated);
    QTest::mouseClick(ui.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(dialog.problem(), problem);
    QCOMPARE(dialog.isVisible(), !problem.isEmpty());
    // A QDialog's result is Rejected until it is accepted, so for a refused password this tells
    // only that accept() has not run; isVisible() tells that the dialog is still open.
    QCOMPARE(dialog.result(), problem.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (!problem.isEmpty()) {
        // Typing again takes the reason away; Escape cancels.
        typeText(ui.edRepeated, QStringLiteral("x"));
        QCOMPARE(dialog.problem(), QString());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void TestMessageDialogs::newPasswordThroughTheSeam()
{
    WidgetDialogs dialogs;
    setDialogs(&dialogs);
    // One entry per tick that finds the dialog. The list is declared before the timer and so
    // outlives the lambda that writes to it.
    QStringList seen;
    QTimer timer;
    timer.setInterval(10);
    // The user types two different passwords, is told so under the fields, and types them again.
    connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<NewPasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        Ui::NewPasswordDialog& ui = *dialog->form();
        // Noted before the fields are filled, so each entry shows the state left by the previous
        // attempt.
        seen << dialog->windowTitle() + QLatin1Char('|') + ui.lbText->text() + QLatin1Char('|') +
                    dialog->problem();
        ui.edPassword->setText(QStringLiteral("секрет"));
        // The first tick makes the size 1 and types a mismatch, which is refused; the second makes
        // it 2 and types matching passwords, which closes the dialog.
        ui.edRepeated->setText(seen.size() == 1 ? QStringLiteral("секрт") : QStringLiteral("секрет"));
        ui.buttons->button(QDialogButtonBox::Ok)->click();
        if (seen.size() >= 3)
            dialog->reject(); // should it hang on
    });
    timer.start();
    QString password;
    QVERIFY(askNewPassword(QStringLiteral("Пароль новой базы:"), password));
    QCOMPARE(password, QStringLiteral("секрет"));
    // Exactly two entries: no reason shown at first, then the mismatch.
    QCOMPARE(seen,
             (QStringList{"Аренда|Пароль новой базы:|", "Аренда|Пароль новой базы:|Пароли не совпадают."}));
    QVERIFY(shownMessages().isEmpty()); // told in the dialog, not in a box
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below.
QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
