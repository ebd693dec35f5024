#include "base/Dialogs.h"
#include "controls/Waitfrm.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

using namespace arenda;

namespace {

// Counts the activations a window receives.
class ActivationCounter : public QObject
{
public:
    int count = 0;

protected:
    // Passes the event on to the base class, which does not consume it, so the watched window
    // still reacts to its activation.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Waits until the window is really active, because callers go on to rely on
// QApplication::activeWindow().
void showAndActivate(QWidget& window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

// The slots run in the order declared, with init() and cleanup() around each test and each data
// row.
class TestWaitfrm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void bringToFrontShowsAtOnce();
    void timerShowsAfterDelay();
    void centredOnMainWindow();
    void nesting_data();
    void nesting();
    void hideWithNothingShown();
    void setProgress_data();
    void setProgress();
    void stepProgress_data();
    void stepProgress();
    void spinnerTurnsOncePerReport();
    void keys_data();
    void keys();
    void activeWindowIsGivenBack();
    void focusTakenBack_data();
    void focusTakenBack();
    void seamHookHidesWait();
    void textIsCut_data();
    void textIsCut();
    void nothingHappensWithoutWindow();
};

void TestWaitfrm::init()
{
    QVERIFY(createWaitWindow());
    // A second call must hand back the existing window instead of making another.
    QCOMPARE(createWaitWindow(), frmWait);
    // The index outlives a test, and spinnerTurnsOncePerReport() expects to start from "|".
    SpinIndex = 0;
}

void TestWaitfrm::cleanup()
{
    // Passing false ends however many waits a test left open, including one that failed halfway.
    HideWait(false);
    SavedActiveWindow = nullptr;
}

void TestWaitfrm::bringToFrontShowsAtOnce()
{
    // A previous wait with a progress bar must not leave it behind.
    frmWait->WaitShow(QStringLiteral("Первое"));
    frmWait->SetProgress(50);
    QCOMPARE(frmWait->height(), TfrmWait::HeightWithProgress);
    HideWait(false);
    QVERIFY(!frmWait->isVisible());
    // The stay-on-top flag is set only for the time of a wait and must be gone once the window is
    // hidden.
    QVERIFY(!frmWait->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    ShowWait(QStringLiteral("Идет формирование договора..."));
    BringWaitToFront();
    QVERIFY(frmWait->isVisible());
    // The delay timer has to be stopped here, since the window it was to show is already up.
    QVERIFY(!frmWait->tmr()->isActive());
    QVERIFY(frmWait->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(Waiting);
    QCOMPARE(WaitCount, 1);
    QCOMPARE(frmWait->height(), TfrmWait::HeightWithoutProgress);
    QCOMPARE(frmWait->width(), TfrmWait::ClientWidth);
    QVERIFY(!frmWait->ProgressBar()->isVisible());
    QVERIFY(!frmWait->lbPr()->isVisible());
    QCOMPARE(frmWait->lbText()->text(), QStringLiteral("Идет формирование договора..."));
    QCOMPARE(frmWait->cursor().shape(), Qt::WaitCursor);
    QVERIFY(!frmWait->Img()->pixmap().isNull());
}

void TestWaitfrm::timerShowsAfterDelay()
{
    ShowWait(QStringLiteral("Подождите"));
    // ShowWait() alone only arms the timer, so a short operation can finish without the window
    // flashing up.
    QVERIFY(!frmWait->isVisible());
    QVERIFY(frmWait->tmr()->isActive());
    QTRY_VERIFY(frmWait->isVisible());
    QVERIFY(!frmWait->tmr()->isActive());
    QVERIFY(frmWait->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(frmWait->height(), TfrmWait::HeightWithoutProgress);

    // The outermost HideWait before the timer fires keeps the window from appearing.
    HideWait(false);
    ShowWait(QStringLiteral("Подождите"));
    // With one wait open, ending one level brings the count to zero, so this nested hide acts as
    // the outermost.
    HideWait(true);
    QVERIFY(!frmWait->tmr()->isActive());
    QVERIFY(!frmWait->isVisible());
}

void TestWaitfrm::centredOnMainWindow()
{
    QMainWindow main;
    main.setGeometry(100, 80, 640, 480);
    showAndActivate(main);

    frmWait->WaitShow(QStringLiteral("Подождите"));
    // The main window is measured with its frame, and both rectangles are read after showing, so
    // it does not matter where the window manager placed them.
    const QPoint offset = frmWait->geometry().center() - main.frameGeometry().center();
    // Centres are rounded to whole pixels, so a small difference is allowed: an offset of (1, 1)
    // has length 2 and passes, (2, 1) has length 3 and fails.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("offset %1, %2").arg(offset.x()).arg(offset.y())));
}

void TestWaitfrm::nesting_data()
{
    QTest::addColumn<int>("shows");
    QTest::addColumn<QList<bool>>("hides"); // nested flag of each HideWait
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("count");

    // Two waits less one leaves a count of 1, so the window must stay up.
    QTest::newRow("one nested hide of two waits") << 2 << QList<bool>{true} << true << 1;
    QTest::newRow("two nested hides of two waits") << 2 << QList<bool>{true, true} << false << 0;
    QTest::newRow("one full hide of five waits") << 5 << QList<bool>{false} << false << 0;
    // The count goes 3, 2, 0: the full hide drops all the remaining levels together.
    QTest::newRow("full hide after a nested one") << 3 << QList<bool>{true, false} << false << 0;
    QTest::newRow("full hides repeated") << 2 << QList<bool>{false, false, false} << false << 0;
    // The count goes 1, 0 and then stays at 0; surplus hides must not make it negative.
    QTest::newRow("more nested hides than waits") << 1 << QList<bool>{true, true, true} << false << 0;
}

void TestWaitfrm::nesting()
{
    QFETCH(int, shows);
    QFETCH(QList<bool>, hides);
    QFETCH(bool, visible);
    QFETCH(int, count);

    for (int i = 0; i < shows; ++i) {
        ShowWait(QStringLiteral("Шаг %1").arg(i));
        BringWaitToFront();
    }
    // The latest wait sets the text: after two shows it is "Шаг 1".
    QCOMPARE(frmWait->lbText()->text(), QStringLiteral("Шаг %1").arg(shows - 1));
    for (bool nested : hides)
        HideWait(nested);
    QCOMPARE(frmWait->isVisible(), visible);
    QCOMPARE(WaitCount, count);

    // Whatever happened before, one more wait is ended by its own nested HideWait.
    HideWait(false);
    ShowWait(QStringLiteral("Снова"));
    BringWaitToFront();
    QVERIFY(frmWait->isVisible());
    // This hides the window only if the count was exactly 1. A level left over from the row would
    // make it 2, and the window would stay visible.
    HideWait(true);
    QVERIFY(!frmWait->isVisible());
    QCOMPARE(WaitCount, 0);
}

void TestWaitfrm::hideWithNothingShown()
{
    QWidget window;
    showAndActivate(window);
    HideWait(false);
    HideWait(false);
    QVERIFY(!frmWait->isVisible());
    QVERIFY(!frmWait->tmr()->isActive());
    QCOMPARE(WaitCount, 0);
    // A hide that has nothing to end must not move the focus either.
    QCOMPARE(QApplication::activeWindow(), &window);
}

void TestWaitfrm::setProgress_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("barVisible");
    QTest::addColumn<int>("height");

    QTest::newRow("over 100") << 150 << 100 << true << int(TfrmWait::HeightWithProgress);
    QTest::newRow("within range") << 45 << 45 << true << int(TfrmWait::HeightWithProgress);
    // Zero takes the bar and the spinner away and shrinks the window; negative values are treated
    // as zero.
    QTest::newRow("zero") << 0 << 0 << false << int(TfrmWait::HeightWithoutProgress);
    QTest::newRow("negative") << -5 << 0 << false << int(TfrmWait::HeightWithoutProgress);
}

void TestWaitfrm::setProgress()
{
    QFETCH(int, value);
    QFETCH(int, shown);
    QFETCH(bool, barVisible);
    QFETCH(int, height);

    frmWait->WaitShow(QStringLiteral("Подождите"));
    frmWait->SetProgress(30); // the bar is up before the value under test arrives
    frmWait->SetProgress(value);
    QCOMPARE(frmWait->GetProgress(), shown);
    QCOMPARE(frmWait->ProgressBar()->isVisible(), barVisible);
    QCOMPARE(frmWait->lbPr()->isVisible(), barVisible);
    QCOMPARE(frmWait->height(), height);
}

void TestWaitfrm::stepProgress_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("result");

    // 90 + 20 = 110 is limited to 100.
    QTest::newRow("90 by 20") << 90 << 20 << 100;
    QTest::newRow("10 by 5") << 10 << 5 << 15;
    // The sum is 355, which would wrap round to 99 in a quint8, so it has to be limited before it
    // is stored back.
    QTest::newRow("100 by 255") << 100 << 255 << 100;
    // A position that is already above 100 is brought down to 100 even when the step is 0.
    QTest::newRow("200 by 0") << 200 << 0 << 100;
    QTest::newRow("0 by 0") << 0 << 0 << 0;
}

void TestWaitfrm::stepProgress()
{
    QFETCH(int, position);
    QFETCH(int, step);
    QFETCH(int, result);

    frmWait->WaitShow(QStringLiteral("Подождите"));
    // StepProgress() updates the caller's variable, so it must be a quint8 object and not a
    // converted int.
    quint8 value = static_cast<quint8>(position);
    StepProgress(value, static_cast<quint8>(step));
    QCOMPARE(int(value), result);
    // The caller's value and the window must agree after the step.
    QCOMPARE(frmWait->GetProgress(), result);
}

void TestWaitfrm::spinnerTurnsOncePerReport()
{
    frmWait->WaitShow(QStringLiteral("Подождите"));
    // The four signs have been used up when the 0 arrives. The 0 hides the label and must not use
    // a turn: otherwise 50 would show "/" instead of "|".
    const QList<int> reports = {10, 20, 30, 40, 0, 50, 60};
    const QStringList expected = {QStringLiteral("|"),  QStringLiteral("/"), QStringLiteral("-"),
                                  QStringLiteral("\\"), QString(),           QStringLiteral("|"),
                                  QStringLiteral("/")};
    for (qsizetype i = 0; i < reports.size(); ++i) {
        frmWait->SetProgress(reports.at(i));
        // The null string in the expected list marks a report after which the label is hidden.
        if (expected.at(i).isNull()) {
            QVERIFY2(!frmWait->lbPr()->isVisible(), qPrintable(QString::number(i)));
        } else {
            QVERIFY2(frmWait->lbPr()->isVisible(), qPrintable(QString::number(i)));
            QCOMPARE(frmWait->lbPr()->text(), expected.at(i));
        }
    }
}

void TestWaitfrm::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("hides");

    QTest::newRow("Shift+F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    // Shift has to be held, but other modifiers along with it do no harm.
    QTest::newRow("Ctrl+Shift+F12") << int(Qt::Key_F12)
                                    << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << true;
    QTest::newRow("F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Ctrl+F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Shift+F11") << int(Qt::Key_F11) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false;
}

void TestWaitfrm::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, hides);

