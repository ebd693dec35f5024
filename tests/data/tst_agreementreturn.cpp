// The return at the counter and the money around it, on both engines: what a return charges,
// takes, keeps and gives back, written in one transaction or not at all; partial returns; the
// payments and their spread over the positions; the balances kept for the list at money's range.

#include "data/AgreementBalances.h"
#include "data/AgreementReturn.h"
#include "data/ClientStanding.h"
#include "data/Payments.h"
#include "data/Settlement.h"
#include "data/ToolAvailability.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DeskFile.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

Money rub(qint64 roubles)
{
    return Money::fromWhole(roubles);
}

const QDateTime HandedOut(QDate(2026, 3, 2), QTime(10, 0));

QDateTime after(int days, int minutes = 0)
{
    return HandedOut.addDays(days).addSecs(qint64(minutes) * 60);
}

// One client; tools 1 (500 руб./сут.) and 2 (300 руб./сут.); agreement 1 № 7 handed out on the
// 2nd at 10:00, due back on the 4th at 10:00 (two days), with the deposit given and one position
// per rate given; a late day costs 1,5 times the rate and 100 руб.
QString rows(qint64 depositRoubles, const QList<qint64>& ratesRoubles)
{
    QString sql =
        QStringLiteral(
            "INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');\n"
            "INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 5000000), ('DY6500L', 3000000);\n"
            "INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES ('2026-03-02 10:00:00', '7', 1, "
            "'2026-03-02 10:00:00', '2026-03-04 10:00:00', %1);\n"
            "UPDATE CalcRule SET LateK = 15000, LateFine = 1000000;\n")
            .arg(depositRoubles * Money::Scale);
    for (int i = 0; i < ratesRoubles.size(); ++i)
        sql += QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, %1, %2, 0);\n")
                   .arg(i + 1)
                   .arg(ratesRoubles[i] * Money::Scale);
    return sql;
}

// The sum of the payments of a kind, and the notes they carry.
Money paidOfKind(SqlConnection& db, PaymentKind kind)
{
    return Money::fromUnits(
        db.scalar(QStringLiteral("SELECT coalesce(sum(Amt), 0) FROM AgrPay WHERE Kind = %1").arg(int(kind)))
            .toLongLong());
}

Money payOf(SqlConnection& db, int position)
{
    return Money::fromUnits(
        db.scalar(QStringLiteral("SELECT Pay FROM ArgObj WHERE ArgObjID = %1").arg(position)).toLongLong());
}

int count(SqlConnection& db, const QString& sql)
{
    return db.scalar(sql).toInt();
}

// An amount in a statement of the engine of the run: ten-thousandths on the file, a decimal on
// a server.
QString amount(qint64 units)
{
    return onServer() ? Money::fromUnits(units).format(QLocale::c(), 4, false) : QString::number(units);
}

} // namespace

class TestAgreementReturn : public QObject
{
    Q_OBJECT

private slots:
    void wholeReturn_data();
    void wholeReturn();
    void partialReturnInTwoSteps();
    void refusedReturnWritesNothing_data();
    void refusedReturnWritesNothing();
    void returnFaults_data();
    void returnFaults();
    void rentSpreadOverPositions_data();
    void rentSpreadOverPositions();
    void advanceGivenBackOnAnEarlyReturn_data();
    void advanceGivenBackOnAnEarlyReturn();
    void rentGivenBackByHand_data();
    void rentGivenBackByHand();
    void paymentsRefused_data();
    void paymentsRefused();
    void balancesAtTheRangeLimit();
    void clientStanding_data();
    void clientStanding();
};

