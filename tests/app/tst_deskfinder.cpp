// Finding in the running program under the offscreen platform: the agreements list's search box
// (a pause in the typing, Enter, Escape, Ctrl+F, with "Только невозвращённые"), the tools page's
// serial number field (going to a tool through the filters that hide it, adding it in the
// picking for an agreement with the questions, an unknown number), "Показать списанные".

#include "app/DeskFinder.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "controls/ScanEdit.h"
#include "data/AgreementSearch.h"
#include "data/TDM.h"
#include "tests/support/DeskFile.h"
#include "tests/support/RunningProgram.h"
#include "ui_TfrmMain.h"

#include <QLabel>
#include <QtTest>

using namespace arenda;
using testsupport::typeText;

namespace {

QString stamp(qint64 days)
{
    return testsupport::stampAt(days * 24 * 3600);
}

// Agreement 301 (Иванов, +7 (912) 345-67-89) holds the drill SN-DR-1, out and overdue; 302
// (Петров, passport 4510 123456) had the saw SN-SAW-2, returned; 303 (ООО «Ромашка») holds
// nothing yet, open. The generator SN-GEN-3 is free.
struct Desk : testsupport::DeskFile
{
    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Tel) VALUES
  ('Иванов Иван Иванович', '4501 654321', '+7 (912) 345-67-89'),
  ('Петров Пётр Петрович', '4510 123456', '8-903-111-22-33'),
  ('ООО «Ромашка»', NULL, NULL);
INSERT INTO Tp (TpNm) VALUES ('Дрель'), ('Пила'), ('Генератор');
INSERT INTO RntObj (Tp, Mdl, SN, RntPrc) VALUES
  (1, 'D1', 'SN-DR-1', 5000000), (2, 'S1', 'SN-SAW-2', 3000000), (3, 'G1', 'SN-GEN-3', 2000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, FactRtnDt) VALUES
  (%1, '301', 1, %1, %2, NULL),
  (%1, '302', 2, %1, %2, %2),
  (%3, '303', 3, %3, %4, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0), (2, 2, 3000000, 0);
)")
                       .arg(stamp(-5), stamp(-2), stamp(0), stamp(3)))
    {}
};

struct Running : testsupport::RunningProgram
{
    explicit Running(Desk& f) : RunningProgram(f) {}
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    DeskFinder& finder() { return *frmMain->deskFinder(); }
    // The numbers the agreements list shows, in its order.
    QStringList shownNumbers()
    {
        Dataset& list = DM->qrRntAgrLst;
        QStringList numbers;
        const Field* number = list.fieldByName(QStringLiteral("N"));
        for (int row = 0; row < list.recordCount(); ++row)
            numbers << list.valueAt(row, *number).toString();
        numbers.sort();
        return numbers;
    }
    QString currentSerial() { return DM->qrRntObj.fieldByName(QStringLiteral("SN"))->asString(); }
    QStringList shownSerials()
    {
        Dataset& tools = DM->qrRntObj;
        QStringList serials;
        const Field* sn = tools.fieldByName(QStringLiteral("SN"));
        for (int row = 0; row < tools.recordCount(); ++row)
            serials << tools.valueAt(row, *sn).toString();
        serials.sort();
        return serials;
    }
};

} // namespace

class TestDeskFinder : public QObject
{
    Q_OBJECT

private slots:
    void searchBox_data();
    void searchBox();
    void searchKeys();
    void textsReadAside();
    void serialNumberGoesToTheTool();
    void serialNumberAddsToTheAgreement_data();
    void serialNumberAddsToTheAgreement();
};

void TestDeskFinder::searchBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("onlyOpen");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("found");
    const QStringList all = {"301", "302", "303"};
    QTest::newRow("number") << "302" << false << QStringList{"302"} << "Найдено: 1";
    QTest::newRow("a part of the name, any case") << "ивано" << false << QStringList{"301"} << "Найдено: 1";
    QTest::newRow("phone digits without separators")
        << "912345" << false << QStringList{"301"} << "Найдено: 1";
    QTest::newRow("phone with separators") << "111-22" << false << QStringList{"302"} << "Найдено: 1";
    QTest::newRow("passport part") << "4510 12" << false << QStringList{"302"} << "Найдено: 1";
    QTest::newRow("a position's serial number") << "sn-saw" << false << QStringList{"302"} << "Найдено: 1";
    QTest::newRow("several") << "ов" << false << QStringList{"301", "302"} << "Найдено: 2";
    QTest::newRow("with only the open ones") << "ов" << true << QStringList{"301"} << "Найдено: 1";
    QTest::newRow("nothing found") << "Сидоров" << false << QStringList{} << "Ничего не найдено";
    QTest::newRow("blanks find everything") << "   " << false << all << "";
}

