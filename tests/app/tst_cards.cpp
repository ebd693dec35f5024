// The tools' and clients' cards in the running program under the offscreen platform, on both
// engines: the tool card's figures and repairs, its commands with their refusals keeping what
// the clerk typed, a tool's life through repair and write-off; the client card's money, its
// overdue mark, the stop-list set and cleared and the question before a new agreement that
// follows; nothing but Закрыть on a database that cannot be written.

#include "app/Startup.h"
#include "app/TfrmClientCard.h"
#include "app/TfrmClientStop.h"
#include "app/TfrmMain.h"
#include "app/TfrmToolCard.h"
#include "app/TfrmToolRepair.h"
#include "app/TfrmToolWriteOff.h"
#include "base/Dialogs.h"
#include "data/TDM.h"
#include "tests/support/CardsDesk.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WithoutWriteAccess.h"
#include "ui_TfrmClientCard.h"
#include "ui_TfrmClientStop.h"
#include "ui_TfrmToolCard.h"
#include "ui_TfrmToolRepair.h"
#include "ui_TfrmToolWriteOff.h"

#include <QApplication>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

QString plain(QString text)
{
    return text.replace(QChar(0xa0), QLatin1Char(' '));
}

QString day(int days)
{
    return deskMoment().addDays(days).toString(QStringLiteral("dd.MM.yyyy"));
}

QString moment(int days)
{
    return deskMoment().addDays(days).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

struct Desk : DeskFile
{
    Desk() : DeskFile(cardsDeskRows()) { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
};

// The desk with the program running on it.
struct Running
{
    Desk desk;
    RunningProgram program{desk};
    QString scalar(const QString& sql) { return DM->DB.scalar(sql).toString(); }
};

// The tool's card read and shown.
struct ShownToolCard
{
    TfrmToolCard dialog;
    Ui::TfrmToolCard& f = *dialog.form();
    explicit ShownToolCard(qint64 tool) : dialog(frmMain, tool)
    {
        if (!dialog.load())
            qFatal("no card of tool %lld", tool);
        dialog.show();
    }
    QString cell(int row, int column) { return plain(f.tblToolAgr->item(row, column)->text()); }
    // Which of В ремонт…, Из ремонта, Списать… can be pressed.
    QString commands()
    {
        return QStringLiteral("%1%2%3")
            .arg(f.btToolRpr->isEnabled() ? 'R' : '-')
            .arg(f.btToolRprEnd->isEnabled() ? 'E' : '-')
            .arg(f.btToolWrOff->isEnabled() ? 'W' : '-');
    }
};

// Answers the next modal dialog of the type once it is shown, with what `answer` does to it.
template <class Dialog> void whenShown(const std::function<void(Dialog&)>& answer)
{
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
        answer(*qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

// The texts of the messages shown since they were last forgotten.
QStringList messages()
{
    QStringList texts;
    for (const ShownMessage& m : shownMessages())
        texts << m.text;
    return texts;
}

} // namespace

class TestCards : public QObject
{
    Q_OBJECT

private slots:
    void toolCardFigures();
    void toolCommandRefused_data();
    void toolCommandRefused();
    void toolLifeFromTheCard();
    void clientCardMoney();
    void stopListFromTheCard();
    void readOnlyDatabase();
};

// The drill: its line, its state, its five agreements the latest first, the year's days out
// with overlapping and open agreements, the income, its repair.
void TestCards::toolCardFigures()
{
    Running r;
    ShownToolCard card(1);
    Ui::TfrmToolCard& f = card.f;
    QCOMPARE(f.lbToolInf->text(), QStringLiteral("Дрель Bosch GBH 2-26 (SN: SN-1)"));
    QCOMPARE(
        plain(f.lbToolPrc->text()),
        QStringLiteral("Тариф: 500,00 руб./сут. · Залог: 5 000,00 руб. · Рын. стоимость: 20 000,00 руб."));
    QCOMPARE(f.lbToolState->text(), QStringLiteral("Состояние: выдан до ") + moment(2));
    QVERIFY(f.lbToolWrOff->isHidden());
    QCOMPARE(f.tblToolAgr->rowCount(), 5);
    const QList<QStringList> rows = {
        {QStringLiteral("№ 105 от ") + day(-1), "Иванов И.И.", "", "до " + moment(2), "", "0,00"},
        {QStringLiteral("№ 104 от ") + day(-3), "Петров П.П.", moment(-3), "до " + moment(2), "3",
         "1 500,00"},
        {QStringLiteral("№ 103 от ") + day(-12), "Иванов И.И.", moment(-12), moment(-8), "4", "2 000,00"},
        {QStringLiteral("№ 102 от ") + day(-20), "Петров П.П.", moment(-20), moment(-10), "10", "5 000,00"},
        {QStringLiteral("№ 101 от ") + day(-367), "Иванов И.И.", moment(-367), moment(-363), "4", "2 000,00"},
    };
    for (int row = 0; row < rows.size(); ++row)
        for (int c = 0; c < TfrmToolCard::RentalColumns; ++c)
            QCOMPARE(card.cell(row, c), rows[row][c]);
    QVERIFY(f.tblToolAgr->item(1, 0)->font().bold()); // out now
    QVERIFY(!f.tblToolAgr->item(2, 0)->font().bold());
    QCOMPARE(f.lbToolYear->text(), QStringLiteral("Дней в аренде за год: 17"));
    QCOMPARE(plain(f.lbToolIncome->text()), QStringLiteral("Доход: 10 500,00 руб."));
    QCOMPARE(f.tblToolRpr->rowCount(), 1);
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::From)->text(), moment(-30));
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::Until)->text(), moment(-25));
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::Note)->text(), QStringLiteral("замена щёток"));
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::Desk)->text(), QStringLiteral("Касса 1"));
    QCOMPARE(card.commands(), QStringLiteral("R-W"));
    // A tool never rented has an empty card.
    ShownToolCard saw(2);
    QCOMPARE(saw.f.tblToolAgr->rowCount(), 0);
    QCOMPARE(saw.f.lbToolYear->text(), QStringLiteral("Дней в аренде за год: 0"));
    QCOMPARE(saw.f.lbToolState->text(), QStringLiteral("Состояние: свободен"));
    QCOMPARE(saw.f.gbToolRpr->title(), QStringLiteral("Ремонты: не было"));
}