// A return of the whole agreement, two days late (1 000 rent, 2 × (750 + 100) late fees).
void TestAgreementReturn::wholeReturn_data()
{
    QTest::addColumn<qint64>("deposit");
    QTest::addColumn<qint64>("payment");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<qint64>("damage");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<qint64>("back");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("rentPaid"); // the position's "Оплачено" afterwards

    QTest::newRow("deposit kept against the debt")
        << qint64(5000) << qint64(0) << true << qint64(0) << qint64(0) << qint64(2700) << qint64(2300)
        << qint64(0) << qint64(1000);
    QTest::newRow("paid, deposit returned in full")
        << qint64(5000) << qint64(2700) << true << qint64(0) << qint64(0) << qint64(0) << qint64(5000)
        << qint64(0) << qint64(1000);
    QTest::newRow("payment larger than owed")
        << qint64(5000) << qint64(3000) << false << qint64(0) << qint64(300) << qint64(0) << qint64(5000)
        << qint64(0) << qint64(1000);
    QTest::newRow("part paid, the rest from the deposit")
        << qint64(5000) << qint64(1200) << true << qint64(0) << qint64(0) << qint64(1500) << qint64(3500)
        << qint64(0) << qint64(1000);
    QTest::newRow("damage from the deposit") << qint64(5000) << qint64(0) << true << qint64(1500) << qint64(0)
                                             << qint64(4200) << qint64(800) << qint64(0) << qint64(1000);
    QTest::newRow("deposit smaller than the debt")
        << qint64(1000) << qint64(0) << true << qint64(0) << qint64(0) << qint64(1000) << qint64(0)
        << qint64(1700) << qint64(1000);
    QTest::newRow("nothing paid, nothing kept")
        << qint64(5000) << qint64(0) << false << qint64(0) << qint64(0) << qint64(0) << qint64(5000)
        << qint64(2700) << qint64(0);
}

void TestAgreementReturn::wholeReturn()
{
    QFETCH(qint64, deposit);
    QFETCH(qint64, payment);
    QFETCH(bool, keep);
    QFETCH(qint64, damage);
    QFETCH(qint64, change);
    QFETCH(qint64, kept);
    QFETCH(qint64, back);
    QFETCH(qint64, left);
    QFETCH(qint64, rentPaid);
    DeskFile desk(rows(deposit, {500}));
    const auto db = desk.connect();
    AgreementReturn r;
    // Four days and half an hour: the half hour is within the grace.
    r.read(*db, readRentalRules(*db), 1, after(4, 30));
    QCOMPARE(r.positions().size(), std::size_t(1));
    const AgreementReturn::Position& p = r.positions().front();
    QCOMPARE(p.charge.days, 4);
    QCOMPARE(p.charge.lateDays, 2);
    QCOMPARE(p.charge.rent, rub(1000));
    QCOMPARE(p.charge.lateFee, rub(1700));
    r.setOtherCharge(rub(damage), QStringLiteral("сломана ручка"));
    r.setPayment(rub(payment));
    r.setKeepFromDeposit(keep);
    const AgreementReturn::Totals t = r.totals();
    QCOMPARE(t.charged, rub(2700 + damage));
    QCOMPARE(t.owed, rub(2700 + damage));
    QCOMPARE(t.depositHeld, rub(deposit));
    QCOMPARE(t.change, rub(change));
    QCOMPARE(t.kept, rub(kept));
    QCOMPARE(t.depositBack, rub(back));
    QCOMPARE(t.left, rub(left));
    QVERIFY(t.last);

    r.write(*db, QStringLiteral("касса 1"));
    // Settled at the return moment, the agreement came back then.
    QCOMPARE(db->scalar(QStringLiteral("SELECT FactRtnDt FROM RntAgr")).toString(),
             dateTimeToStorage(after(4, 30)));
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM ArgObj WHERE Chrg = %1 AND LateFee = %2 "
                                       "AND Days = 4 AND LateDays = 2")
                            .arg(amount(rub(1000).units()), amount(rub(1700).units()))),
             1);
    QCOMPARE(payOf(*db, 1), rub(rentPaid));
    // What was paid and kept: rent, late fees, charges; nothing of the change.
    QCOMPARE(paidOfKind(*db, PaymentKind::Rent)
                 .plus(paidOfKind(*db, PaymentKind::LateFee), {})
                 .plus(paidOfKind(*db, PaymentKind::Other), {}),
             rub(2700 + damage - left));
    QCOMPARE(paidOfKind(*db, PaymentKind::DepositKept), rub(kept));
    QCOMPARE(paidOfKind(*db, PaymentKind::DepositReturned), rub(back));
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrChrg")), damage > 0 ? 1 : 0);
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrPay WHERE Desk = 'касса 1'")),
             count(*db, QStringLiteral("SELECT count(*) FROM AgrPay")));
    // The deposit's rows: what it paid is noted so.
    QCOMPARE(
        Money::fromUnits(db->scalar(QStringLiteral("SELECT coalesce(sum(Amt), 0) FROM AgrPay WHERE Kind IN "
                                                   "(1, 2, 3) AND Note = 'из залога'"))
                             .toLongLong()),
        rub(kept));
    // The balance the list shows agrees with the return.
    const auto balance = AgreementBalances::readBalance(*db, readRentalRules(*db), 1);
    QVERIFY(balance);
    QCOMPARE(balance->owed(readRentalRules(*db), after(30)), rub(left));
    QCOMPARE(balance->depositHeld, Money());
}

