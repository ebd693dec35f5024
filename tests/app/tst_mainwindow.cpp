#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "controls/DBDateTimeEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/PopUpForm.h"
#include "controls/TfrmAbout.h"
#include "controls/pelmodblookupedit.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/DateTimeText.h"
#include "refbook/TfrmHdBk.h"
#include "report/TRDM.h"
#include "reportwindow/TfrmReports.h"
#include "tests/support/DeskFile.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WithoutWriteAccess.h"
#include "ui_TfrmAbout.h"
#include "ui_TfrmMain.h"

#include <QCryptographicHash>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace arenda;
using testsupport::DeskFile;
using testsupport::DeskPassword;
using testsupport::typeText;
using testsupport::WithoutWriteAccess;

namespace {

// A desk's file: two clients, a tool and an agreement with one position on it; the password is
// in the environment, as an automated start takes it.
struct Desk : DeskFile
{
    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Tel) VALUES ('Иванов И.И.', '555-12-34');
INSERT INTO Clnt (Nm, Tel, Adr) VALUES ('Петров П.П.', '555-00-00', 'Тверь');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc, Prc, Dpst) VALUES (1, 1, 'GBH 2-26', 5000000, 150000000, 30000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:30:00', '1', 1, '2019-12-03 10:30:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 5000000, 150000000, 0);
)"))
    {
        qputenv("ARENDA_DB_PASSWORD", DeskPassword.toUtf8());
    }
};

// The running program on a desk's file, after sql has run on it.
struct Running : Desk
{
    explicit Running(const QString& sql = QString())
    {
        if (!sql.isEmpty())
            exec(sql);
        clearShownMessages();
        if (!startProgram({QStringLiteral("--db"), path}))
            qFatal("start-up failed");
    }
    ~Running() { endProgram(); }
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    void showPage(QWidget* page) { ui().pcMain->setCurrentWidget(page); }
    bool active()
    {
        frmMain->activateWindow();
        return QTest::qWaitForWindowActive(frmMain);
    }
    void clickTab(QWidget* page)
    {
        QTabBar* tabs = ui().pcMain->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(ui().pcMain->indexOf(page)).center());
    }
};

int countOf(MessageType type)
{
    int n = 0;
    for (const ShownMessage& m : shownMessages())
        n += m.type == type ? 1 : 0;
    return n;
}

