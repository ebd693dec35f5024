#include "data/AgreementBalance.h"
#include "data/RentalRules.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"

#include <QtTest>

using namespace arenda;

namespace {

const QDateTime HandedOut = dateTimeFromStorage(QStringLiteral("2026-03-02 10:00:00"));

QDateTime after(int days, int hours, int minutes = 0, int seconds = 0)
{
    return HandedOut.addSecs(((qint64(days) * 24 + hours) * 60 + minutes) * 60 + seconds);
}

Money rub(const char* text)
{
    return *Money::parse(QString::fromLatin1(text), QLocale::c());
}

RentalRules rules(int grace, int minimum, const char* factor = "1", const char* fine = "0")
{
    RentalRules r;
    r.graceMinutes = grace;
    r.minimumDays = minimum;
    r.lateFactor = rub(factor);
    r.lateFine = rub(fine);
    return r;
}

} // namespace

class RentalRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void days_data();
    void days();
    void charge_data();
    void charge();
    void chargeBeyondMoneysRange_data();
    void chargeBeyondMoneysRange();
    void moneyProducts_data();
    void moneyProducts();
    void faults_data();
    void faults();
    void balanceCountsAsItsPositions_data();
    void balanceCountsAsItsPositions();
    void balanceLine_data();
    void balanceLine();
};

void RentalRulesTest::days_data()
{
    QTest::addColumn<int>("grace");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("expected");

    // The default rules: one hour's grace, at least one day.
    QTest::newRow("12 hours") << 60 << 1 << after(0, 12) << 1;
    QTest::newRow("30 minutes: the minimum") << 60 << 1 << after(0, 0, 30) << 1;
    QTest::newRow("exactly one day") << 60 << 1 << after(1, 0) << 1;
    QTest::newRow("a day and the grace") << 60 << 1 << after(1, 1) << 1;
    QTest::newRow("a second past the grace") << 60 << 1 << after(1, 1, 0, 1) << 2;
    QTest::newRow("2 days 3 hours") << 60 << 1 << after(2, 3) << 3;
    QTest::newRow("exactly 95 days") << 60 << 1 << after(95, 0) << 95;
    QTest::newRow("back at the hand-out") << 60 << 1 << after(0, 0) << 1;
    QTest::newRow("back before the hand-out") << 60 << 1 << after(-1, 0) << 1;
    // Other rules.
    QTest::newRow("no grace: a started day is a day") << 0 << 1 << after(1, 0, 0, 1) << 2;
    QTest::newRow("no minimum, no time") << 60 << 0 << after(0, 0) << 0;
    QTest::newRow("no minimum, within the grace") << 60 << 0 << after(0, 0, 59) << 0;
    QTest::newRow("a minimum of three days") << 60 << 3 << after(1, 5) << 3;
    QTest::newRow("past the minimum") << 60 << 3 << after(4, 0) << 4;
    QTest::newRow("a whole day's grace") << 1440 << 1 << after(1, 23, 59) << 1;
}

void RentalRulesTest::days()
{
    QFETCH(int, grace);
    QFETCH(int, minimum);
    QFETCH(QDateTime, to);
    QFETCH(int, expected);
    QCOMPARE(rules(grace, minimum).days(HandedOut, to), expected);
}

void RentalRulesTest::charge_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("fine");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("back");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("lateDays");
    QTest::addColumn<QString>("rent");
    QTest::addColumn<QString>("lateFee");

    const QDateTime noPlan;
    QTest::newRow("on time") << "1"
                             << "0"
                             << "500" << after(3, 0) << after(3, 0) << 3 << 0 << "1500"
                             << "0";
    QTest::newRow("early: the days used") << "1"
                                          << "0"
                                          << "500" << after(7, 0) << after(2, 5) << 3 << 0 << "1500"
                                          << "0";
    QTest::newRow("late within the grace") << "1"
                                           << "0"
                                           << "500" << after(3, 0) << after(3, 0, 50) << 3 << 0 << "1500"
                                           << "0";
    QTest::newRow("two late days at the rate") << "1"
                                               << "0"
                                               << "500" << after(3, 0) << after(4, 2) << 5 << 2 << "1500"
                                               << "1000";
    QTest::newRow("late factor and fine") << "1.5"
                                          << "100"
                                          << "500" << after(1, 0) << after(3, 0) << 3 << 2 << "500"
                                          << "1700";
    QTest::newRow("factor rounds half away from zero")
        << "0.3333"
        << "0"
        << "0.0015" << after(1, 0) << after(2, 0) << 2 << 1 << "0.0015"
        << "0.0005";
    QTest::newRow("no planned return: never late") << "2"
                                                   << "100"
                                                   << "500" << noPlan << after(30, 0) << 30 << 0 << "15000"
                                                   << "0";
    QTest::newRow("95 days late") << "1"
                                  << "0"
                                  << "100" << after(5, 0) << after(100, 0) << 100 << 95 << "500"
                                  << "9500";
    QTest::newRow("no rate") << "1"
                             << "50"
                             << "0" << after(1, 0) << after(2, 0) << 2 << 1 << "0"
                             << "50";
}