// One of two tools comes back first, paid for; the other later, late, settled from the deposit.
void TestAgreementReturn::partialReturnInTwoSteps()
{
    DeskFile desk(rows(3000, {500, 300}));
    const auto db = desk.connect();
    const RentalRules rules = readRentalRules(*db);
    {
        AgreementReturn r;
        r.read(*db, rules, 1, after(1));
        r.setReturning(0, false);
        r.setPayment(rub(300));
        const AgreementReturn::Totals t = r.totals();
        QCOMPARE(t.returning, 1);
        QVERIFY(!t.last);
        QCOMPARE(t.owed, rub(300));
        QCOMPARE(t.depositBack, Money()); // the deposit stays while a tool is out
        r.write(*db, QString());
    }
    QVERIFY(db->scalar(QStringLiteral("SELECT FactRtnDt FROM RntAgr")).isNull());
    QVERIFY(!db->scalar(QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 2")).isNull());
    // The rent went to the tool that came back.
    QCOMPARE(payOf(*db, 2), rub(300));
    QCOMPARE(payOf(*db, 1), Money());
    // Its tool is free again, the other is still out.
    ToolAvailability availability(*db);
    availability.setMoment(after(1, 60));
    QCOMPARE(availability.state(2).state, ToolAvailability::State::Free);
    QCOMPARE(availability.state(1).state, ToolAvailability::State::Out);
    QVERIFY(!availability.isOut(2));
    QVERIFY(availability.isOut(1));
    QVERIFY(!availability.holder(2, QVariant(), after(1, 60), after(5)));
    QVERIFY(availability.holder(1, QVariant(), after(1, 60), after(5)));

    {
        AgreementReturn r;
        r.read(*db, rules, 1, after(3, 90));
        QCOMPARE(r.positions().size(), std::size_t(1));
        r.setKeepFromDeposit(true);
        const AgreementReturn::Totals t = r.totals();
        // 1 000 rent and 2 late days of 850.
        QCOMPARE(t.owed, rub(2700));
        QCOMPARE(t.kept, rub(2700));
        QCOMPARE(t.depositBack, rub(300));
        QVERIFY(t.last);
        r.write(*db, QString());
    }
    QCOMPARE(db->scalar(QStringLiteral("SELECT FactRtnDt FROM RntAgr")).toString(),
             dateTimeToStorage(after(3, 90)));
    QCOMPARE(payOf(*db, 1), rub(1000));
    QCOMPARE(payOf(*db, 2), rub(300));
    const auto balance = AgreementBalances::readBalance(*db, rules, 1);
    QCOMPARE(balance->owed(rules, after(40)), Money());
    QCOMPARE(balance->depositHeld, Money());
    availability.agreementChanged(1);
    QCOMPARE(availability.state(1).state, ToolAvailability::State::Free);
}

// Another desk changed the agreement's money or positions between reading the return and
// writing it: nothing of the return is written.
void TestAgreementReturn::refusedReturnWritesNothing_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("a position returned by another desk")
        << QStringLiteral("UPDATE ArgObj SET RtnDt = '2026-03-03 10:00:00', Days = 1, LateDays = 0, "
                          "Chrg = 300, LateFee = 0 WHERE ArgObjID = 2");
    QTest::newRow("a payment taken by another desk")
        << QStringLiteral("INSERT INTO AgrPay (Agr, Dt, Kind, Amt) VALUES (1, '2026-03-03 10:00:00', 2, 1)");
    QTest::newRow("the planned return moved")
        << QStringLiteral("UPDATE RntAgr SET RtnDt = '2026-03-05 10:00:00'");
}

void TestAgreementReturn::refusedReturnWritesNothing()
{
    QFETCH(QString, meanwhile);
    DeskFile desk(rows(3000, {500, 300}));
    const auto db = desk.connect();
    AgreementReturn r;
    r.read(*db, readRentalRules(*db), 1, after(4));
    r.setOtherCharge(rub(100), QString());
    r.setPayment(rub(500));
    r.setKeepFromDeposit(true);
    desk.exec(meanwhile);
    const int payments = count(*db, QStringLiteral("SELECT count(*) FROM AgrPay"));
    try {
        r.write(*db, QString());
        QFAIL("the return was written");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.reason(), DatabaseError::Reason::Changed);
        QCOMPARE(e.message(),
                 QStringLiteral("Запись изменена или удалена другим пользователем. Данные перечитаны."));
    }
    QVERIFY(!db->inTransaction());
    QVERIFY(db->scalar(QStringLiteral("SELECT FactRtnDt FROM RntAgr")).isNull());
    QVERIFY(db->scalar(QStringLiteral("SELECT RtnDt FROM ArgObj WHERE ArgObjID = 1")).isNull());
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrPay")), payments);
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrChrg")), 0);
    QCOMPARE(payOf(*db, 1), Money());
    // Read again, the return goes through.
    r.read(*db, readRentalRules(*db), 1, after(4));
    r.write(*db, QString());
    QVERIFY(!db->scalar(QStringLiteral("SELECT FactRtnDt FROM RntAgr")).isNull());
}