    // An ordinary window is active first, so that there is one to give the activation back to at
    // the end.
    QWidget window;
    showAndActivate(window);
    ShowWait(QStringLiteral("Подождите"));
    BringWaitToFront();
    QTest::keyClick(frmWait, Qt::Key(key), modifiers);
    QCOMPARE(frmWait->isVisible(), !hides);
    QCOMPARE(Waiting, !hides);
    // The key hides the window but ends no wait: the operation is still running and will make its
    // own HideWait() call.
    QCOMPARE(WaitCount, 1);

    // The operation goes on and ends as usual.
    SetWaitText(QStringLiteral("Почти готово"));
    quint8 position = 40;
    StepProgress(position, 10);
    // New text and progress must not bring back a window that the user has hidden.
    QCOMPARE(frmWait->isVisible(), !hides);
    HideWait(false);
    QVERIFY(!frmWait->isVisible());
    QCOMPARE(WaitCount, 0);
    QVERIFY(SavedActiveWindow.isNull());
    // The activation returns to the first window whether the wait was hidden by the key or by
    // HideWait().
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestWaitfrm::activeWindowIsGivenBack()
{
    QWidget first;
    QWidget second;
    showAndActivate(first);
    showAndActivate(second);
    // The second window was shown last but the first is made active again, so the test can tell
    // the active window from the most recently shown one.
    first.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &first);