// Typed into the box: the list follows after the pause in the typing, and Escape shows every
// agreement again, the one the clerk stood on still current.
void TestDeskFinder::searchBox()
{
    QFETCH(QString, text);
    QFETCH(bool, onlyOpen);
    QFETCH(QStringList, shown);
    QFETCH(QString, found);
    Desk desk;
    Running r(desk);
    if (r.ui().tbOnlyOpenAgr->isChecked() != onlyOpen) {
        r.ui().tbOnlyOpenAgr->setChecked(onlyOpen);
        frmMain->tbOnlyOpenAgrClick();
    }
    const QStringList before = r.shownNumbers();
    ScanEdit* box = r.finder().agreementSearch();
    box->setFocus();
    typeText(box, text);
    QTRY_COMPARE(r.shownNumbers(), shown);
    auto* count = frmMain->findChild<QLabel*>(QStringLiteral("lbFoundAgr"));
    QVERIFY(count);
    QCOMPARE(count->text(), found);
    if (!shown.isEmpty()) {
        DM->qrRntAgrLst.last();
        const QString current = DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->asString();
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(r.shownNumbers(), before);
        QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("N"))->asString(), current);
        QCOMPARE(count->text(), QString());
    }
}

// Ctrl+F from another page comes to the list's box with its text chosen; Enter searches at once;
// a changed client is found by their new name.
void TestDeskFinder::searchKeys()
{
    Desk desk;
    Running r(desk);
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    ScanEdit* box = r.finder().agreementSearch();
    box->setPauseMs(0);
    r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
    QTest::keyClick(r.ui().dbgObjLst, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsAgrLst);
    QTRY_VERIFY(box->hasFocus());
    typeText(box, QStringLiteral("Ромашк"));
    QCOMPARE(r.shownNumbers(), (QStringList{"301", "302", "303"})); // no pause: nothing yet
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(r.shownNumbers(), QStringList{"303"});
    QCOMPARE(box->selectedText(), QStringLiteral("Ромашк"));
    // The client renamed in the book: the search of their new name finds the agreement.
    DM->tbClnt.locate(QStringLiteral("ClntID"), 3);
    DM->tbClnt.edit();
    DM->tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("ООО «Василёк»"));
    DM->tbClnt.post();
    typeText(box, QStringLiteral("василёк"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(r.shownNumbers(), QStringList{"303"});
}

// The texts read on a connection of their own before the first search: a client renamed while
// they were read is found by the new name, not the old one; a reading that a forgetting came
// after brings nothing.
void TestDeskFinder::textsReadAside()
{
    Desk desk;
    Running r(desk);
    AgreementSearch& search = DM->agreementSearch();
    QVERIFY(!search.isRead());
    r.finder().readSearchTextsAside();
    QVERIFY(DM->tbClnt.locate(QStringLiteral("ClntID"), 3));
    DM->tbClnt.edit();
    DM->tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("ООО «Василёк»"));
    DM->tbClnt.post();
    r.finder().waitForSearchTexts();
    QVERIFY(search.isRead());
    r.finder().searchAgreements(QStringLiteral("василёк"));
    QCOMPARE(r.shownNumbers(), QStringList{"303"});
    r.finder().searchAgreements(QStringLiteral("ромашка"));
    QCOMPARE(r.shownNumbers(), QStringList{});

    // Texts read before a change and taken after it: the changed row is read again.
    r.finder().searchAgreements(QString());
    search.forget();
    QVERIFY(!search.isRead());
    quint64 reading = search.beginReadingAside();
    std::shared_ptr<AgreementSearch::Texts> texts = AgreementSearch::readTexts(DM->DB);
    DM->tbClnt.edit();
    DM->tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("ООО «Ландыш»"));
    DM->tbClnt.post();
    search.adopt(reading, texts);
    QVERIFY(search.isRead());
    r.finder().searchAgreements(QStringLiteral("ландыш"));
    QCOMPARE(r.shownNumbers(), QStringList{"303"});
    r.finder().searchAgreements(QStringLiteral("василёк"));
    QCOMPARE(r.shownNumbers(), QStringList{});

    // A reading that a forgetting came after brings nothing.
    r.finder().searchAgreements(QString());
    reading = search.beginReadingAside();
    texts = AgreementSearch::readTexts(DM->DB);
    search.forget();
    search.adopt(reading, texts);
    QVERIFY(!search.isRead());
}