void TestAgreementReturn::returnFaults_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<qint64>("damageUnits");
    QTest::addColumn<qint64>("paymentUnits");
    QTest::addColumn<QString>("fault");
    QTest::newRow("before the hand-out")
        << after(-1) << true << qint64(0) << qint64(0)
        << QStringLiteral("Время возврата не может быть раньше выдачи (02.03.2026 10:00).");
    QTest::newRow("nothing ticked") << after(1) << false << qint64(0) << qint64(0)
                                    << QStringLiteral("Отметьте инструмент, который возвращают.");
    QTest::newRow("negative damage") << after(1) << true << qint64(-1) << qint64(0)
                                     << QStringLiteral(
                                            "Ущерб и прочее: Сумма платежа должна быть больше нуля.");
    QTest::newRow("absurd payment") << after(1) << true << qint64(0) << MaxPaymentUnits + 1
                                    << QStringLiteral(
                                           "Принято от клиента: Сумма платежа не может быть больше "
                                           "100 000 000,00 руб.");
}

void TestAgreementReturn::returnFaults()
{
    QFETCH(QDateTime, moment);
    QFETCH(bool, tick);
    QFETCH(qint64, damageUnits);
    QFETCH(qint64, paymentUnits);
    QFETCH(QString, fault);
    DeskFile desk(rows(0, {500}));
    const auto db = desk.connect();
    AgreementReturn r;
    r.read(*db, readRentalRules(*db), 1, after(1));
    r.setMoment(moment);
    r.setReturning(0, tick);
    r.setOtherCharge(Money::fromUnits(damageUnits), QString());
    r.setPayment(Money::fromUnits(paymentUnits));
    QCOMPARE(r.fault().replace(QChar(0xa0), QLatin1Char(' ')), fault);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, r.write(*db, QString()));
    QVERIFY(db->scalar(QStringLiteral("SELECT RtnDt FROM ArgObj")).isNull());
}

// Rent paid is spread over the positions in key order, each getting what its rent lacks as if
// returned now, the rest to the last; a settled position's frozen charge counts.
void TestAgreementReturn::rentSpreadOverPositions_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("firstPay");
    QTest::addColumn<qint64>("secondPay");
    // At day 1 and a half: two days of 500 and two of 300.
    QTest::newRow("less than the first lacks") << qint64(600) << qint64(600) << qint64(0);
    QTest::newRow("both, exactly") << qint64(1600) << qint64(1000) << qint64(600);
    QTest::newRow("in advance, the rest to the last") << qint64(2000) << qint64(1000) << qint64(1000);
}