// Bytes, time of change and the folder's files: what "the file is not touched" compares.
QString fileState(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QFileInfo info(path);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()) +
           QLatin1Char(' ') + info.lastModified().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
           info.dir().entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(','));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void startUpFailsWithOneErrorBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("wrong version") << "version";
        QTest::newRow("server unreachable") << "unreachable";
        QTest::newRow("password in the server's address") << "uri password";
    }

    void startUpFailsWithOneErrorBox()
    {
        QFETCH(QString, kind);
        Desk f;
        QString path = f.path;
        if (kind == QLatin1String("missing"))
            path = f.dir.filePath(QStringLiteral("нет.db"));
        else if (kind == QLatin1String("password"))
            qputenv("ARENDA_DB_PASSWORD", "не тот");
        else if (kind == QLatin1String("unreachable"))
            path = QStringLiteral("postgresql://desk@127.0.0.1:1/arenda?connect_timeout=5");
        else if (kind == QLatin1String("uri password"))
            path = QStringLiteral("postgresql://desk:Тайна-42@127.0.0.1:1/arenda");
        else {
            f.exec(QStringLiteral("UPDATE DBInfo SET Ver = '1'"));
        }
        clearShownMessages();
        QVERIFY(!startProgram({QStringLiteral("--db"), path}));
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        const QString text = shownMessages().first().text;
        if (kind == QLatin1String("version"))
            QCOMPARE(text, QStringLiteral("Неверная версия БД."));
        if (kind == QLatin1String("unreachable"))
            QVERIFY2(text.startsWith(QStringLiteral(
                         "Не удалось подключиться к серверу базы данных: 127.0.0.1, порт 1. (")),
                     qPrintable(text));
        if (kind == QLatin1String("uri password")) {
            QVERIFY2(text.startsWith(QStringLiteral("Адрес сервера базы данных содержит пароль.")),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("Тайна")));
        }
        QVERIFY(!frmMain);
        QVERIFY(!DM);
        QVERIFY(!QApplication::activeWindow());
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(path));
    }

    void refusesAPasswordOnTheCommandLine()
    {
        Desk f;
        clearShownMessages();
        QVERIFY(!startProgram({QStringLiteral("--password"), QStringLiteral("x")}));
        QCOMPARE(shownMessages().size(), 1);
    }

    void startsOnTheListWithTheAgreementPageUnbound()
    {
        Running r;
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Аренда инструмента"));
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        QCOMPARE(r.ui().pcMain->count(), 3);
        QVERIFY(!r.ui().deAgrDt->dataSource());
        QVERIFY(!r.ui().lcbAgrClnt->dataSource());
        QVERIFY(!r.ui().dbgAgrObj->dataSource());
        QVERIFY(!DM->qrAgrObj.isActive());
        QVERIFY(r.ui().pnlAddObjToAgr->isHidden());
        QCOMPARE(r.ui().dbgRntAgrLst->gridModel()->rowCount(), 1);
        QCOMPARE(frmMain->findChild<QToolButton*>(QStringLiteral("tbAddRntAgr"))->toolTip(),
                 QStringLiteral("Добавить договор..."));
    }

    void agreementPageKeepsHeaderEditsUntilTheList()
    {
        Running r;
        frmMain->dbgRntAgrLstDblClick();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(r.ui().edAgrN->text(), QStringLiteral("1"));
        QCOMPARE(r.ui().lcbAgrClnt->text(), QStringLiteral("Иванов И.И.; 555-12-34"));
        QVERIFY(DM->qrAgrObj.isActive());
        QCOMPARE(DM->qrAgrObj.recordCount(), 1);
        DM->qrRntAgrLst.edit();
        DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("77"));
        // To the tools page and back: the header edit stays pending and the page stays bound.
        r.showPage(r.ui().tsObjLst);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
        QVERIFY(DM->qrAgrObj.isActive());
        QVERIFY(r.ui().pnlAddObjToAgr->isHidden()); // the tab itself never shows the add panel
        r.showPage(r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
        QCOMPARE(r.ui().edAgrN->text(), QStringLiteral("77"));
        // To the list: saved, unbound, positions closed.
        frmMain->btAgrOKClick();
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
        QCOMPARE(r.scalar(QStringLiteral("SELECT N FROM RntAgr")).toString(), QStringLiteral("77"));
        QVERIFY(!r.ui().edAgrN->dataSource());
        QVERIFY(!DM->qrAgrObj.isActive());
    }

    void newAgreementWithAToolFromTheInventory()
    {
        // The drill came back from agreement 1: it is free to rent again.
        Running r(QStringLiteral("UPDATE RntAgr SET FactRtnDt = '2019-12-05 10:00:00'"));
        frmMain->tbAddRntAgrClick();
        Dataset& agr = DM->qrRntAgrLst;
        QCOMPARE(agr.state(), Dataset::State::Insert);
        QVERIFY(agr.fieldByName(QStringLiteral("N"))->isNull());
        QCOMPARE(agr.fieldByName(QStringLiteral("Dpst"))->asMoney(), Money());
        QVERIFY(agr.fieldByName(QStringLiteral("Dt"))->asDateTime().secsTo(currentDateTime()) < 5);
        QVERIFY(!agr.fieldByName(QStringLiteral("IssDt"))->isNull());
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        r.ui().lcbAgrClnt->setKeyValue(1);

        frmMain->tbAddAgrObjClick();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QVERIFY(r.ui().pnlAddObjToAgr->isVisible() || !r.ui().pnlAddObjToAgr->isHidden());
        frmMain->btAddObjToAgrClick();
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QVERIFY(!frmMain->addToAgrMode());
        // The agreement was saved and numbered by its key; the position waits in the grid.
        const QString key = agr.fieldByName(QStringLiteral("RntAgrID"))->asString();
        QVERIFY(!key.isEmpty());
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), key);
        Dataset& pos = DM->qrAgrObj;
        QCOMPARE(pos.state(), Dataset::State::Insert);
        QCOMPARE(pos.fieldByName(QStringLiteral("Agr"))->asString(), key);
        QCOMPARE(pos.fieldByName(QStringLiteral("RntPrc"))->asMoney(), Money::fromUnits(5000000));
        QCOMPARE(pos.fieldByName(QStringLiteral("Pay"))->asMoney(), Money());
        QVERIFY(pos.fieldByName(QStringLiteral("Dpst"))->isNull());
        QCOMPARE(pos.fieldByName(QStringLiteral("clcObjInf"))->asString(),
                 QStringLiteral("Перфоратор Bosch GBH 2-26"));
        frmMain->btAgrOKClick();
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = %1").arg(key)).toInt(), 1);
        QVERIFY(shownMessages().isEmpty());
    }

    void cancelDropsANewAgreement()
    {
        Running r;
        frmMain->tbAddRntAgrClick();
        QCOMPARE(DM->qrRntAgrLst.recordCount(), 2);
        frmMain->btAgrCancelClick();
        QCOMPARE(DM->qrRntAgrLst.recordCount(), 1);
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 1);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
    }

    // Ctrl+N, then the user leaves: a new agreement left as it was is dropped, neither saved nor
    // counted; one changed but without a client is refused and stays in edit; with a client it
    // is saved.
    void newAgreementLeftAsItWas_data()
    {
        QTest::addColumn<QString>("change"); // "number": typed, still in its edit; "client": chosen
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        const QString noClient = QStringLiteral("Не заполнено поле «Клиент».");
        const QString untouched;
        QTest::newRow("untouched, OK") << untouched << "OK" << false << QString();
        QTest::newRow("untouched, list tab") << untouched << "list" << false << QString();
        QTest::newRow("untouched, window closed") << untouched << "close" << false << QString();
        QTest::newRow("untouched, tools tab, then list tab")
            << untouched << "tools, list" << false << QString();
        QTest::newRow("number without a client, OK") << QStringLiteral("number") << "OK" << false << noClient;
        QTest::newRow("number without a client, window closed")
            << QStringLiteral("number") << "close" << false << noClient;
        QTest::newRow("client, OK") << QStringLiteral("client") << "OK" << true << QString();
        QTest::newRow("client, window closed") << QStringLiteral("client") << "close" << true << QString();
    }
    void newAgreementLeftAsItWas()
    {
        QFETCH(QString, change);
        QFETCH(QString, leaveBy);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        Running r;
        QVERIFY(r.active());
        const QString counted = frmMain->statusText();
        r.ui().dbgRntAgrLst->setFocus();
        QTest::keyClick(r.ui().dbgRntAgrLst, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Insert);
        // The user starts in the agreement's first field.
        QCOMPARE(QApplication::focusWidget(), r.ui().deAgrDt);
        if (change == QLatin1String("number")) {
            r.ui().edAgrN->setFocus();
            typeText(r.ui().edAgrN, QStringLiteral("Б-1"));
        } else if (change == QLatin1String("client")) {
            r.ui().lcbAgrClnt->setKeyValue(2);
        }

        bool closed = false;
        if (leaveBy == QLatin1String("OK"))
            QTest::mouseClick(r.ui().btAgrOK, Qt::LeftButton);
        else if (leaveBy == QLatin1String("list"))
            r.clickTab(r.ui().tsAgrLst);
        else if (leaveBy == QLatin1String("tools, list")) {
            r.clickTab(r.ui().tsObjLst);
            QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Insert); // kept while away
            r.clickTab(r.ui().tsAgrLst);
        } else
            closed = frmMain->close();
        QTest::qWait(50);

        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), saved ? 2 : 1);
        if (message.isEmpty()) {
            QVERIFY(shownMessages().isEmpty());
            QCOMPARE(closed, leaveBy == QLatin1String("close"));
            if (saved)
                QCOMPARE(r.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE Clnt = 2")).toString(),
                         r.scalar(QStringLiteral("SELECT RntAgrID FROM RntAgr WHERE Clnt = 2")).toString());
            if (!closed) {
                QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
                QCOMPARE(DM->qrRntAgrLst.recordCount(), saved ? 2 : 1);
                if (!saved)
                    QTRY_COMPARE(frmMain->statusText(), counted);
            }
            return;
        }
        // Refused with the field's title; the page stays with the agreement in edit, as typed.
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        QCOMPARE(shownMessages().first().text, message);
        QVERIFY(!closed);
        QVERIFY(frmMain->isVisible());
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Insert);
        QCOMPARE(r.ui().edAgrN->text(), QStringLiteral("Б-1"));
        // The user is brought to the client.
        QTRY_COMPARE(QApplication::focusWidget(), r.ui().lcbAgrClnt->textBox());
        // Отмена drops it.
        QTest::mouseClick(r.ui().btAgrCancel, Qt::LeftButton);
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(DM->qrRntAgrLst.recordCount(), 1);
        QVERIFY(frmMain->close());
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 1);
    }

    // Pending changes of an agreement, with a position typed without its tool: OK and closing
    // refuse with the message; Отмена drops every change, the positions' included, and says
    // nothing.
    void cancelDropsEveryPendingChange_data()
    {
        QTest::addColumn<QString>("pending"); // of a position: "no tool" (typed), "paid" (changed)
        QTest::addColumn<QString>("tryFirst");
        QTest::addColumn<bool>("newAgreement");
        const QString noTool = QStringLiteral("no tool");
        QTest::newRow("position without a tool, Отмена at once") << noTool << QString() << false;
        QTest::newRow("position without a tool, after OK") << noTool << "OK" << false;
        QTest::newRow("position without a tool, after closing") << noTool << "close" << false;
        QTest::newRow("position without a tool, list tab") << noTool << "list" << false;
        QTest::newRow("new agreement, position without a tool, after OK") << noTool << "OK" << true;
        QTest::newRow("paid amount of a saved position") << QStringLiteral("paid") << QString() << false;
    }
    void cancelDropsEveryPendingChange()
    {
        QFETCH(QString, pending);
        QFETCH(QString, tryFirst);
        QFETCH(bool, newAgreement);
        Running r;
        QVERIFY(r.active());
        if (newAgreement) {
            frmMain->tbAddRntAgrClick();
            r.ui().lcbAgrClnt->setKeyValue(2);
        } else {
            frmMain->dbgRntAgrLstDblClick();
            r.ui().edAgrDpst->setFocus();
            r.ui().edAgrDpst->selectAll();
            typeText(r.ui().edAgrDpst, QStringLiteral("500"));
        }
        DBGrid* grid = r.ui().dbgAgrObj;
        Dataset& positions = DM->qrAgrObj;
        if (pending == QLatin1String("no tool")) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Insert);
            grid->setSelectedColumn(1); // "Тариф (руб./сут.)"
            QTest::keyClicks(grid, QStringLiteral("2"));
            QVERIFY(grid->cellEditor());
            QTest::keyClicks(grid->cellEditor(), QStringLiteral("00"));
            QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
            QCOMPARE(positions.state(), Dataset::State::Insert);
        } else {
            positions.edit();
            positions.fieldByName(QStringLiteral("Pay"))
                ->setValue(QVariant::fromValue(Money::fromWhole(100)));
        }
        QVERIFY(positions.isModified());

        if (!tryFirst.isEmpty()) {
            if (tryFirst == QLatin1String("OK"))
                QTest::mouseClick(r.ui().btAgrOK, Qt::LeftButton);
            else if (tryFirst == QLatin1String("list"))
                r.clickTab(r.ui().tsAgrLst);
            else
                QVERIFY(!frmMain->close());
            QCOMPARE(shownMessages().size(), 1);
            QCOMPARE(shownMessages().first().text, QStringLiteral("Не заполнено поле «Инструмент»."));
            QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
            QCOMPARE(positions.state(), Dataset::State::Insert);
        }
        const int told = int(shownMessages().size());
        QTest::mouseClick(r.ui().btAgrCancel, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(int(shownMessages().size()), told);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
        QCOMPARE(DM->qrRntAgrLst.recordCount(), 1);
        QVERIFY(!positions.isActive());
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("SELECT Dpst FROM RntAgr")).toLongLong(), 0);
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("SELECT Pay FROM ArgObj")).toLongLong(), 0);
        // Nothing is left to save on closing.
        QVERIFY(frmMain->close());
        QCOMPARE(int(shownMessages().size()), told);
    }

    // A tool the agreement already has is refused, by its name; the user goes on picking.
    void sameToolTwiceIsRefused()
    {
        Running r(QStringLiteral(
            "INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc, Prc) VALUES (1, 1, 'GSB 13', 2000000, 50000000);"));
        frmMain->dbgRntAgrLstDblClick();
        auto pick = [&r](const QString& model) {
            if (!frmMain->addToAgrMode())
                frmMain->tbAddAgrObjClick();
            QVERIFY(DM->qrRntObj.locate(QStringLiteral("Mdl"), model));
            QTest::mouseClick(r.ui().btAddObjToAgr, Qt::LeftButton);
        };
        pick(QStringLiteral("GBH 2-26")); // a saved position has it
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("Инструмент «Перфоратор Bosch GBH 2-26» уже есть в этом договоре."));
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QVERIFY(frmMain->addToAgrMode());
        QCOMPARE(DM->qrAgrObj.state(), Dataset::State::Browse);
        QCOMPARE(DM->qrAgrObj.recordCount(), 1);

        pick(QStringLiteral("GSB 13")); // another tool goes in, and once it is in, it is refused too
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrAgrObj.recordCount(), 2);
        pick(QStringLiteral("GSB 13"));
        QCOMPARE(shownMessages().size(), 2);
        QCOMPARE(shownMessages().last().text,
                 QStringLiteral("Инструмент «Перфоратор Bosch GSB 13» уже есть в этом договоре."));
        frmMain->btCancelAddObjToAgrClick();
        frmMain->btAgrOKClick();
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = 1")).toInt(), 2);
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(DISTINCT Obj) FROM ArgObj WHERE Agr = 1")).toInt(), 2);
    }

    // Picking a tool with the keyboard: the grid has the focus, Ctrl+Tab leaves it for the
    // panel's buttons, and Tab from the last of them comes back to it.
    void pickingAToolWithTheKeyboard()
    {
        Running r;
        QVERIFY(r.active());
        frmMain->dbgRntAgrLstDblClick();
        QToolButton* add = frmMain->findChild<QToolButton*>(QStringLiteral("tbAddAgrObj"));
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Space);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QVERIFY(frmMain->addToAgrMode());
        QCOMPARE(QApplication::focusWidget(), r.ui().dbgObjLst);
        QTest::keyClick(r.ui().dbgObjLst, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), r.ui().btAddObjToAgr);
        QTest::keyClick(r.ui().btAddObjToAgr, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), r.ui().btCancelAddObjToAgr);
        QTest::keyClick(r.ui().btCancelAddObjToAgr, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), r.ui().dbgObjLst);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
    }

    void toolsPageSavesAPendingRowAndEndsTheAddMode()
    {
        Running r;
        r.showPage(r.ui().tsObjLst);
        DM->qrRntObj.append();
        DM->qrRntObj.fieldByName(QStringLiteral("Mdl"))->setValue(QStringLiteral("новый"));
        r.showPage(r.ui().tsAgrLst);
        QCOMPARE(DM->qrRntObj.state(), Dataset::State::Browse);
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntObj WHERE Mdl = 'новый'")).toInt(), 1);

        frmMain->dbgRntAgrLstDblClick();
        frmMain->tbAddAgrObjClick();
        QVERIFY(frmMain->addToAgrMode());
        frmMain->btCancelAddObjToAgrClick();
        QVERIFY(!frmMain->addToAgrMode());
        QCOMPARE(DM->qrAgrObj.recordCount(), 1); // nothing added
        r.showPage(r.ui().tsObjLst);
        QVERIFY(r.ui().pnlAddObjToAgr->isHidden()); // hidden again for the next visit
    }

    void clientPickWritesOnlyTheKey()
    {
        Running r;
        frmMain->dbgRntAgrLstDblClick();
        QVERIFY(DM->tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
        // Closed without confirming: the client stays.
        QTimer::singleShot(0, frmHdBk, [] { frmHdBk->btCancelClick(); });
        frmMain->btClntFromHBClick();
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
        QCOMPARE(r.ui().lcbAgrClnt->text(), QStringLiteral("Иванов И.И.; 555-12-34"));
        // OK on another client writes its key, and only the key.
        QTimer::singleShot(0, frmHdBk, [] {
            QVERIFY(DM->tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
            frmHdBk->btOkClick();
        });
        frmMain->btClntFromHBClick();
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->asInteger(), qint64(2));
        QCOMPARE(DM->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Петров П.П."));
        QCOMPARE(r.ui().lcbAgrClnt->text(), QStringLiteral("Петров П.П.; 555-00-00; Тверь"));
        // The same client again changes nothing.
        frmMain->btAgrCancelClick();
        frmMain->dbgRntAgrLstDblClick();
        QTimer::singleShot(0, frmHdBk, [] { frmHdBk->btOkClick(); });
        frmMain->btClntFromHBClick();
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
    }

    // The clients book opens on the agreement's client, wherever the clients stood before.
    void clientsBookOpensOnTheAgreementsClient()
    {
        Running r;
        QVERIFY(DM->tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
        frmMain->dbgRntAgrLstDblClick();
        QString current;
        QTimer::singleShot(0, frmHdBk, [&current] {
            current = DM->tbClnt.fieldByName(QStringLiteral("Nm"))->asString();
            frmHdBk->btCancelClick();
        });
        frmMain->btClntFromHBClick();
        QCOMPARE(current, QStringLiteral("Иванов И.И."));
    }

    // Part of a client's name, the pause, Enter: the client goes into the agreement, and OK
    // saves it. Down, Up and Escape work the list.
    void typingAClientsNameTakesTheClient()
    {
        Running r;
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        frmMain->dbgRntAgrLstDblClick();
        TpelmoDBLookupEdit* lcb = r.ui().lcbAgrClnt;
        QCOMPARE(lcb->text(), QStringLiteral("Иванов И.И.; 555-12-34"));
        lcb->textBox()->setFocus();
        lcb->textBox()->selectAll();
        for (const QChar c : QStringLiteral("тверь"))
            QTest::sendKeyEvent(QTest::Click, lcb->textBox(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QVERIFY(lcb->popup()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!lcb->searchDelay()->isActive(), 3000);
        QCOMPARE(DM->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Петров П.П."));
        QVERIFY(!lcb->textBox()->font().strikeOut());
        QTest::keyClick(lcb->textBox(), Qt::Key_Up);
        QCOMPARE(DM->tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Иванов И.И."));
        QVERIFY(lcb->popup()->isVisible());
        QTest::keyClick(lcb->textBox(), Qt::Key_Up); // on the first client: the list closes
        QVERIFY(!lcb->popup()->isVisible());
        QTest::keyClick(lcb->textBox(), Qt::Key_Down);
        QVERIFY(lcb->popup()->isVisible());
        QTest::keyClick(lcb->textBox(), Qt::Key_Down);
        QTest::keyClick(lcb->textBox(), Qt::Key_Return);
        QVERIFY(!lcb->popup()->isVisible());
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->asInteger(), qint64(2));
        QCOMPARE(lcb->text(), QStringLiteral("Петров П.П.; 555-00-00; Тверь"));
        // Escape while the agreement is edited gives back the client before, once.
        QTest::keyClick(lcb->textBox(), Qt::Key_Escape);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->asInteger(), qint64(1));
        lcb->setKeyValue(2);
        frmMain->btAgrOKClick();
        QCOMPARE(r.scalar(QStringLiteral("SELECT Clnt FROM RntAgr WHERE RntAgrID = 1")).toInt(), 2);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("luClnt"))->asString(),
                 QStringLiteral("Петров П.П."));
        QVERIFY(shownMessages().isEmpty());
    }

    // The about button shows the program's name, description and version; OK closes it.
    void aboutFromTheToolbar()
    {
        Running r;
        QString name;
        QString slogan;
        QString version;
        QWidget* owner = nullptr;
        QTimer::singleShot(0, [&] {
            QVERIFY(frmAbout);
            name = frmAbout->form()->lbAppNm->text();
            slogan = frmAbout->form()->lbSlogan->text();
            version = frmAbout->form()->lbVer->text();
            owner = frmAbout->parentWidget();
            QTest::mouseClick(frmAbout->form()->btOk, Qt::LeftButton);
        });
        QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("btAbt")), Qt::LeftButton);
        QVERIFY(!frmAbout);
        QCOMPARE(name, QStringLiteral("Аренда"));
        QCOMPARE(slogan, QStringLiteral("Учет договоров аренды инструмента."));
        QCOMPARE(version, frm_About::versionText());
        QCOMPARE(owner, frmMain);
    }

    void booksOpenInEditorMode()
    {
        Running r;
        QString caption;
        QTimer::singleShot(0, frmHdBk, [&] {
            caption = frmHdBk->windowTitle();
            frmHdBk->btCancelClick();
        });
        frmMain->miTpClick();
        QCOMPARE(caption, QStringLiteral("Справочник <Тип>"));
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
    }

    void printSavesPendingEditsAndWritesTheDocument()
    {
        Running r;
        QTemporaryDir docs;
        RDM->setDocumentsFolder(docs.path());
        QString opened;
        RDM->setDocumentOpener([&](const QString& path) {
            opened = path;
            return true;
        });
        r.showPage(r.ui().tsObjLst);
        DM->qrRntObj.edit();
        DM->qrRntObj.fieldByName(QStringLiteral("SN"))->setValue(QStringLiteral("777"));
        frmMain->btPrnClick();
        QCOMPARE(DM->qrRntObj.state(), Dataset::State::Browse);
        QCOMPARE(r.scalar(QStringLiteral("SELECT SN FROM RntObj")).toString(), QStringLiteral("777"));
        QVERIFY2(QFile::exists(opened), qPrintable(opened));
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(frmMain->statusBar()->currentMessage(),
                 QStringLiteral("Договор сохранён: ") + QDir::toNativeSeparators(opened));
    }

    void positionTypedIntoTheGridOfANewAgreement_data()
    {
        QTest::addColumn<bool>("withTool");
        QTest::newRow("with its tool") << true;
        QTest::newRow("without a tool") << false;
    }

    void positionTypedIntoTheGridOfANewAgreement()
    {
        // The agreement is new and unsaved when a position is typed straight into the grid.
        QFETCH(bool, withTool);
        Running r;
        frmMain->tbAddRntAgrClick();
        r.ui().lcbAgrClnt->setKeyValue(2);
        DBGrid* grid = r.ui().dbgAgrObj;
        QTest::keyClick(grid, Qt::Key_Insert);
        Dataset& pos = DM->qrAgrObj;
        QCOMPARE(pos.state(), Dataset::State::Insert);
        if (withTool)
            pos.fieldByName(QStringLiteral("Obj"))->setValue(1);
        grid->setSelectedColumn(1); // "Тариф (руб./сут.)"
        QTest::keyClicks(grid, QStringLiteral("2"));
        QVERIFY(grid->cellEditor());
        QTest::keyClicks(grid->cellEditor(), QStringLiteral("00"));
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        QCOMPARE(pos.fieldByName(QStringLiteral("RntPrc"))->asMoney(), Money::fromWhole(200));
        frmMain->btAgrOKClick();
        if (!withTool) {
            // Refused with the column's title; the row stays for the user to mend or drop, and
            // nothing is written, not even the agreement.
            QCOMPARE(shownMessages().size(), 1);
            QCOMPARE(shownMessages().first().text, QStringLiteral("Не заполнено поле «Инструмент»."));
            QCOMPARE(pos.state(), Dataset::State::Insert);
            QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 1);
            QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 1);
            return;
        }
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr IS NULL")).toInt(), 0);
        const qint64 key = r.scalar(QStringLiteral("SELECT max(RntAgrID) FROM RntAgr")).toLongLong();
        QCOMPARE(r.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = %1").arg(key)).toString(),
                 QString::number(key));
        QCOMPARE(r.scalar(QStringLiteral("SELECT RntPrc FROM ArgObj WHERE Agr = %1").arg(key)).toLongLong(),
                 qint64(2000000));
    }

    void readOnlyDatabaseShowsReadOnlyPages()
    {
        Desk f;
        clearShownMessages();
        {
            WithoutWriteAccess denied(f.path, WithoutWriteAccess::File);
            QVERIFY(startProgram({QStringLiteral("--db"), f.path}));
        }
        Ui::TfrmMain& ui = *frmMain->form();
        // Said once, at start.
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        QCOMPARE(shownMessages().first().text,
                 QStringLiteral("База данных открыта только для чтения: изменения сохранить нельзя."));
        for (const char* name :
             {"tbAddRntAgr", "tbDelRntAgr", "tbAddAgrObj", "tbDelAgrObj", "tbAddObj", "tbDelObj"}) {
            const auto* button = frmMain->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY2(button && !button->isEnabled(), name);
        }
        QVERIFY(
            frmMain->findChild<QToolButton*>(QStringLiteral("btPrn"))->isEnabled()); // printing reads only

        frmMain->dbgRntAgrLstDblClick();
        for (DBEdit* edit : std::initializer_list<DBEdit*>{ui.edAgrN, ui.edAgrDpst, ui.deAgrDt, ui.deAgrRtn})
            QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
        QVERIFY(!ui.lcbAgrClnt->isEnabled());
        QVERIFY(!ui.btClntFromHB->isEnabled());
        QTest::keyClicks(ui.edAgrN, QStringLiteral("5"));
        for (DBGrid* grid : {ui.dbgAgrObj, ui.dbgObjLst}) {
            QVERIFY(!(grid->gridModel()->flags(grid->gridModel()->index(0, 1)) & Qt::ItemIsEditable));
            QTest::keyClick(grid, Qt::Key_Insert);
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        }
        for (Dataset* ds : DM->datasets())
            QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(DM->qrAgrObj.recordCount(), 1);
        QCOMPARE(DM->qrRntObj.recordCount(), 1);

        // The book dialog adds and deletes nothing either.
        bool addEnabled = true;
        bool delEnabled = true;
        QTimer::singleShot(0, frmHdBk, [&] {
            addEnabled = frmHdBk->findChild<QToolButton*>(QStringLiteral("btAdd"))->isEnabled();
            delEnabled = frmHdBk->findChild<QToolButton*>(QStringLiteral("btDel"))->isEnabled();
            frmHdBk->btCancelClick();
        });
        frmMain->miClntClick();
        QVERIFY(!addEnabled);
        QVERIFY(!delEnabled);
        QCOMPARE(shownMessages().size(), 1); // nothing more to say
        endProgram();
    }

    void deleteAnswersAndEmptyLists()
    {
        Running r;
        setNextAnswer(Answer::No);
        runHandler([] { frmMain->tbDelRntAgrClick(); }); // a declined question ends it silently
        QCOMPARE(DM->qrRntAgrLst.recordCount(), 1);
        QCOMPARE(shownMessages().last().text, QStringLiteral("Удалить < № 1 - 03.12.2019 10:30:00 >?"));
        setNextAnswer(Answer::Yes);
        runHandler([] { frmMain->tbDelRntAgrClick(); });
        QVERIFY(DM->qrRntAgrLst.isEmpty());
        const int asked = int(shownMessages().size());
        frmMain->tbDelRntAgrClick(); // nothing left: no question
        QCOMPARE(int(shownMessages().size()), asked);
    }

    // Closing the window with a changed deposit (still in its edit) and a changed paid amount.
    void closingSavesPendingEdits_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("closes");
        QTest::newRow("both saved") << QString() << true;
        QTest::newRow("position refused")
            << "CREATE TRIGGER refuse BEFORE UPDATE ON ArgObj BEGIN SELECT RAISE(ABORT, 'нельзя'); END;"
            << false;
        QTest::newRow("agreement refused")
            << "CREATE TRIGGER refuse BEFORE UPDATE ON RntAgr BEGIN SELECT RAISE(ABORT, 'нельзя'); END;"
            << false;
    }
    void closingSavesPendingEdits()
    {
        QFETCH(QString, sql);
        QFETCH(bool, closes);
        Running r(sql);
        QVERIFY(r.active());
        frmMain->dbgRntAgrLstDblClick();
        r.ui().edAgrDpst->setFocus();
        r.ui().edAgrDpst->selectAll();
        typeText(r.ui().edAgrDpst, QStringLiteral("500"));
        DM->qrAgrObj.edit();
        DM->qrAgrObj.fieldByName(QStringLiteral("Pay"))->setValue(QVariant::fromValue(Money::fromWhole(100)));

        QCOMPARE(frmMain->close(), closes);
        QCOMPARE(frmMain->isVisible(), !closes);
        if (closes) {
            QVERIFY(shownMessages().isEmpty());
            QCOMPARE(r.scalar(QStringLiteral("SELECT Dpst FROM RntAgr")).toLongLong(), 5000000);
            QCOMPARE(r.scalar(QStringLiteral("SELECT Pay FROM ArgObj")).toLongLong(), 1000000);
        } else {
            // The guard told of the refusal once; the window stays for the user to see.
            QCOMPARE(shownMessages().size(), 1);
            QCOMPARE(shownMessages().first().type, MessageType::Warning);
            QVERIFY(shownMessages().first().text.startsWith(rstr::rs015()));
            QVERIFY(DM->qrRntAgrLst.isActive());
        }
    }

    // "пять тысяч" in "Залог", then the user tries to leave the agreement.
    void badValueIsToldOnceAndCancelDropsIt_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<int>("told");
        QTest::newRow("OK") << "OK" << 1;
        QTest::newRow("list tab") << "list" << 1;
        QTest::newRow("tools tab") << "tools" << 1;
        QTest::newRow("add a position") << "add" << 1;
        QTest::newRow("Отмена at once") << "" << 0;
    }
    void badValueIsToldOnceAndCancelDropsIt()
    {
        QFETCH(QString, leaveBy);
        QFETCH(int, told);
        Running r(QStringLiteral("INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) "
                                 "VALUES ('2019-12-04 11:00:00', '2', 1, '2019-12-04 11:00:00', 0);"));
        QVERIFY(r.active());
        QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("1")));
        frmMain->dbgRntAgrLstDblClick();
        DBEdit* deposit = r.ui().edAgrDpst;
        deposit->setFocus();
        deposit->selectAll();
        typeText(deposit, QStringLiteral("пять тысяч"));
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);

        auto leave = [&] {
            if (leaveBy == QLatin1String("OK"))
                QTest::mouseClick(r.ui().btAgrOK, Qt::LeftButton);
            else if (leaveBy == QLatin1String("list"))
                r.clickTab(r.ui().tsAgrLst);
            else if (leaveBy == QLatin1String("tools"))
                r.clickTab(r.ui().tsObjLst);
            else if (leaveBy == QLatin1String("add"))
                QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("tbAddAgrObj")),
                                  Qt::LeftButton);
            QTest::qWait(100);
        };
        if (!leaveBy.isEmpty()) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                leave();
                // Told once, however often the user tries; the agreement page stays, bound and in
                // edit, with the focus in the deposit and the text as typed.
                QCOMPARE(countOf(MessageType::Error), told);
                QCOMPARE(shownMessages().size(), told);
                QVERIFY2(shownMessages().first().text.contains(QStringLiteral("пять тысяч")),
                         qPrintable(shownMessages().first().text));
                QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
                QVERIFY(!frmMain->addToAgrMode());
                QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Edit);
                QCOMPARE(deposit->text(), QStringLiteral("пять тысяч"));
                QTRY_VERIFY(deposit->hasFocus());
            }
        }

        // "Отмена" drops the changes with the text, and tells nothing more.
        QTest::mouseClick(r.ui().btAgrCancel, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(shownMessages().size(), told);
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
        QCOMPARE(DM->qrRntAgrLst.state(), Dataset::State::Browse);
        QVERIFY(!deposit->dataSource());
        QCOMPARE(r.scalar(QStringLiteral("SELECT Dpst FROM RntAgr WHERE N = '1'")).toLongLong(), 0);

        // Moving to the other agreement and opening it tells nothing either.
        DBGrid* list = r.ui().dbgRntAgrLst;
        const int other = DM->qrRntAgrLst.currentIndex() == 0 ? 1 : 0;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(other, 1)).center());
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->asString(),
                 other == 0 ? QStringLiteral("2") : QStringLiteral("1"));
        frmMain->dbgRntAgrLstDblClick();
        QCOMPARE(deposit->text(), QStringLiteral("0,00"));
        QCOMPARE(shownMessages().size(), told);
    }

    // A save refused while a tool is being added: the adding ends and adds nothing anywhere.
    void addingAfterARefusedSaveEndsTheAddMode_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("pending");
        QTest::newRow("new agreement refused")
            << "CREATE TRIGGER refuse BEFORE INSERT ON RntAgr BEGIN SELECT RAISE(ABORT, 'нельзя'); END;"
            << "new agreement";
        QTest::newRow("changed agreement refused")
            << "CREATE TRIGGER refuse BEFORE UPDATE ON RntAgr BEGIN SELECT RAISE(ABORT, 'нельзя'); END;"
            << "changed agreement";
        QTest::newRow("new tool refused")
            << "CREATE TRIGGER refuse BEFORE INSERT ON RntObj BEGIN SELECT RAISE(ABORT, 'нельзя'); END;"
            << "new tool";
    }
    void addingAfterARefusedSaveEndsTheAddMode()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, pending);
        Running r(QStringLiteral("INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) "
                                 "VALUES ('2019-12-04 11:00:00', '2', 1, '2019-12-04 11:00:00', 0);") +
                  trigger);
        if (pending == QLatin1String("new agreement")) {
            frmMain->tbAddRntAgrClick();
            r.ui().lcbAgrClnt->setKeyValue(1);
        } else {
            frmMain->dbgRntAgrLstDblClick();
            if (pending == QLatin1String("changed agreement")) {
                DM->qrRntAgrLst.edit();
                DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("77"));
            }
        }
        frmMain->tbAddAgrObjClick();
        QVERIFY(frmMain->addToAgrMode());
        if (pending == QLatin1String("new tool")) {
            DM->qrRntObj.append();
            DM->qrRntObj.fieldByName(QStringLiteral("Mdl"))->setValue(QStringLiteral("новый"));
        }
        const qint64 positions = r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toLongLong();

        runHandler([] { frmMain->btAddObjToAgrClick(); });
        QCOMPARE(shownMessages().size(), 1);
        QVERIFY(shownMessages().first().text.startsWith(rstr::rs015()));
        QVERIFY(!frmMain->addToAgrMode());
        QVERIFY(r.ui().pnlAddObjToAgr->isHidden());
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        // A second press (the button is gone, but a handler may still run) adds nothing.
        runHandler([] { frmMain->btAddObjToAgrClick(); });
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
        QVERIFY(DM->qrAgrObj.state() != Dataset::State::Insert);
        r.showPage(r.ui().tsAgrLst);
        QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toLongLong(), positions);
        QCOMPARE(shownMessages().size(), 1);
    }

    // The password typed at start does not open the file.
    void wrongPasswordIsAskedAgain_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("errors");
        QTest::newRow("right at the second try") << QStringList{"не тот", DeskPassword} << true << 0;
        QTest::newRow("right at the third try")
            << QStringList{"не тот", "и не этот", DeskPassword} << true << 0;
        QTest::newRow("three wrong") << QStringList{"a", "b", "c"} << false << 1;
        QTest::newRow("cancelled at the second") << QStringList{"не тот", QString()} << false << 0;
    }
    void wrongPasswordIsAskedAgain()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, starts);
        QFETCH(int, errors);
        Desk f;
        qunsetenv("ARENDA_DB_PASSWORD");
        const QString before = fileState(f.path);
        clearShownMessages();
        for (const QString& answer : answers)
            setNextPassword(answer);
        const bool started = startProgram({QStringLiteral("--db"), f.path});
        QCOMPARE(started, starts);
        const QStringList prompts = passwordPrompts();
        QCOMPARE(prompts.size(), answers.size());
        QCOMPARE(prompts.first(), QStringLiteral("Пароль базы данных:"));
        QVERIFY2(prompts.at(1).startsWith(QStringLiteral("Неверный пароль. Осталось попыток: 2.")),
                 qPrintable(prompts.at(1)));
        QCOMPARE(countOf(MessageType::Error), errors);
        QCOMPARE(shownMessages().size(), errors);
        if (started) {
            QVERIFY(frmMain && frmMain->isVisible());
            endProgram();
        } else {
            QVERIFY(!frmMain);
            QVERIFY(!DM);
            QCOMPARE(fileState(f.path), before); // never written, nothing beside it created
        }
    }

    // Ctrl+Shift+R and the toolbar's button open the reports' window (one for the session); an
    // agreement chosen there is shown on the agreement page.
    void reportsFromTheToolbar()
    {
        Running r;
        QVERIFY(r.active());
        QVERIFY(frmMain->findChild<QToolButton*>(QStringLiteral("btRpt")));
        QCOMPARE(r.ui().btRpt->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
        QTest::keyClick(frmMain, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        TfrmReports* reports = frmMain->reports();
        QVERIFY(reports);
        QVERIFY(reports->isVisible());
        QCOMPARE(reports->windowTitle(), QStringLiteral("Отчёты"));
        reports->waitForReports();
        r.ui().btRpt->trigger();
        QCOMPARE(frmMain->reports(), reports);
        QVERIFY(frmMain->openAgreement(1));
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->value().toLongLong(), 1);
        clearShownMessages();
        QVERIFY(!frmMain->openAgreement(99));
        QCOMPARE(countOf(MessageType::Warning), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