    ShowWait(QStringLiteral("Подождите"));
    BringWaitToFront();
    QCOMPARE(SavedActiveWindow.data(), &first);
    QTRY_COMPARE(QApplication::activeWindow(), frmWait);

    // A nested wait while the wait window is active keeps the window saved at the start.
    ShowWait(QStringLiteral("Вложенное"));
    BringWaitToFront();
    QCOMPARE(SavedActiveWindow.data(), &first);
    // The count goes from 2 to 1, so the saved window is still needed.
    HideWait(true);
    QCOMPARE(SavedActiveWindow.data(), &first);

    // The last level ends here: the saved pointer is cleared and the window it held becomes
    // active.
    HideWait(true);
    QVERIFY(SavedActiveWindow.isNull());
    QTRY_COMPARE(QApplication::activeWindow(), &first);
}

void TestWaitfrm::focusTakenBack_data()
{
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("takenBack");

    QTest::newRow("another window") << false << true;
    // A modal dialog needs the user's answer, so the wait window must leave the activation with
    // it.
    QTest::newRow("a modal dialog") << true << false;
}

void TestWaitfrm::focusTakenBack()
{
    QFETCH(bool, modal);
    QFETCH(bool, takenBack);

    QMainWindow main;
    showAndActivate(main);
    frmWait->WaitShow(QStringLiteral("Подождите"));
    QTRY_COMPARE(QApplication::activeWindow(), frmWait);

    QDialog other;
    other.setModal(modal);
    ActivationCounter activations;
    other.installEventFilter(&activations);
    other.show();
    other.activateWindow();
    // The wait window may take the activation back so quickly that polling activeWindow() would
    // miss the dialog's turn; the counter does not.
    QTRY_VERIFY(activations.count > 0);
    if (takenBack) {
        QTRY_COMPARE(QApplication::activeWindow(), frmWait);
    } else {
        // There is nothing to wait for when no change is expected, so a few rounds of event
        // processing give a wrongful take-back the chance to happen.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &other);
    }
}

void TestWaitfrm::seamHookHidesWait()
{
    ShowWait(QStringLiteral("Раз"));
    ShowWait(QStringLiteral("Два"));
    BringWaitToFront();
    // Two waits are open, and the one call must end both.
    hideWaitCompletely();
    QVERIFY(!frmWait->isVisible());
    QCOMPARE(WaitCount, 0);
}

void TestWaitfrm::textIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // The limit is 255 bytes of UTF-8, not characters; one ASCII letter takes one byte.
    const QString ascii255(255, u'a');
    QTest::newRow("short") << QStringLiteral("Подождите") << QStringLiteral("Подождите");
    QTest::newRow("255 bytes") << ascii255 << ascii255;
    QTest::newRow("300 ASCII") << QString(300, u'a') << ascii255;
    // Two bytes a letter: the letter that would be split is left out.
    QTest::newRow("Cyrillic") << QString(200, u'Ж') << QString(127, u'Ж');
    // One byte for "a" and 127 × 2 = 254 for the Cyrillic letters fill the 255 bytes exactly.
    QTest::newRow("Cyrillic ending on 255")
        << QStringLiteral("a") + QString(200, u'Ж') << QStringLiteral("a") + QString(127, u'Ж');
    const QString hourglass = QStringLiteral("\U0000231B");    // three bytes
    const QString clock = QString::fromUcs4(U"\U0001F570", 1); // four bytes, a surrogate pair
    // 85 × 3 = 255 bytes, an exact fit.
    QTest::newRow("three-byte characters") << hourglass.repeated(100) << hourglass.repeated(85);
    // 63 × 4 = 252 bytes; a 64th character would need 256, so the last three bytes stay unused and
    // no surrogate pair is split.
    QTest::newRow("four-byte characters") << clock.repeated(70) << clock.repeated(63);
}