void TestAgreementReturn::rentSpreadOverPositions()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, firstPay);
    QFETCH(qint64, secondPay);
    DeskFile desk(rows(0, {500, 300}));
    const auto db = desk.connect();
    addPayment(*db, readRentalRules(*db),
               {1, PaymentKind::Rent, rub(amount), QString(), QString(), after(1, 720)});
    QCOMPARE(payOf(*db, 1), rub(firstPay));
    QCOMPARE(payOf(*db, 2), rub(secondPay));
    QCOMPARE(paidOfKind(*db, PaymentKind::Rent), rub(amount));
    // Paid later, on top of what was paid: nothing counted twice.
    const auto balance = AgreementBalances::readBalance(*db, readRentalRules(*db), 1);
    QCOMPARE(balance->paid, rub(amount));
}

void TestAgreementReturn::advanceGivenBackOnAnEarlyReturn_data()
{
    QTest::addColumn<int>("days");      // back after this many days of the two paid for
    QTest::addColumn<bool>("giveBack"); // "Вернуть переплату"
    QTest::addColumn<qint64>("overpaid");
    QTest::addColumn<qint64>("refund");
    QTest::addColumn<qint64>("firstPay"); // the positions' "Оплачено" afterwards
    QTest::addColumn<qint64>("secondPay");
    // Two days of 500 and 300 paid in advance: 1600.
    QTest::newRow("back after a day, given back")
        << 1 << true << qint64(800) << qint64(800) << qint64(500) << qint64(300);
    // Paid at the hand-out, the first tool got its first day, the rest went to the last.
    QTest::newRow("back after a day, kept as an advance")
        << 1 << false << qint64(800) << qint64(0) << qint64(500) << qint64(1100);
    QTest::newRow("back on time: nothing to give back")
        << 2 << true << qint64(0) << qint64(0) << qint64(500) << qint64(1100);
}

// Rent paid in advance for days not used is given back when the last tool comes back: one
// "Возврат оплаты" row, taken out of the positions' "Оплачено", and the agreement owes nothing
// and holds no advance.
void TestAgreementReturn::advanceGivenBackOnAnEarlyReturn()
{
    QFETCH(int, days);
    QFETCH(bool, giveBack);
    QFETCH(qint64, overpaid);
    QFETCH(qint64, refund);
    QFETCH(qint64, firstPay);
    QFETCH(qint64, secondPay);
    DeskFile desk(rows(0, {500, 300}));
    const auto db = desk.connect();
    const RentalRules rules = readRentalRules(*db);
    addPayment(*db, rules, {1, PaymentKind::Rent, rub(1600), QString(), QString(), HandedOut});
    AgreementReturn r;
    r.read(*db, rules, 1, after(days));
    r.setRefundOverpayment(giveBack);
    const AgreementReturn::Totals t = r.totals();
    QCOMPARE(t.overpaid, rub(overpaid));
    QCOMPARE(t.refund, rub(refund));
    QCOMPARE(t.owed, Money());
    r.write(*db, QString());
    QCOMPARE(paidOfKind(*db, PaymentKind::RentRefunded), rub(refund));
    QCOMPARE(payOf(*db, 1), rub(firstPay));
    QCOMPARE(payOf(*db, 2), rub(secondPay));
    const auto balance = AgreementBalances::readBalance(*db, rules, 1);
    QCOMPARE(balance->owed(rules, after(30)), giveBack ? Money() : rub(-overpaid));
}

void TestAgreementReturn::rentGivenBackByHand_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<qint64>("firstPay");
    QTest::addColumn<qint64>("secondPay");
    // 1000 and 1000 paid; the rents so far 1000 and 600 (at a day and a half): 400 beyond them.
    QTest::newRow("what the last was paid beyond its rent")
        << QStringLiteral("300") << QString() << qint64(1000) << qint64(700);
    QTest::newRow("beyond the rent, then the rest from the last")
        << QStringLiteral("1500") << QString() << qint64(500) << qint64(0);
    QTest::newRow("all of it") << QStringLiteral("2000") << QString() << qint64(0) << qint64(0);
    QTest::newRow("more than was paid")
        << QStringLiteral("2000,01")
        << QStringLiteral("Вернуть можно не больше оплаченной аренды: 2 000,00 руб.") << qint64(1000)
        << qint64(1000);
}