// A command refused: the message says why, the dialog stays with what was typed, nothing is
// written.
void TestCards::toolCommandRefused_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<bool>("repair"); // else a write-off
    QTest::addColumn<int>("fromDays");
    QTest::addColumn<int>("untilDays"); // 0: Срок неизвестен
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");
    QTest::newRow("repair over an open agreement")
        << qint64(1) << true << 1 << 0 << "щётки"
        << "Инструмент не отправлен в ремонт.\rИнструмент выдан по договору № 104 до " + moment(2) +
               ": в эти дни в ремонт его не отправить.";
    QTest::newRow("repair over an overdue agreement's days to come")
        << qint64(3) << true << 5 << 9 << "масло"
        << "Инструмент не отправлен в ремонт.\rИнструмент выдан по договору № 106 до " + moment(-2) +
               ": в эти дни в ремонт его не отправить.";
    QTest::newRow("repair ending before it starts")
        << qint64(2) << true << 3 << 1 << "диск"
        << QStringLiteral("Инструмент не отправлен в ремонт.\rКонец ремонта должен быть позже его начала.");
    QTest::newRow("repair over the old one")
        << qint64(1) << true << -27 << -20 << "ещё"
        << "Инструмент не отправлен в ремонт.\rИнструмент уже в ремонте в "
           "эти дни (с " +
               day(-30) + " до " + day(-25) + ").";
    QTest::newRow("write-off of a tool that is out")
        << qint64(1) << false << 0 << 0 << "износ"
        << QStringLiteral(
               "Инструмент не списан.\rИнструмент выдан по договору № 104: списать его можно после "
               "возврата.");
    QTest::newRow("write-off without a reason")
        << qint64(2) << false << 0 << 0 << "  "
        << QStringLiteral("Инструмент не списан.\rУкажите причину списания.");
}

void TestCards::toolCommandRefused()
{
    QFETCH(qint64, tool);
    QFETCH(bool, repair);
    QFETCH(int, fromDays);
    QFETCH(int, untilDays);
    QFETCH(QString, note);
    QFETCH(QString, message);
    Running r;
    const QString before = r.scalar(QStringLiteral("SELECT count(*) FROM ObjRpr")) +
                           r.scalar(QStringLiteral("SELECT count(*) FROM RntObj WHERE WrOffDt IS NOT NULL"));
    clearShownMessages();
    if (repair) {
        TfrmToolRepair dialog(frmMain, tool, TfrmToolCard::toolText(tool));
        dialog.show();
        Ui::TfrmToolRepair& f = *dialog.form();
        f.deRprFrom->setDateTime(deskMoment().addDays(fromDays));
        f.cbRprOpen->setChecked(untilDays == 0);
        QCOMPARE(f.deRprUntil->isEnabled(), untilDays != 0);
        if (untilDays != 0)
            f.deRprUntil->setDateTime(deskMoment().addDays(untilDays));
        f.edRprNote->insert(note);
        QTest::keyClick(f.edRprNote, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.edRprNote->text(), note);
        QCOMPARE(f.cbRprOpen->isChecked(), untilDays == 0);
        QCOMPARE(f.deRprFrom->dateTime(), deskMoment().addDays(fromDays));
    } else {
        TfrmToolWriteOff dialog(frmMain, tool, TfrmToolCard::toolText(tool));
        dialog.show();
        Ui::TfrmToolWriteOff& f = *dialog.form();
        f.edWrOffNote->insert(note);
        QTest::keyClick(f.edWrOffNote, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.edWrOffNote->text(), note);
    }
    QCOMPARE(messages(), QStringList{message});
    QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM ObjRpr")) +
                 r.scalar(QStringLiteral("SELECT count(*) FROM RntObj WHERE WrOffDt IS NOT NULL")),
             before);
}

