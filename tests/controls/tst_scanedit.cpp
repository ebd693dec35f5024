// The field a barcode scanner types into: a text ended by Enter (as a scanner ends it, typed fast)
// or by a pause in the typing, the next scan replacing the last, Escape and the clear button.

#include "controls/ScanEdit.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace arenda;

namespace {

// The field in a dialog with a default button, as the windows hold it.
struct ScanDialog
{
    QDialog dialog;
    ScanEdit* edit = new ScanEdit(&dialog);
    QPushButton* ok = new QPushButton(QStringLiteral("ОК"), &dialog);
    int okClicks = 0;
    QSignalSpy scans{edit, &ScanEdit::scanned};
    QSignalSpy pauses{edit, &ScanEdit::paused};
    QSignalSpy cleared{edit, &ScanEdit::cleared};

    explicit ScanDialog(int pauseMs)
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [this] { ++okClicks; });
        edit->setPauseMs(pauseMs);
        dialog.show();
        dialog.activateWindow();
        edit->setFocus();
        exposed = QTest::qWaitForWindowExposed(&dialog);
    }
    bool exposed = false;
};

} // namespace

class TestScanEdit : public QObject
{
    Q_OBJECT

private slots:
    void typedText_data();
    void typedText();
    void nextScanReplacesTheLast();
    void escape();
    void clearButton();
};

// What the field tells for a text typed (one key at a time, `delay` ms apart) with or without
// Enter at the end, with the pause it is given.
void TestScanEdit::typedText_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QStringList>("scanned");
    QTest::addColumn<QStringList>("paused");

    const QStringList text{QStringLiteral("SN-A100")};
    QTest::newRow("scanner: fast, with Enter") << 300 << 0 << true << text << QStringList();
    QTest::newRow("typed by hand with Enter") << 300 << 20 << true << text << QStringList();
    QTest::newRow("typed without Enter: the pause ends it") << 100 << 0 << false << QStringList() << text;
    QTest::newRow("without Enter and without a pause: nothing")
        << 0 << 0 << false << QStringList() << QStringList();
    QTest::newRow("with Enter and without a pause") << 0 << 0 << true << text << QStringList();
}

void TestScanEdit::typedText()
{
    QFETCH(int, pauseMs);
    QFETCH(int, delay);
    QFETCH(bool, enter);
    QFETCH(QStringList, scanned);
    QFETCH(QStringList, paused);
    ScanDialog d(pauseMs);
    QVERIFY(d.exposed);
    QTest::keyClicks(d.edit, QStringLiteral("SN-A100"), Qt::NoModifier, delay);
    if (enter)
        QTest::keyClick(d.edit, Qt::Key_Return);
    // Long enough for any pause to end.
    QTest::qWait(std::max(pauseMs, 50) * 3);
    QStringList told;
    for (const QList<QVariant>& signal : d.scans)
        told << signal.at(0).toString();
    QCOMPARE(told, scanned);
    told.clear();
    for (const QList<QVariant>& signal : d.pauses)
        told << signal.at(0).toString();
    QCOMPARE(told, paused);
    // The dialog's default button never hears the field's Enter, and the dialog stays.
    QCOMPARE(d.okClicks, 0);
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(d.edit->text(), QStringLiteral("SN-A100"));
    if (enter)
        QCOMPARE(d.edit->selectedText(), QStringLiteral("SN-A100"));
}

// After Enter the text stays chosen: the next scan replaces it, the keypad's Enter ends it too.
void TestScanEdit::nextScanReplacesTheLast()
{
    ScanDialog d(0);
    QVERIFY(d.exposed);
    QTest::keyClicks(d.edit, QStringLiteral("SN-A100"));
    QTest::keyClick(d.edit, Qt::Key_Return);
    QTest::keyClicks(d.edit, QStringLiteral("BX-7781"));
    QTest::keyClick(d.edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(d.scans.size(), 2);
    QCOMPARE(d.scans.at(0).at(0).toString(), QStringLiteral("SN-A100"));
    QCOMPARE(d.scans.at(1).at(0).toString(), QStringLiteral("BX-7781"));
    QCOMPARE(d.edit->text(), QStringLiteral("BX-7781"));
    // Enter with a modifier is not a scan's end.
    QTest::keyClick(d.edit, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(d.scans.size(), 2);
}

// Escape clears a field that holds a text, and the dialog stays; on an empty field it closes the
// dialog as usual.
void TestScanEdit::escape()
{
    ScanDialog d(100);
    QVERIFY(d.exposed);
    QTest::keyClicks(d.edit, QStringLiteral("SN-A"));
    QTest::keyClick(d.edit, Qt::Key_Escape);
    QCOMPARE(d.edit->text(), QString());
    QCOMPARE(d.cleared.size(), 1);
    QVERIFY(d.dialog.isVisible());
    // The pause begun by the typing ends with the text.
    QTest::qWait(300);
    QCOMPARE(d.pauses.size(), 0);
    QTest::keyClick(d.edit, Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.cleared.size(), 1);
}

// The clear button, and rubbing out the last letter, clear the field as Escape does, whether the
// field has the focus or not; no pause tells of the empty text.
void TestScanEdit::clearButton()
{
    for (const bool focused : {true, false}) {
        ScanDialog d(100);
        QVERIFY(d.exposed);
        QTest::keyClicks(d.edit, QStringLiteral("SN-A100"));
        QTest::qWait(300);
        QCOMPARE(d.pauses.size(), 1);
        if (!focused)
            d.ok->setFocus();
        QTRY_COMPARE(d.edit->hasFocus(), focused);
        const QList<QToolButton*> buttons = d.edit->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 1);
        QTRY_VERIFY(buttons.first()->isVisible());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QCOMPARE(d.edit->text(), QString());
        QCOMPARE(d.cleared.size(), 1);
        QTest::qWait(300);
        QCOMPARE(d.pauses.size(), 1);
    }
    ScanDialog d(100);
    QVERIFY(d.exposed);
    QTest::keyClicks(d.edit, QStringLiteral("AB"));
    QTest::keyClick(d.edit, Qt::Key_Backspace);
    QCOMPARE(d.cleared.size(), 0);
    QTest::keyClick(d.edit, Qt::Key_Backspace);
    QCOMPARE(d.cleared.size(), 1);
    QTest::qWait(300);
    QCOMPARE(d.pauses.size(), 0);
}

QTEST_MAIN(TestScanEdit)
#include "tst_scanedit.moc"
