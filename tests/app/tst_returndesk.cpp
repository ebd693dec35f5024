// The return desk in the running program under the offscreen platform: the return dialog's
// figures, Enter returning, a refused return keeping the clerk's values, Ctrl+R from the list,
// the client's question, the agreement page's owed line following changes, the rules dialog.

#include "app/ReturnDesk.h"
#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "app/TfrmReturn.h"
#include "app/TfrmRules.h"
#include "base/Dialogs.h"
#include "controls/DBGridModel.h"
#include "controls/pelmodblookupedit.h"
#include "data/TDM.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DeskFile.h"
#include "tests/support/RunningProgram.h"
#include "ui_TfrmMain.h"
#include "ui_TfrmReturn.h"
#include "ui_TfrmRules.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace arenda;

namespace {

using testsupport::deskMoment;

QDateTime base()
{
    return deskMoment();
}

QString stamp(qint64 days)
{
    return testsupport::stampAt(days * 24 * 3600);
}

QString plain(QString text)
{
    return text.replace(QChar(0xa0), QLatin1Char(' '));
}

// Agreement 201 (Иванов): a drill at 500 руб./сут. handed out five days ago for three days, a
// deposit of 5 000. Agreement 202 (Петров): a saw at 300 and a generator at 200 handed out a day
// ago for three days, a deposit of 1 000.
struct Desk : testsupport::DeskFile
{
    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.'), ('Петров П.П.');
INSERT INTO Tp (TpNm) VALUES ('Дрель'), ('Пила'), ('Генератор');
INSERT INTO RntObj (Tp, Mdl, RntPrc) VALUES (1, 'D1', 5000000), (2, 'S1', 3000000), (3, 'G1', 2000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES
  (%1, '201', 1, %1, %2, 50000000),
  (%3, '202', 2, %3, %4, 10000000);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0), (2, 2, 3000000, 0), (2, 3, 2000000, 0);
)")
                       .arg(stamp(-5), stamp(-2), stamp(-1), stamp(2)))
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
};

struct Running : testsupport::RunningProgram
{
    explicit Running(Desk& f) : RunningProgram(f) {}
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    qint64 select(const QString& number)
    {
        if (!DM->qrRntAgrLst.locate(QStringLiteral("N"), number))
            qFatal("no agreement %s", qPrintable(number));
        return DM->qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->asInteger();
    }
    QString shown(const QString& sql) { return DM->DB.scalar(sql).toString(); }
};

// The desk, the running program and the return dialog of the agreement with this number, read
// at the base moment and shown.
struct ShownReturn
{
    Desk desk;
    Running r{desk};
    TfrmReturn dialog{frmMain};
    Ui::TfrmReturn& f = *dialog.form();
    explicit ShownReturn(const QString& number)
    {
        if (!dialog.load(r.select(number), base()))
            qFatal("no return for %s", qPrintable(number));
        dialog.show();
    }
};

// Enter in the dialog when the return is to be refused: the dialog stays, one message tells
// why; its text.
QString refusedOnEnter(TfrmReturn& dialog)
{
    clearShownMessages();
    QTest::keyClick(dialog.form()->edRtnPay, Qt::Key_Return);
    if (!dialog.isVisible() || shownMessages().size() != 1)
        return QStringLiteral("(the dialog closed, or told %1 messages)").arg(shownMessages().size());
    return shownMessages().first().text;
}

QString cell(TfrmReturn& dialog, int row, int column)
{
    return plain(dialog.form()->tblRtnObj->item(row, column)->text());
}