// The saw through its life from its card's buttons: to repair without end, back, written off;
// then nothing but Закрыть.
void TestCards::toolLifeFromTheCard()
{
    Running r;
    ShownToolCard card(2);
    Ui::TfrmToolCard& f = card.f;
    QCOMPARE(card.commands(), QStringLiteral("R-W"));
    whenShown<TfrmToolRepair>([](TfrmToolRepair& d) {
        d.form()->deRprFrom->setDateTime(deskMoment().addSecs(-3600));
        d.form()->cbRprOpen->setChecked(true);
        d.form()->edRprNote->insert(QStringLiteral("заменить диск"));
        d.accept();
    });
    f.btToolRpr->click();
    QVERIFY(card.dialog.lifeChanged());
    QCOMPARE(f.tblToolRpr->rowCount(), 1);
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::Until)->text(), QStringLiteral("срок неизвестен"));
    QCOMPARE(f.tblToolRpr->item(0, TfrmToolCard::Note)->text(), QStringLiteral("заменить диск"));
    QCOMPARE(f.lbToolState->text(), QStringLiteral("Состояние: в ремонте"));
    QCOMPARE(card.commands(), QStringLiteral("REW"));
    // The tools page tells the same state.
    QCOMPARE(DM->deskDay().toolStateText(2), QStringLiteral("в ремонте"));

    // Из ремонта asks first: Нет leaves it in repair.
    setNextAnswer(Answer::No);
    f.btToolRprEnd->click();
    QCOMPARE(card.commands(), QStringLiteral("REW"));
    setNextAnswer(Answer::Yes);
    f.btToolRprEnd->click();
    QCOMPARE(card.commands(), QStringLiteral("R-W"));
    QCOMPARE(f.lbToolState->text(), QStringLiteral("Состояние: свободен"));
    QVERIFY(f.tblToolRpr->item(0, TfrmToolCard::Until)->text() != QStringLiteral("срок неизвестен"));

    whenShown<TfrmToolWriteOff>([](TfrmToolWriteOff& d) {
        d.form()->edWrOffNote->insert(QStringLiteral("треснул корпус"));
        d.accept();
    });
    f.btToolWrOff->click();
    QCOMPARE(card.commands(), QStringLiteral("---"));
    QVERIFY(!f.lbToolWrOff->isHidden());
    QCOMPARE(f.lbToolWrOff->text(), QStringLiteral("Списан %1: треснул корпус").arg(day(0)));
    QCOMPARE(f.lbToolState->text(), QStringLiteral("Состояние: списан ") + day(0));
    QVERIFY(!r.scalar(QStringLiteral("SELECT WrOffDt FROM RntObj WHERE RntObjID = 2")).isEmpty());
    // The commands without the card refuse a written-off tool too.
    clearShownMessages();
    whenShown<TfrmToolRepair>([](TfrmToolRepair& d) {
        d.accept();
        QVERIFY(d.isVisible());
        d.reject();
    });
    QVERIFY(!TfrmToolCard::sendToRepair(frmMain, 2));
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages().first().contains(QStringLiteral("списан")));
}

