// The data module's money, on both engines: the balances it keeps for the list and the status
// line, following every save, payment and return; "Возвращен" set by hand settles the positions
// in the agreement's own save; a higher deposit is recorded as taken; the page's line follows
// what is being edited; the rules are kept and counted by.

#include "base/Dialogs.h"
#include "data/AgreementReturn.h"
#include "data/Settlement.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DataModule.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

Money rub(qint64 roubles)
{
    return Money::fromWhole(roubles);
}

// Agreement 1 № 7 handed out on 02.03.2026 10:00, due back two days later, a position of
// 500 руб./сут. and one of 300, a deposit of 1 000; agreement 2 № 8 came back, settled, 100 owed.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 5000000), ('DY6500L', 3000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-03-02 10:00:00', '7', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 10000000, NULL),
  ('2026-03-01 10:00:00', '8', 1, '2026-03-01 10:00:00', '2026-03-02 10:00:00', 0, '2026-03-02 10:00:00');
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0), (1, 2, 3000000, 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay, RtnDt, Days, LateDays, Chrg, LateFee) VALUES
  (2, 1, 5000000, 4000000, '2026-03-02 10:00:00', 1, 0, 5000000, 0);
)");

const QDateTime HandedOut(QDate(2026, 3, 2), QTime(10, 0));

struct Desk : DeskFile
{
    std::unique_ptr<TDM> dm;

    Desk() : DeskFile(Rows)
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
        dm->deskDay().setMoment(HandedOut.addDays(1)); // one day out: 800 owed
        QVERIFY(dm->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("7")));
    }

    Money owed(qint64 agreement) { return dm->balances().owed(agreement, dm->deskDay().moment()).value(); }
    QVariant listOwed() { return dm->qrRntAgrLst.fieldByName(QStringLiteral("clcToPay"))->value(); }
    QString line() { return dm->currentBalanceLine().replace(QChar(0xa0), QLatin1Char(' ')); }
};

} // namespace

class TestMoneyDesk : public QObject
{
    Q_OBJECT

private slots:
    void balancesAtOpening();
    void paymentFollowed();
    void returnedByHandSettlesInTheSave();
    void higherDepositRecorded_data();
    void higherDepositRecorded();
    void pageLineFollowsEdits();
    void rulesChanged();
    void anotherDeskChangedMoney();
};

void TestMoneyDesk::balancesAtOpening()
{
    Desk d;
    QCOMPARE(d.dm->balances().count(), 2);
    QCOMPARE(d.owed(1), rub(800));
    QCOMPARE(d.owed(2), rub(100));
    QCOMPARE(d.listOwed().value<Money>(), rub(800));
    QCOMPARE(d.dm->balances().totalOwed(d.dm->deskDay().moment()), std::optional<Money>(rub(900)));
    // Time passes: a day more is owed.
    d.dm->deskDay().setMoment(HandedOut.addDays(2));
    QCOMPARE(d.owed(1), rub(1600));
    QCOMPARE(d.dm->balances().totalOwed(d.dm->deskDay().moment()), std::optional<Money>(rub(1700)));
}

void TestMoneyDesk::paymentFollowed()
{
    Desk d;
    d.dm->qrAgrPay.open();
    d.dm->qrAgrChrg.open();
    d.dm->addPayment(PaymentKind::Rent, rub(600), QStringLiteral("наличными"));
    QCOMPARE(d.owed(1), rub(200));
    QCOMPARE(d.dm->qrAgrPay.recordCount(), 1);
    QCOMPARE(d.dm->qrAgrPay.fieldByName(QStringLiteral("clcKind"))->asString(), QStringLiteral("Аренда"));
    QCOMPARE(d.dm->qrAgrPay.fieldByName(QStringLiteral("Note"))->asString(), QStringLiteral("наличными"));
    QVERIFY(!d.dm->qrAgrPay.fieldByName(QStringLiteral("Desk"))->asString().isEmpty());
    // The positions show it in "Оплачено": the first lacks more than that by now.
    QCOMPARE(d.dm->qrAgrObj.fieldByName(QStringLiteral("Pay"))->asMoney(), rub(600));
    QCOMPARE(d.line(),
             QStringLiteral("Начислено: 800,00 · Оплачено: 600,00 · К оплате: 200,00 · Залог: 1 000,00"));
    // Refused: nothing written, nothing changed.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, d.dm->addPayment(PaymentKind::LateFee, Money(), QString()));
    QCOMPARE(d.dm->qrAgrPay.recordCount(), 1);
}