// Answers the next modal dialog of the type once it is shown, with what `answer` does to it.
template <class Dialog> void whenShown(const std::function<void(Dialog&)>& answer)
{
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
        answer(*qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

} // namespace

class TestReturnDesk : public QObject
{
    Q_OBJECT

private slots:
    void dialogFiguresAndEnter();
    void refusedReturnKeepsTheValues();
    void advanceGivenBack();
    void anotherDeskReturnedMeanwhile();
    void ctrlRFromTheList();
    void clientQuestion_data();
    void clientQuestion();
    void owedLineFollows();
    void rulesDialog();
};

// Five days out, three planned: 1 500 rent and two late days of 500; the deposit covers it.
void TestReturnDesk::dialogFiguresAndEnter()
{
    ShownReturn shown(QStringLiteral("201"));
    TfrmReturn& dialog = shown.dialog;
    Running& r = shown.r;
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Ui::TfrmReturn& f = shown.f;
    QCOMPARE(f.tblRtnObj->rowCount(), 1);
    QCOMPARE(f.tblRtnObj->item(0, TfrmReturn::Tool)->checkState(), Qt::Checked);
    const QStringList figures = {"5", "500,00", "1 500,00", "2", "1 000,00", "0,00", "2 500,00"};
    for (int c = TfrmReturn::Days; c < TfrmReturn::Columns; ++c)
        QCOMPARE(cell(dialog, 0, c), figures[c - TfrmReturn::Days]);
    QCOMPARE(plain(f.lbRtnOwed->text()), QStringLiteral("2 500,00"));
    QCOMPARE(plain(f.lbRtnDpstHeld->text()), QStringLiteral("5 000,00"));
    // A debt is settled from the deposit unless the clerk says otherwise.
    QVERIFY(f.cbRtnKeep->isChecked());
    QCOMPARE(plain(f.lbRtnKept->text()), QStringLiteral("2 500,00"));
    QCOMPARE(plain(f.lbRtnDpstBack->text()), QStringLiteral("2 500,00"));
    // Paid more than owed: the change, and the deposit back in full.
    QTest::keyClicks(f.edRtnPay, QStringLiteral("3000"));
    QCOMPARE(plain(f.lbRtnChange->text()), QStringLiteral("500,00"));
    QCOMPARE(plain(f.lbRtnDpstBack->text()), QStringLiteral("5 000,00"));
    QCOMPARE(plain(f.lbRtnLeft->text()), QStringLiteral("0,00"));
    // A day earlier: one late day less.
    f.deRtnMoment->setDateTime(base().addDays(-1));
    QCOMPARE(cell(dialog, 0, TfrmReturn::LateDays), QStringLiteral("1"));
    QCOMPARE(plain(f.lbRtnChange->text()), QStringLiteral("1 000,00"));
    f.deRtnMoment->setDateTime(base());
    // Enter returns.
    QTest::keyClick(f.edRtnPay, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!r.shown(QStringLiteral("SELECT FactRtnDt FROM RntAgr WHERE RntAgrID = 1")).isEmpty());
    QCOMPARE(r.shown(QStringLiteral("SELECT count(*) FROM AgrPay WHERE Agr = 1 AND Kind = 5")),
             QStringLiteral("1"));
    // The list and the status line follow.
    QCOMPARE(DM->balances().owed(1, base().addDays(10)), std::optional<Money>(Money()));
    QCOMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("clcToPay"))->asMoney(), Money());
}