void RentalRulesTest::charge()
{
    QFETCH(QString, factor);
    QFETCH(QString, fine);
    QFETCH(QString, rate);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, back);
    QFETCH(int, days);
    QFETCH(int, lateDays);
    QFETCH(QString, rent);
    QFETCH(QString, lateFee);

    const RentalRules r = rules(60, 1, factor.toLatin1().constData(), fine.toLatin1().constData());
    const PositionCharge c = PositionCharge::of(r, rub(rate.toLatin1().constData()), HandedOut, due, back);
    QCOMPARE(c.days, days);
    QCOMPARE(c.lateDays, lateDays);
    QCOMPARE(c.rent, rub(rent.toLatin1().constData()));
    QCOMPARE(c.lateFee, rub(lateFee.toLatin1().constData()));
    QCOMPARE(c.total(), *Money::sum(c.rent, c.lateFee));
}

void RentalRulesTest::chargeBeyondMoneysRange_data()
{
    QTest::addColumn<qint64>("rateUnits");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("lateDays");
    QTest::addColumn<bool>("fits");

    const qint64 max = Money::MaxUnits;
    QTest::newRow("one day at the largest rate") << max << 1 << 0 << true;
    QTest::newRow("two days at the largest rate") << max << 2 << 0 << false;
    QTest::newRow("half the range twice") << max / 2 << 2 << 0 << true;
    QTest::newRow("rent fits, the late fee does not") << max / 2 << 3 << 2 << false;
    QTest::newRow("rent and late fee each fit, their total does not") << max / 3 << 4 << 2 << false;
}

void RentalRulesTest::chargeBeyondMoneysRange()
{
    QFETCH(qint64, rateUnits);
    QFETCH(int, days);
    QFETCH(int, lateDays);
    QFETCH(bool, fits);

    const RentalRules r = rules(60, 1);
    const QDateTime due = lateDays > 0 ? after(days - lateDays, 0) : QDateTime();
    const QString tooLarge = QStringLiteral("Сумма в поле «Начислено» слишком велика.");
    try {
        const PositionCharge c =
            PositionCharge::of(r, Money::fromUnits(rateUnits), HandedOut, due, after(days, 0));
        const Money total = c.total();
        QVERIFY2(fits, qPrintable(total.format()));
        QVERIFY(total.inRange());
        QVERIFY(total.units() > 0);
    } catch (const DatabaseError& error) {
        QVERIFY2(!fits, qPrintable(error.message()));
        QCOMPARE(error.message(), tooLarge);
    }
}

void RentalRulesTest::moneyProducts_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<bool>("productFits");
    QTest::addColumn<qint64>("factor");
    QTest::addColumn<bool>("scaledFits");
    QTest::addColumn<qint64>("scaled");

    const qint64 max = Money::MaxUnits;
    QTest::newRow("small") << qint64(125000) << qint64(3) << true << qint64(15000) << true << qint64(187500);
    QTest::newRow("negative half rounds away")
        << qint64(-1) << qint64(2) << true << qint64(5000) << true << qint64(-1);
    QTest::newRow("positive half rounds away")
        << qint64(1) << qint64(2) << true << qint64(5000) << true << qint64(1);
    QTest::newRow("just below half") << qint64(1) << qint64(2) << true << qint64(4999) << true << qint64(0);
    QTest::newRow("the range times one") << max << qint64(1) << true << qint64(10000) << true << max;
    QTest::newRow("the negative range times minus one")
        << -max << qint64(-1) << true << qint64(-10000) << true << max;
    QTest::newRow("past the range") << max << qint64(2) << false << qint64(20000) << false << qint64(0);
    QTest::newRow("wraps in 64 bits") << max << std::numeric_limits<qint64>::min() << false
                                      << std::numeric_limits<qint64>::min() << false << qint64(0);
}

void RentalRulesTest::moneyProducts()
{
    QFETCH(qint64, units);
    QFETCH(qint64, n);
    QFETCH(bool, productFits);
    QFETCH(qint64, factor);
    QFETCH(bool, scaledFits);
    QFETCH(qint64, scaled);

    const std::optional<Money> product = Money::product(Money::fromUnits(units), n);
    QCOMPARE(product.has_value(), productFits);
    if (product)
        QCOMPARE(product->units(), units * n);
    const std::optional<Money> s = Money::scaled(Money::fromUnits(units), Money::fromUnits(factor));
    QCOMPARE(s.has_value(), scaledFits);
    if (s)
        QCOMPARE(s->units(), scaled);
}