// "Возвращен" typed on the agreement page settles its open positions in the same save.
void TestMoneyDesk::returnedByHandSettlesInTheSave()
{
    Desk d;
    Dataset& agr = d.dm->qrRntAgrLst;
    agr.edit();
    agr.fieldByName(QStringLiteral("FactRtnDt"))->setValue(HandedOut.addDays(3));
    agr.post();
    QCOMPARE(
        d.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = 1 AND Chrg IS NULL")).toInt(),
        0);
    QCOMPARE(d.dm->DB.scalar(QStringLiteral("SELECT sum(LateDays) FROM ArgObj WHERE Agr = 1")).toInt(), 2);
    // Three days, one late: 1 600 rent and 500 + 300 late; the moment no longer counts.
    d.dm->deskDay().setMoment(HandedOut.addDays(30));
    QCOMPARE(d.owed(1), rub(2400));
    QCOMPARE(d.dm->qrAgrObj.fieldByName(QStringLiteral("Chrg"))->asMoney(), rub(1000));
    // A later change of the rules leaves it as charged.
    RentalRules rules = d.dm->rules();
    rules.lateFine = rub(1000);
    d.dm->setRules(rules);
    QCOMPARE(d.owed(1), rub(2400));
}

void TestMoneyDesk::higherDepositRecorded_data()
{
    QTest::addColumn<qint64>("deposit");
    QTest::addColumn<qint64>("recorded");
    QTest::newRow("higher") << qint64(1500) << qint64(500);
    QTest::newRow("lower") << qint64(400) << qint64(0);
    QTest::newRow("the same") << qint64(1000) << qint64(0);
}

void TestMoneyDesk::higherDepositRecorded()
{
    QFETCH(qint64, deposit);
    QFETCH(qint64, recorded);
    Desk d;
    Dataset& agr = d.dm->qrRntAgrLst;
    agr.edit();
    agr.fieldByName(QStringLiteral("Dpst"))->setValue(QVariant::fromValue(rub(deposit)));
    agr.post();
    QCOMPARE(Money::fromUnits(
                 d.dm->DB.scalar(QStringLiteral("SELECT coalesce(sum(Amt), 0) FROM AgrPay WHERE Kind = 4"))
                     .toLongLong()),
             rub(recorded));
    QCOMPARE(d.dm->balances().find(1)->depositHeld, rub(deposit));
    // A new agreement's deposit is all taken.
    agr.insert();
    agr.fieldByName(QStringLiteral("Clnt"))->setValue(1);
    agr.fieldByName(QStringLiteral("Dpst"))->setValue(QVariant::fromValue(rub(250)));
    agr.post();
    QCOMPARE(d.dm->DB
                 .scalar(QStringLiteral("SELECT count(*) FROM AgrPay WHERE Kind = 4 AND Agr = %1")
                             .arg(agr.fieldByName(QStringLiteral("RntAgrID"))->asInteger()))
                 .toInt(),
             1);
}

// The agreement page's line counts the dates and positions being edited, before they are saved.
void TestMoneyDesk::pageLineFollowsEdits()
{
    Desk d;
    d.dm->qrAgrPay.open();
    d.dm->qrAgrChrg.open();
    QCOMPARE(d.line(),
             QStringLiteral("Начислено: 800,00 · Оплачено: 0,00 · К оплате: 800,00 · Залог: 1 000,00"));
    Dataset& positions = d.dm->qrAgrObj;
    positions.first();
    positions.edit();
    positions.fieldByName(QStringLiteral("Pay"))->setValue(QVariant::fromValue(rub(900)));
    QCOMPARE(d.line(),
             QStringLiteral("Начислено: 800,00 · Оплачено: 900,00 · К оплате: 0,00 (переплата 100,00) · "
                            "Залог: 1 000,00"));
    positions.cancel();
    Dataset& agr = d.dm->qrRntAgrLst;
    agr.edit();
    agr.fieldByName(QStringLiteral("IssDt"))->setValue(HandedOut.addDays(-1));
    QCOMPARE(d.line(),
             QStringLiteral("Начислено: 1 600,00 · Оплачено: 0,00 · К оплате: 1 600,00 · Залог: 1 000,00"));
    agr.cancel();
}

void TestMoneyDesk::rulesChanged()
{
    Desk d;
    RentalRules rules = d.dm->rules();
    rules.minimumDays = 3;
    d.dm->setRules(rules);
    QCOMPARE(readRentalRules(*d.connect()).minimumDays, 3);
    QCOMPARE(d.owed(1), rub(2400));
    rules.graceMinutes = -1;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, d.dm->setRules(rules));
    QCOMPARE(d.dm->rules().minimumDays, 3);
    QCOMPARE(d.dm->rules().graceMinutes, RentalRules::DefaultGraceMinutes);
}

// Another desk took a payment and changed the rules: re-read with the tables it changed, the
// balances follow.
void TestMoneyDesk::anotherDeskChangedMoney()
{
    Desk d;
    const auto other = d.connect();
    addPayment(*other, readRentalRules(*other),
               {1, PaymentKind::Rent, rub(800), QString(), QStringLiteral("касса 2"), HandedOut});
    RentalRules rules;
    rules.minimumDays = 2;
    writeRentalRules(*other, rules);
    d.dm->rereadTables({QStringLiteral("AgrPay"), QStringLiteral("ArgObj"), QStringLiteral("CalcRule")});
    QCOMPARE(d.dm->rules().minimumDays, 2);
    QCOMPARE(d.owed(1), rub(800));
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestMoneyDesk)
#include "tst_moneydesk.moc"