// "Возврат оплаты" in the payment dialog gives rent back out of the positions' "Оплачено", never
// more than was paid.
void TestAgreementReturn::rentGivenBackByHand()
{
    QFETCH(QString, given);
    QFETCH(QString, refusal);
    QFETCH(qint64, firstPay);
    QFETCH(qint64, secondPay);
    DeskFile desk(rows(0, {500, 300}));
    const auto db = desk.connect();
    const RentalRules rules = readRentalRules(*db);
    db->exec(QStringLiteral("UPDATE ArgObj SET Pay = %1").arg(amount(rub(1000).units())));
    try {
        addPayment(
            *db, rules,
            {1, PaymentKind::RentRefunded, parsePaymentAmount(given), QString(), QString(), after(1, 720)});
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(paidOfKind(*db, PaymentKind::RentRefunded), parsePaymentAmount(given));
    } catch (const DatabaseError& e) {
        QCOMPARE(QString(e.message()).replace(QChar(0xa0), QLatin1Char(' ')), refusal);
        QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrPay WHERE Kind = 7")), 0);
    }
    QCOMPARE(payOf(*db, 1), rub(firstPay));
    QCOMPARE(payOf(*db, 2), rub(secondPay));
}

void TestAgreementReturn::paymentsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("zero") << 1 << QStringLiteral("0")
                          << QStringLiteral("Сумма платежа должна быть больше нуля.");
    QTest::newRow("negative") << 2 << QStringLiteral("-5")
                              << QStringLiteral("Сумма платежа должна быть больше нуля.");
    QTest::newRow("absurd") << 1 << QStringLiteral("100 000 000,01")
                            << QStringLiteral("Сумма платежа не может быть больше 100 000 000,00 руб.");
    QTest::newRow("beyond money's range") << 1 << QStringLiteral("99999999999999999999")
                                          << QStringLiteral("Сумма в поле «Сумма» слишком велика.");
    QTest::newRow("no number") << 1 << QStringLiteral("сто")
                               << QStringLiteral("Сумма платежа — не число: «сто».");
    QTest::newRow("deposit returned beyond the deposit held")
        << 5 << QStringLiteral("3000,01") << QStringLiteral("Залога на руках только 3 000,00 руб.");
    QTest::newRow("deposit taken by hand")
        << 4 << QStringLiteral("10") << QStringLiteral("Залог принимается полем «Залог» договора.");
}

void TestAgreementReturn::paymentsRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    DeskFile desk(rows(3000, {500}));
    const auto db = desk.connect();
    try {
        addPayment(*db, readRentalRules(*db),
                   {1, PaymentKind(kind), parsePaymentAmount(text), QString(), QString(), after(1)});
        QFAIL("the payment was taken");
    } catch (const DatabaseError& e) {
        QCOMPARE(QString(e.message()).replace(QChar(0xa0), QLatin1Char(' ')), refusal);
    }
    QCOMPARE(count(*db, QStringLiteral("SELECT count(*) FROM AgrPay")), 0);
    QCOMPARE(payOf(*db, 1), Money());
}

