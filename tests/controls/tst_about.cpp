#include "base/Dialogs.h"
#include "controls/TfrmAbout.h"
#include "ui_TfrmAbout.h"

#include <QPushButton>
#include <QtTest>

using namespace arenda;

namespace {

// Runs ShowAbout and looks at the window while it is up; OK closes it.
struct Showing
{
    QString name;
    QString slogan;
    // The flags and sizes start as the opposite of what showsNameSloganAndVersion() expects, so a
    // snapshot that was never taken fails there instead of passing by default.
    bool sloganVisible = false;
    QString version;
    QString caption;
    bool siteVisible = true;
    bool updatesVisible = true;
    bool modal = false;
    int width = 0;
    int height = 0;
    bool timerHandled = true;
    // Kept for a null test alone. Once run() has returned the window is gone, so this must not be
    // dereferenced.
    const void* instance = nullptr;

    void run()
    {
        // Queued before ShowAbout(), which does not return until the window closes; the lambda
        // then runs from the window's own event loop.
        QTimer::singleShot(0, [this] {
            // A failed check leaves just the lambda, so the fields keep their defaults and the
            // caller's comparisons fail as well.
            QVERIFY(frmAbout);
            Ui::TfrmAbout* ui = frmAbout->form();
            instance = frmAbout;
            name = ui->lbAppNm->text();
            slogan = ui->lbSlogan->text();
            sloganVisible = ui->lbSlogan->isVisible();
            version = ui->lbVer->text();
            caption = frmAbout->windowTitle();
            siteVisible = ui->pnlSite->isVisible();
            updatesVisible = ui->gbUpd->isVisible();
            modal = frmAbout->isModal();
            width = frmAbout->width();
            height = frmAbout->height();
            // Read before the click, because closing the window gives the timer back and would
            // change the answer.
            timerHandled = frmAbout->updateTimerHandled();
            // Must stay last: it closes the window, and ui belongs to that window.
            QTest::mouseClick(ui->btOk, Qt::LeftButton);
        });
        ShowAbout();
    }
};

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        clearShownMessages();
        frm_About::AppNm = QStringLiteral("Аренда");
        frm_About::AppSlogan = QStringLiteral("Учет договоров аренды инструмента.");
        frm_About::PrgUrl.clear();
        frm_About::UpdUrl.clear();
        // A test that stops early could leave its own opener installed, holding a reference to a
        // local variable that no longer exists.
        frm_About::setLinkOpener(nullptr);
    }

    void showsNameSloganAndVersion()
    {
        Showing s;
        s.run();
        QVERIFY(!frmAbout);
        QCOMPARE(s.caption, QStringLiteral("О программе"));
        QCOMPARE(s.name, QStringLiteral("Аренда"));
        QCOMPARE(s.slogan, QStringLiteral("Учет договоров аренды инструмента."));
        QVERIFY(s.sloganVisible);
        QVERIFY(s.modal);
        QVERIFY(s.width >= 310);
        QVERIFY(!s.siteVisible);
        QVERIFY(!s.updatesVisible);
        QVERIFY(!s.timerHandled); // removed while the window is shown
        // The project's version, as four numbers.
        QString expected = QStringLiteral(ARENDA_PROJECT_VERSION);
        while (expected.count(QLatin1Char('.')) < 3)
            expected += QStringLiteral(".0");
        QCOMPARE(s.version, expected);
        QCOMPARE(frm_About::versionText(), expected);
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(s.version).hasMatch());
    }

    void emptySloganHidesTheLine_data()
    {
        QTest::addColumn<QString>("slogan");
        QTest::addColumn<bool>("visible");
        QTest::newRow("slogan") << QStringLiteral("Учет договоров аренды инструмента.") << true;
        QTest::newRow("empty") << QString() << false;
    }
    void emptySloganHidesTheLine()
    {
        QFETCH(QString, slogan);
        QFETCH(bool, visible);
        frm_About::AppSlogan = slogan;
        Showing s;
        s.run();
        QCOMPARE(s.sloganVisible, visible);
    }

    // Each showing is a window of its own; the second shows the same texts.
    void twoShowingsAreTwoInstances()
    {
        Showing first;
        first.run();
        QVERIFY(!frmAbout);
        Showing second;
        second.run();
        QVERIFY(!frmAbout);
        // The two addresses are not compared with each other, since the second window may be given
        // the memory the first one freed.
        QVERIFY(first.instance && second.instance);
        QCOMPARE(second.name, first.name);
        QCOMPARE(second.slogan, first.slogan);
        QCOMPARE(second.version, first.version);
    }

    // The site panel and the update group show only with their addresses; the window grows.
    void sitePanelAndUpdateGroup()
    {
        // Taken while both addresses are still empty from init(), as the height to compare with.
        Showing without;
        without.run();
        frm_About::PrgUrl = QStringLiteral("https://example.org/arenda");
        frm_About::UpdUrl = QStringLiteral("https://example.org/arenda/updates");
        Showing with;
        with.run();
        QVERIFY(with.siteVisible);
        QVERIFY(with.updatesVisible);
        QVERIFY(with.height > without.height);
    }

    // A link the system cannot open gives one warning; the window stays open.
    void linkThatCannotBeOpened()
    {
        frm_About::PrgUrl = QStringLiteral("https://example.org/arenda");
        QUrl asked;
        // Stands in for the system's browser: it notes the address, gives a reason and reports
        // failure. An empty asked would mean that the click never got here.
        frm_About::setLinkOpener([&asked](const QUrl& url, QString& reason) {
            asked = url;
            reason = QStringLiteral("нет браузера");
            return false;
        });
        TfrmAbout form;
        QCOMPARE(form.form()->lbURL->text(), frm_About::PrgUrl);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.form()->lbURL, Qt::LeftButton);
        QCOMPARE(asked, QUrl(frm_About::PrgUrl));
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        // The reason from the opener ends up in the message, followed by a full stop. The line
        // break is \n\r, in that order.
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("Error open link.\n\rСистема сообщает: нет браузера."));
        QVERIFY(form.isVisible());
        // An opened link gives no message.
        frm_About::setLinkOpener([](const QUrl&, QString&) { return true; });
        // Calls the handler directly; the count below stays at the one message from the failed
        // attempt.
        form.lbURLClick(form.form()->lbURL);
        QCOMPARE(shownMessages().size(), 1);
        form.btOkClick();
        QVERIFY(!form.isVisible());
        QVERIFY(form.updateTimerHandled()); // given back on closing
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