void RentalRulesTest::faults_data()
{
    QTest::addColumn<int>("grace");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("fine");
    QTest::addColumn<QString>("fault");

    QTest::newRow("the defaults") << 60 << 1 << "1"
                                  << "0" << QString();
    QTest::newRow("the bounds") << 1440 << 366 << "100"
                                << "999999" << QString();
    QTest::newRow("negative grace") << -1 << 1 << "1"
                                    << "0"
                                    << "Льготное время должно быть от 0 до 1440 минут.";
    QTest::newRow("grace over a day") << 1441 << 1 << "1"
                                      << "0"
                                      << "Льготное время должно быть от 0 до 1440 минут.";
    QTest::newRow("minimum over a year") << 60 << 367 << "1"
                                         << "0"
                                         << "Минимальный срок аренды должен быть от 0 до 366 суток.";
    QTest::newRow("negative factor") << 60 << 1 << "-0.01"
                                     << "0"
                                     << "Коэффициент тарифа за день просрочки должен быть от 0 до 100.";
    QTest::newRow("negative fine") << 60 << 1 << "1"
                                   << "-1"
                                   << "Штраф за день просрочки не может быть меньше нуля.";
}

void RentalRulesTest::faults()
{
    QFETCH(int, grace);
    QFETCH(int, minimum);
    QFETCH(QString, factor);
    QFETCH(QString, fine);
    QFETCH(QString, fault);
    QCOMPARE(rules(grace, minimum, factor.toLatin1().constData(), fine.toLatin1().constData()).fault(),
             fault);
}

void RentalRulesTest::balanceCountsAsItsPositions_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("fine");
    QTest::addColumn<QStringList>("rates");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("now");

    const QStringList rates{"333.3333", "0.0001", "1250", "0.0003"};
    QTest::newRow("out, not yet due") << "1"
                                      << "0" << rates << after(5, 0) << after(2, 3);
    QTest::newRow("late, factor rounding per position") << "0.3333"
                                                        << "0" << rates << after(1, 0) << after(9, 5);
    QTest::newRow("late with a fine") << "1.25"
                                      << "75.5" << rates << after(1, 0) << after(40, 0);
    QTest::newRow("no planned return") << "2"
                                       << "10" << rates << QDateTime() << after(3, 2);
    QTest::newRow("one position") << "1.5"
                                  << "0" << QStringList{"0.0001"} << after(0, 1) << after(7, 0);
}

// The desk's balance of an agreement, kept as sums, charges what its positions charge one by one.
void RentalRulesTest::balanceCountsAsItsPositions()
{
    QFETCH(QString, factor);
    QFETCH(QString, fine);
    QFETCH(QStringList, rates);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, now);

    const RentalRules r = rules(60, 1, factor.toLatin1().constData(), fine.toLatin1().constData());
    AgreementBalance balance;
    balance.handedOut = HandedOut;
    balance.returnDue = due;
    balance.settledCharge = rub("10");
    Money expected = rub("10");
    for (const QString& rate : rates) {
        const Money amount = rub(rate.toLatin1().constData());
        balance.addCounting(r, amount);
        expected = *Money::sum(expected, PositionCharge::of(r, amount, HandedOut, due, now).total());
    }
    QCOMPARE(balance.charged(r, now), expected);
    // Once back, the agreement is charged to its return, however late it is read.
    balance.returned = now;
    QCOMPARE(balance.charged(r, now.addDays(30)), expected);
}

void RentalRulesTest::balanceLine_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("line");

    QTest::newRow("owed") << "400"
                          << "Начислено: 1 500,00 · Оплачено: 400,00 · К оплате: 1 100,00 · Залог: 3 000,00";
    QTest::newRow("settled") << "1500"
                             << "Начислено: 1 500,00 · Оплачено: 1 500,00 · К оплате: 0,00 · Залог: 3 000,00";
    QTest::newRow("paid in advance")
        << "2000.005"
        << "Начислено: 1 500,00 · Оплачено: 2 000,01 · К оплате: 0,00 (переплата 500,01) · Залог: 3 000,00";
}

void RentalRulesTest::balanceLine()
{
    QFETCH(QString, paid);
    QFETCH(QString, line);

    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const RentalRules r = rules(60, 1);
    AgreementBalance balance;
    balance.handedOut = HandedOut;
    balance.returnDue = after(3, 0);
    balance.addCounting(r, rub("500"));
    balance.paid = rub(paid.toLatin1().constData());
    balance.depositHeld = rub("3000");
    // Thousands are grouped by a no-break space.
    QCOMPARE(balance.line(r, after(2, 20)).replace(QChar(0x00A0), QLatin1Char(' ')), line);
}

QTEST_GUILESS_MAIN(RentalRulesTest)
#include "tst_rentalrules.moc"