// Sums up to money's limit are kept; an agreement beyond it cannot be counted, and the others
// still are; a desk's total beyond it is not shown as a wrapped number.
void TestAgreementReturn::balancesAtTheRangeLimit()
{
    const qint64 max = Money::MaxUnits;
    DeskFile desk(
        QStringLiteral(
            "INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');\n"
            "INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 5000000);\n"
            "INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES "
            "('2026-03-02 10:00:00', '1', 1, '2026-03-02 10:00:00', NULL, 0, '2026-03-03 10:00:00'),"
            "('2026-03-02 10:00:00', '2', 1, '2026-03-02 10:00:00', NULL, 0, '2026-03-03 10:00:00'),"
            "('2026-03-02 10:00:00', '3', 1, '2026-03-02 10:00:00', NULL, 0, NULL);\n"
            "INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay, RtnDt, Days, LateDays, Chrg, LateFee) VALUES "
            "(1, 1, 0, 0, '2026-03-03 10:00:00', 1, 0, %1, 1),"
            "(2, 1, 0, 0, '2026-03-03 10:00:00', 1, 0, %2, 0),"
            "(2, 1, 0, 0, '2026-03-03 10:00:00', 1, 0, 1, 0),"
            "(3, 1, 5000000, 0, NULL, NULL, NULL, NULL, NULL);\n")
            .arg(max - 1)
            .arg(max));
    const auto db = desk.connect();
    const RentalRules rules = readRentalRules(*db);
    AgreementBalances balances;
    balances.read(*db, rules);
    QCOMPARE(balances.count(), 3);
    // At the limit exactly.
    QCOMPARE(balances.owed(1, after(10)), std::optional<Money>(Money::fromUnits(max)));
    // Beyond it: not counted, not wrapped; the agreement still out is counted as before.
    QVERIFY(balances.isBeyondRange(2));
    QVERIFY(!balances.owed(2, after(10)));
    QCOMPARE(balances.owed(3, after(2, 30)), std::optional<Money>(rub(1000)));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, AgreementBalances::readBalance(*db, rules, 2));
    // 922 337 203 685 477,5807 and 1 000 more is beyond the range: no total.
    QVERIFY(!balances.totalOwed(after(2, 30)));
    // The same read one agreement at a time.
    balances.readOne(*db, rules, 2);
    QVERIFY(balances.isBeyondRange(2));
    desk.exec(QStringLiteral("UPDATE ArgObj SET Chrg = 0 WHERE Agr = 2"));
    balances.readOne(*db, rules, 2);
    QCOMPARE(balances.owed(2, after(10)), std::optional<Money>(Money()));
    desk.exec(QStringLiteral("UPDATE ArgObj SET Chrg = %1 WHERE ArgObjID = 1")
                  .arg(amount(max - 1000 * Money::Scale - 1)));
    balances.readOne(*db, rules, 1);
    QCOMPARE(balances.totalOwed(after(2, 30)), std::optional<Money>(Money::fromUnits(max)));
    // A return whose totals would pass the limit is refused with the total named.
    desk.exec(QStringLiteral("UPDATE ArgObj SET RntPrc = %1 WHERE Agr = 3").arg(amount(max / 2 + 1)));
    AgreementReturn r;
    try {
        r.read(*db, rules, 3, after(2, 30));
        QFAIL("a charge beyond the range was counted");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.message(), Money::tooLargeText(QStringLiteral("Начислено")));
    }
}

void TestAgreementReturn::clientStanding_data()
{
    QTest::addColumn<QString>("due");      // the agreement's planned return
    QTest::addColumn<qint64>("paidUnits"); // its position's "Оплачено"
    QTest::addColumn<QString>("question");
    // At day 3: three days of 500 and 300 rent, the planned return on day 2 (a late day).
    QTest::newRow("overdue and owing")
        << QStringLiteral("2026-03-04 10:00:00") << qint64(0)
        << QStringLiteral("У клиента «Иванов И.И.» просрочен договор № 7 и долг "
                          "3 000,00 руб. Продолжить?");
    QTest::newRow("overdue, paid in advance")
        << QStringLiteral("2026-03-04 10:00:00") << qint64(10000) * Money::Scale
        << QStringLiteral("У клиента «Иванов И.И.» просрочен договор № 7. Продолжить?");
    QTest::newRow("owing, not overdue")
        << QStringLiteral("2026-03-09 10:00:00") << qint64(0)
        << QStringLiteral("У клиента «Иванов И.И.» долг 2 400,00 руб. Продолжить?");
    QTest::newRow("neither") << QStringLiteral("2026-03-09 10:00:00") << qint64(10000) * Money::Scale
                             << QString();
}

void TestAgreementReturn::clientStanding()
{
    QFETCH(QString, due);
    QFETCH(qint64, paidUnits);
    QFETCH(QString, question);
    DeskFile desk(rows(0, {500, 300}) + QStringLiteral("UPDATE RntAgr SET RtnDt = '%1';\n"
                                                       "UPDATE ArgObj SET Pay = %2 WHERE ArgObjID = 1;")
                                            .arg(due)
                                            .arg(paidUnits));
    const auto db = desk.connect();
    AgreementBalances balances;
    balances.read(*db, readRentalRules(*db));
    const ClientStanding standing = ClientStanding::read(*db, balances, 1, after(2, 120));
    QCOMPARE(standing.question(QStringLiteral("Иванов И.И.")).replace(QChar(0xa0), QLatin1Char(' ')),
             question);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestAgreementReturn)
#include "tst_agreementreturn.moc"