// The serial number field goes to the tool, whatever case and blanks were typed, switching off
// a filter that hides it; an unknown number is told and kept chosen for the next scan.
void TestDeskFinder::serialNumberGoesToTheTool()
{
    Desk desk;
    Running r(desk);
    r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
    ScanEdit* field = r.finder().toolSearch();
    field->setFocus();
    typeText(field, QStringLiteral(" sn-gen-3 "));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(r.currentSerial(), QStringLiteral("SN-GEN-3"));
    QCOMPARE(field->selectedText(), QStringLiteral(" sn-gen-3 "));

    // The drill is out: "Только свободные" hides it, and goes off for it.
    r.ui().tbOnlyFreeObj->setChecked(true);
    frmMain->tbOnlyFreeObjClick();
    QCOMPARE(r.shownSerials(), (QStringList{"SN-GEN-3", "SN-SAW-2"}));
    QVERIFY(r.finder().findTool(QStringLiteral("SN-DR-1"), false));
    QCOMPARE(r.currentSerial(), QStringLiteral("SN-DR-1"));
    QVERIFY(!r.ui().tbOnlyFreeObj->isChecked());

    // The saw written off is hidden until "Показать списанные"; its number shows it.
    DM->writeToolOff(2, testsupport::deskMoment(), QStringLiteral("Сломан редуктор"));
    frmMain->tsObjLstShow();
    QCOMPARE(r.shownSerials(), (QStringList{"SN-DR-1", "SN-GEN-3"}));
    QVERIFY(r.finder().findTool(QStringLiteral("SN-SAW-2"), false));
    QCOMPARE(r.currentSerial(), QStringLiteral("SN-SAW-2"));
    QVERIFY(r.ui().tbShowWrOffObj->isChecked());
    r.ui().tbShowWrOffObj->setChecked(false);
    r.finder().showWrittenOffClick();
    QCOMPARE(r.shownSerials(), (QStringList{"SN-DR-1", "SN-GEN-3"}));

    clearShownMessages();
    field->clear();
    typeText(field, QStringLiteral("НЕТ-ТАКОГО"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("Инструмент с серийным номером «НЕТ-ТАКОГО» не найден."));
    QCOMPARE(field->selectedText(), QStringLiteral("НЕТ-ТАКОГО"));
}

void TestDeskFinder::serialNumberAddsToTheAgreement_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("answer"); // to the question, when one is asked
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("added");
    QTest::newRow("a free tool") << "SN-GEN-3" << int(Answer::Ok) << "" << true;
    QTest::newRow("one out: asked, yes") << "SN-DR-1" << int(Answer::Yes) << "SN-DR-1" << true;
    QTest::newRow("one out: asked, no") << "SN-DR-1" << int(Answer::No) << "SN-DR-1" << false;
    QTest::newRow("written off: refused") << "SN-SAW-2" << int(Answer::Yes) << "списан" << false;
    QTest::newRow("in repair: asked, no") << "SN-GEN-3!" << int(Answer::No) << "в ремонте" << false;
}

// In the picking for agreement 303, Enter in the field adds the scanned tool as "Добавить в
// договор" does, with its questions and refusals.
void TestDeskFinder::serialNumberAddsToTheAgreement()
{
    QFETCH(QString, serial);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, added);
    Desk desk;
    Running r(desk);
    DM->writeToolOff(2, testsupport::deskMoment().addDays(-1), QStringLiteral("Сломан редуктор"));
    if (serial.endsWith(QLatin1Char('!'))) {
        serial.chop(1);
        DM->sendToolToRepair(3, testsupport::deskMoment().addDays(1), testsupport::deskMoment().addDays(2),
                             QStringLiteral("Замена щёток"));
    }
    QVERIFY(DM->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("303")));
    frmMain->openAgreement(DM->qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->asInteger());
    frmMain->tbAddAgrObjClick();
    QCOMPARE(r.ui().pcMain->currentWidget(), r.ui().tsObjLst);
    clearShownMessages();
    if (!message.isEmpty())
        setNextAnswer(Answer(answer));
    ScanEdit* field = r.finder().toolSearch();
    typeText(field, serial);
    QTest::keyClick(field, Qt::Key_Return);
    if (message.isEmpty())
        QCOMPARE(shownMessages().size(), 0);
    else {
        QCOMPARE(shownMessages().size(), 1);
        QVERIFY2(shownMessages().first().text.contains(message), qPrintable(shownMessages().first().text));
    }
    const bool has = DM->qrAgrObj.recordCount() == 1 &&
                     DM->qrAgrObj.fieldByName(QStringLiteral("Obj"))->asInteger() ==
                         DM->qrRntObj.fieldByName(QStringLiteral("RntObjID"))->asInteger();
    QCOMPARE(has, added);
    QCOMPARE(r.ui().pcMain->currentWidget(), added ? r.ui().tsAgr : r.ui().tsObjLst);
}

QTEST_MAIN(TestDeskFinder)
#include "tst_deskfinder.moc"