// Иванов's card: their agreements with the money, 106 marked overdue, the totals.
void TestCards::clientCardMoney()
{
    Running r;
    TfrmClientCard dialog(frmMain, 1);
    QVERIFY(dialog.load());
    dialog.show();
    Ui::TfrmClientCard& f = *dialog.form();
    QCOMPARE(f.lbClntNm->text(), QStringLiteral("Иванов И.И."));
    QCOMPARE(f.lbClntPsprt->text(), QStringLiteral("4500 123456"));
    QCOMPARE(f.lbClntAdr->text(), QStringLiteral("Москва, ул. Ленина, 1"));
    QCOMPARE(f.lbClntTel->text(), QStringLiteral("+7 900 111-22-33"));
    QVERIFY(f.lbClntStop->isHidden());
    QCOMPARE(f.tblClntAgr->rowCount(), 4);
    QStringList numbers, owed;
    QList<bool> overdue;
    for (int row = 0; row < 4; ++row) {
        numbers << f.tblClntAgr->item(row, TfrmClientCard::Number)->text();
        owed << plain(f.tblClntAgr->item(row, TfrmClientCard::Owed)->text());
        overdue << (f.tblClntAgr->item(row, TfrmClientCard::Number)->foreground().color() ==
                    QColor(0x8b, 0, 0));
    }
    QCOMPARE(numbers, (QStringList{"105", "106", "103", "101"}));
    QCOMPARE(owed, (QStringList{"0,00", "1 000,00", "1 000,00", "0,00"}));
    QCOMPARE(overdue, (QList<bool>{false, true, false, false}));
    const QStringList row106 = {"106", moment(-5), moment(-5), moment(-2), "",
                                "1",   "1 000,00", "0,00",     "1 000,00"};
    for (int c = 0; c < TfrmClientCard::Columns; ++c)
        QCOMPARE(plain(f.tblClntAgr->item(1, c)->text()), row106[c]);
    QCOMPARE(plain(f.lbClntTotals->text()),
             QStringLiteral("Начислено: 5 000,00 · Оплачено: 3 000,00 · Долг: 2 000,00"));

    // Петров paid 500 ahead on 104: no debt, the advance shown.
    TfrmClientCard petrov(frmMain, 2);
    QVERIFY(petrov.load());
    QCOMPARE(plain(petrov.form()->tblClntAgr->item(0, TfrmClientCard::Owed)->text()),
             QStringLiteral("0,00 (переплата 500,00)"));
    QCOMPARE(plain(petrov.form()->lbClntTotals->text()),
             QStringLiteral("Начислено: 6 500,00 · Оплачено: 7 000,00 · Долг: 0,00"));
}

// В стоп-лист… refused without a reason (the dialog stays), then with one: the mark, the
// other button, the question before a new agreement with the reason; Убрать из стоп-листа.
void TestCards::stopListFromTheCard()
{
    Running r;
    TfrmClientCard dialog(frmMain, 2);
    QVERIFY(dialog.load());
    dialog.show();
    Ui::TfrmClientCard& f = *dialog.form();
    QVERIFY(!f.btClntStop->isHidden());
    QVERIFY(f.btClntUnstop->isHidden());
    clearShownMessages();
    whenShown<TfrmClientStop>([](TfrmClientStop& d) {
        QTest::keyClick(d.form()->edStopNote, Qt::Key_Return);
        QVERIFY(d.isVisible());
        d.form()->edStopNote->insert(QStringLiteral("не вернул болгарку"));
        QTest::keyClick(d.form()->edStopNote, Qt::Key_Return);
    });
    f.btClntStop->click();
    QCOMPARE(messages(),
             QStringList{"Клиент не внесён в стоп-лист.\rУкажите причину, по которой клиент в стоп-листе."});
    QVERIFY(dialog.stopChanged());
    QCOMPARE(f.lbClntStop->text(), QStringLiteral("В стоп-листе с %1: не вернул болгарку").arg(day(0)));
    QVERIFY(!f.lbClntStop->isHidden());
    QVERIFY(f.btClntStop->isHidden());
    QVERIFY(!f.btClntUnstop->isHidden());
    QCOMPARE(DM->clientQuestion(2),
             QStringLiteral("Клиент «Петров П.П.» в стоп-листе: не вернул болгарку.\nПродолжить?"));

    setNextAnswer(Answer::Yes);
    f.btClntUnstop->click();
    QVERIFY(f.lbClntStop->isHidden());
    QVERIFY(!f.btClntStop->isHidden());
    QCOMPARE(DM->clientQuestion(2), QString());
    QVERIFY(r.scalar(QStringLiteral("SELECT StopNote FROM Clnt WHERE ClntID = 2")).isEmpty());
}

// A file opened read-only: both cards offer nothing but Закрыть.
void TestCards::readOnlyDatabase()
{
    SKIP_ON_SERVER("a file without write access");
    Desk desk;
    qputenv("ARENDA_DB_PASSWORD", desk.password.toUtf8());
    {
        WithoutWriteAccess denied(desk.path, WithoutWriteAccess::File);
        QVERIFY(startProgram({QStringLiteral("--db"), desk.path}));
    }
    QVERIFY(DM->isReadOnly());
    {
        ShownToolCard card(2);
        QCOMPARE(card.commands(), QStringLiteral("---"));
        QVERIFY(!TfrmToolCard::sendToRepair(frmMain, 2));
        QVERIFY(!TfrmToolCard::writeOff(frmMain, 2));
        TfrmClientCard client(frmMain, 1);
        QVERIFY(client.load());
        QVERIFY(client.form()->btClntStop->isHidden());
        QVERIFY(client.form()->btClntUnstop->isHidden());
        QVERIFY(!client.putOnStopList());
    }
    endProgram();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestCards test;
    return runOnBothEngines(test, argc, argv);
}

#include "tst_cards.moc"