// Agreement 202's three days paid at the hand-out, both tools back after a day: the two unused
// days are given back, ticked; unticked, they stay as an advance.
void TestReturnDesk::advanceGivenBack()
{
    ShownReturn shown(QStringLiteral("202"));
    Running& r = shown.r;
    Ui::TfrmReturn& f = shown.f;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
    DM->addPayment(PaymentKind::Rent, Money::fromWhole(1500), QString());
    QVERIFY(shown.dialog.load(r.select(QStringLiteral("202")), base()));
    QCOMPARE(plain(f.lbRtnOwed->text()), QStringLiteral("0,00 (переплата 1 000,00)"));
    QVERIFY(f.cbRtnRefund->isEnabled());
    QVERIFY(f.cbRtnRefund->isChecked());
    QCOMPARE(plain(f.lbRtnRefund->text()), QStringLiteral("1 000,00"));
    f.cbRtnRefund->setChecked(false);
    QCOMPARE(f.lbRtnRefund->text(), QString());
    f.cbRtnRefund->setChecked(true);
    // A tool staying with the client: nothing is given back yet.
    f.tblRtnObj->item(1, TfrmReturn::Tool)->setCheckState(Qt::Unchecked);
    QVERIFY(!f.cbRtnRefund->isEnabled());
    QCOMPARE(f.lbRtnRefund->text(), QString());
    f.tblRtnObj->item(1, TfrmReturn::Tool)->setCheckState(Qt::Checked);
    QTest::keyClick(f.edRtnPay, Qt::Key_Return);
    QCOMPARE(shown.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(r.shown(QStringLiteral("SELECT count(*) FROM AgrPay WHERE Agr = 2 AND Kind = 7")),
             QStringLiteral("1"));
    QCOMPARE(DM->balances().owed(2, base().addDays(10)), std::optional<Money>(Money()));
}

// A refused return (an amount that is no number, a damage below zero) is told and writes
// nothing; the dialog stays open with what was typed.
void TestReturnDesk::refusedReturnKeepsTheValues()
{
    ShownReturn shown(QStringLiteral("202"));
    TfrmReturn& dialog = shown.dialog;
    Running& r = shown.r;
    Ui::TfrmReturn& f = shown.f;
    f.tblRtnObj->item(1, TfrmReturn::Tool)->setCheckState(Qt::Unchecked);
    QTest::keyClicks(f.edRtnChrg, QStringLiteral("-5"));
    QTest::keyClicks(f.edRtnPay, QStringLiteral("300"));
    const QString refusal = refusedOnEnter(dialog);
    QVERIFY2(refusal.startsWith(QStringLiteral("Ущерб и прочее:")), qPrintable(refusal));
    QCOMPARE(f.edRtnChrg->text(), QStringLiteral("-5"));
    QCOMPARE(f.edRtnPay->text(), QStringLiteral("300"));
    QCOMPARE(f.tblRtnObj->item(1, TfrmReturn::Tool)->checkState(), Qt::Unchecked);
    QCOMPARE(r.shown(QStringLiteral("SELECT count(*) FROM AgrPay")), QStringLiteral("0"));
    // Put right, the saw comes back alone and the generator stays out.
    f.edRtnChrg->clear();
    QTest::keyClick(f.edRtnPay, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(r.shown(QStringLiteral("SELECT FactRtnDt FROM RntAgr WHERE RntAgrID = 2")).isEmpty());
    QVERIFY(!r.shown(QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 2")).isEmpty());
    QVERIFY(r.shown(QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 3")).isEmpty());
    QVERIFY(!DM->availability().isOut(2));
    QVERIFY(DM->availability().isOut(3));
}

// Another desk returned a position after the dialog read the agreement: the return is refused
// whole, nothing written, the agreement read again with the clerk's values kept.
void TestReturnDesk::anotherDeskReturnedMeanwhile()
{
    ShownReturn shown(QStringLiteral("202"));
    TfrmReturn& dialog = shown.dialog;
    Running& r = shown.r;
    Ui::TfrmReturn& f = shown.f;
    QTest::keyClicks(f.edRtnPay, QStringLiteral("100"));
    f.edRtnChrgNote->setText(QStringLiteral("царапина"));
    shown.desk.exec(
        QStringLiteral("UPDATE ArgObj SET RtnDt = %1, Days = 1, LateDays = 0, Chrg = 0, LateFee = 0 "
                       "WHERE ArgObjID = 3")
            .arg(stamp(0)));
    const QString refusal = refusedOnEnter(dialog);
    QVERIFY2(refusal.endsWith(
                 QStringLiteral("Запись изменена или удалена другим пользователем. Данные перечитаны.")),
             qPrintable(refusal));
    QCOMPARE(r.shown(QStringLiteral("SELECT count(*) FROM AgrPay")), QStringLiteral("0"));
    QVERIFY(r.shown(QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 2")).isEmpty());
    // Read again: only the saw is open now; what the clerk typed is still there.
    QCOMPARE(f.tblRtnObj->rowCount(), 1);
    QCOMPARE(f.edRtnPay->text(), QStringLiteral("100"));
    QCOMPARE(f.edRtnChrgNote->text(), QStringLiteral("царапина"));
    QTest::keyClick(f.edRtnPay, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!r.shown(QStringLiteral("SELECT FactRtnDt FROM RntAgr WHERE RntAgrID = 2")).isEmpty());
}

// Ctrl+R on the list opens the return of the current agreement; Enter returns it.
void TestReturnDesk::ctrlRFromTheList()
{
    Desk desk;
    Running r(desk);
    r.select(QStringLiteral("201"));
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    r.ui().dbgRntAgrLst->setFocus();
    bool shown = false;
    whenShown<TfrmReturn>([&shown](TfrmReturn& dialog) {
        shown = dialog.agreementReturn().number() == QStringLiteral("201");
        QTest::keyClick(dialog.form()->tblRtnObj, Qt::Key_Return);
    });
    QTest::keyClick(r.ui().dbgRntAgrLst, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(shown);
    QVERIFY(!r.shown(QStringLiteral("SELECT FactRtnDt FROM RntAgr WHERE RntAgrID = 1")).isEmpty());
    QTRY_VERIFY(
        plain(r.ui().lbRntAgrLstStatus->text()).endsWith(QStringLiteral("Долг клиентов: 500,00 руб.")));
}

void TestReturnDesk::clientQuestion_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::newRow("overdue and owing, Нет")
        << 1 << false
        << QStringLiteral("У клиента «Иванов И.И.» просрочен договор № 201 и "
                          "долг 2 500,00 руб. Продолжить?");
    QTest::newRow("overdue and owing, Да")
        << 1 << true
        << QStringLiteral("У клиента «Иванов И.И.» просрочен договор № 201 и "
                          "долг 2 500,00 руб. Продолжить?");
    QTest::newRow("owing only") << 2 << false
                                << QStringLiteral("У клиента «Петров П.П.» долг 500,00 руб. Продолжить?");
}

void TestReturnDesk::clientQuestion()
{
    QFETCH(int, client);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    Desk desk;
    Running r(desk);
    frmMain->tbAddRntAgrClick();
    clearShownMessages();
    setNextAnswer(yes ? Answer::Yes : Answer::No);
    r.ui().lcbAgrClnt->setKeyValue(client);
    QTRY_COMPARE(shownMessages().size(), 1);
    QCOMPARE(plain(shownMessages().first().text), question);
    QCOMPARE(shownMessages().first().buttons, MessageButtons::YesNoDefaultNo);
    QTRY_COMPARE(DM->qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->isNull(), !yes);
    // Not asked again for the same client.
    QTest::qWait(20);
    QCOMPARE(shownMessages().size(), 1);
    frmMain->btAgrCancelClick();
}

// The agreement page's line follows a payment, a position's "Оплачено" and a longer agreement.
void TestReturnDesk::owedLineFollows()
{
    Desk desk;
    Running r(desk);
    r.select(QStringLiteral("202"));
    frmMain->dbgRntAgrLstDblClick();
    QLabel* line = r.ui().lbAgrBalance;
    QTRY_COMPARE(plain(line->text()),
                 QStringLiteral("Начислено: 500,00 · Оплачено: 0,00 · К оплате: 500,00 · Залог: 1 000,00"));
    DM->addPayment(PaymentKind::Rent, Money::fromWhole(200), QString());
    QTRY_COMPARE(plain(line->text()),
                 QStringLiteral("Начислено: 500,00 · Оплачено: 200,00 · К оплате: 300,00 · Залог: 1 000,00"));
    QCOMPARE(r.ui().dbgAgrPay->gridModel()->rowCount(), 1);
    Dataset& positions = DM->qrAgrObj;
    positions.last();
    positions.edit();
    positions.fieldByName(QStringLiteral("Pay"))->setValue(QVariant::fromValue(Money::fromWhole(400)));
    QTRY_COMPARE(plain(line->text()), QStringLiteral("Начислено: 500,00 · Оплачено: 600,00 · К оплате: 0,00 "
                                                     "(переплата 100,00) · Залог: 1 000,00"));
    positions.cancel();
    // Продлить: planned a day shorter than the days out, a late day is counted.
    frmMain->returnDesk()->setReturnDue(base().addDays(-1).addSecs(3600));
    frmMain->setMoment(base().addDays(1));
    QTRY_COMPARE(
        plain(line->text()),
        QStringLiteral("Начислено: 1 000,00 · Оплачено: 200,00 · К оплате: 800,00 · Залог: 1 000,00"));
}

void TestReturnDesk::rulesDialog()
{
    Desk desk;
    Running r(desk);
    TfrmRules dialog(frmMain);
    Ui::TfrmRules& f = *dialog.form();
    QCOMPARE(f.edRuleLateK->text(), QStringLiteral("1,00"));
    const QList<std::pair<QLineEdit*, QString>> refused = {
        {f.edRuleGrace, QStringLiteral("Льготное время — целое число минут.")},
        {f.edRuleGrace, QStringLiteral("Льготное время должно быть от 0 до 1440 минут.")},
        {f.edRuleLateK, QStringLiteral("Коэффициент тарифа за день просрочки должен быть от 0 до 100.")},
    };
    const QStringList typed = {QStringLiteral("час"), QStringLiteral("1441"), QStringLiteral("100,5")};
    for (int i = 0; i < refused.size(); ++i) {
        f.edRuleGrace->setText(QStringLiteral("60"));
        f.edRuleLateK->setText(QStringLiteral("1,00"));
        refused[i].first->setText(typed[i]);
        clearShownMessages();
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().text, refused[i].second);
        QCOMPARE(refused[i].first->text(), typed[i]);
    }
    f.edRuleGrace->setText(QStringLiteral("30"));
    f.edRuleLateK->setText(QStringLiteral("1,5"));
    f.edRuleLateFine->setText(QStringLiteral("100"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(DM->rules().graceMinutes, 30);
    QCOMPARE(DM->rules().lateFactor, Money::fromUnits(15000));
    // Counted by them at once: 201's two late days cost 750 + 100 each.
    QCOMPARE(DM->balances().owed(1, base()), std::optional<Money>(Money::fromWhole(3200)));
}

QTEST_MAIN(TestReturnDesk)
#include "tst_returndesk.moc"
