#include "DBDateTimeEdit.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBGridModel.h"
#include "DateTimeText.h"
#include "Dialogs.h"
#include "PopUpForm.h"
#include "Schema.h"
#include "Startup.h"
#include "TDM.h"
#include "TRDM.h"
#include "TfrmAbout.h"
#include "TfrmHdBk.h"
#include "TfrmMain.h"
#include "pelmodblookupedit.h"
#include "ui_TfrmAbout.h"
#include "ui_TfrmMain.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;

namespace {

const QString Password = QStringLiteral("пароль");

struct DeskFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("agrstore.db"));

    DeskFile()
    {
        Connection c;
        c.create(path, Password);
        createSchema(c);
        c.exec(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Tel) VALUES ('Иванов И.И.', '555-12-34');
INSERT INTO Clnt (Nm, Tel, Adr) VALUES ('Петров П.П.', '555-00-00', 'Тверь');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, RntPrc, Prc, Dpst) VALUES (1, 1, 'GBH 2-26', 5000000, 150000000, 30000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:30:00', '1', 1, '2019-12-03 10:30:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 5000000, 150000000, 0);
)"));
        qputenv("ARENDA_DB_PASSWORD", Password.toUtf8());
    }

    QVariant scalar(const QString& sql)
    {
        Connection c;
        c.setDatabase(path);
        c.setPassword(Password);
        c.connect();
        return c.scalar(sql);
    }
};

// The running program on a desk's file.
struct Running : DeskFile
{
    Running()
    {
        clearShownMessages();
        if (!startProgram({QStringLiteral("--db"), path}))
            qFatal("start-up failed");
    }
    ~Running() { endProgram(); }
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    void showPage(QWidget* page) { ui().pcMain->setCurrentWidget(page); }
};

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
    }

    void startUpFailsWithOneErrorBox()
    {
        QFETCH(QString, kind);
        DeskFile f;
        QString path = f.path;
        if (kind == QLatin1String("missing"))
            path = f.dir.filePath(QStringLiteral("нет.db"));
        else if (kind == QLatin1String("password"))
            qputenv("ARENDA_DB_PASSWORD", "не тот");
        else {
            Connection c;
            c.setDatabase(path);
            c.setPassword(Password);
            c.connect();
            c.exec(QStringLiteral("UPDATE DBInfo SET Ver = '1'"));
        }
        clearShownMessages();
        QVERIFY(!startProgram({QStringLiteral("--db"), path}));
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Error);
        if (kind == QLatin1String("version"))
            QCOMPARE(shownMessages().first().text, QStringLiteral("Неверная версия БД."));
        QVERIFY(!frmMain);
        QVERIFY(!DM);
        QVERIFY(!QApplication::activeWindow());
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(path));
    }

    void refusesAPasswordOnTheCommandLine()
    {
        DeskFile f;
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
        QCOMPARE(frmMain->tbAddRntAgr->toolTip(), QStringLiteral("Добавить договор..."));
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
        Running r;
        frmMain->tbAddRntAgrClick();
        Dataset& agr = DM->qrRntAgrLst;
        QCOMPARE(agr.state(), Dataset::State::Insert);
        QVERIFY(agr.fieldByName(QStringLiteral("N"))->isNull());
        QCOMPARE(agr.fieldByName(QStringLiteral("Dpst"))->asMoney(), Money());
        QVERIFY(agr.fieldByName(QStringLiteral("Dt"))->asDateTime().secsTo(currentDateTime()) < 5);
        QVERIFY(!agr.fieldByName(QStringLiteral("IssDt"))->isNull());
        QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgr);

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
        QTest::mouseClick(frmMain->btAbt, Qt::LeftButton);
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
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