void TestWaitfrm::textIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);

    ShowWait(text);
    QCOMPARE(frmWait->lbText()->text(), shown);
    QVERIFY(frmWait->lbText()->text().toUtf8().size() <= MaxWaitTextBytes);
    // Another text goes in first, so that the check below cannot pass on what ShowWait() left
    // there.
    SetWaitText(QStringLiteral("другой"));
    SetWaitText(text);
    QCOMPARE(frmWait->lbText()->text(), shown);
}

void TestWaitfrm::nothingHappensWithoutWindow()
{
    // From here on frmWait is null, and each function below must return without effect; init()
    // makes a new window for a test that follows.
    destroyWaitWindow();
    QVERIFY(!frmWait);

    ShowWait(QStringLiteral("Подождите"));
    BringWaitToFront();
    SetWaitText(QStringLiteral("Почти готово"));
    quint8 position = 10;
    StepProgress(position, 20);
    // Without a window the position is not advanced to 30 but keeps its value.
    QCOMPARE(int(position), 10);
    HideWait(true);
    HideWait(false);
    hideWaitCompletely();
    QCOMPARE(WaitCount, 0);
    // Looks at all top-level widgets, so a window created by one of the calls would be noticed
    // too.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestWaitfrm)
#include "tst_waitfrm.moc"
