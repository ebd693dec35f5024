// The demonstration data's money follows the desk's rules: what each position was charged, what
// each agreement owes by its rows, and the deposits and payments that make it up.

#include "base/Secrets.h"
#include "data/AgreementBalance.h"
#include "data/RentalRules.h"
#include "data/Settlement.h"
#include "dataset/DateTimeText.h"
#include "tests/dbtool/ToolFixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <map>

using namespace arenda;
using namespace toolfixture;

namespace {

struct Position
{
    Money rate;
    Money paid;
    QDateTime returned;
    bool settled = false;
    PositionCharge charge; // as settled
};

struct Agreement
{
    QDateTime handedOut;
    QDateTime returnDue;
    QDateTime returned;
    Money deposit;
    std::vector<Position> positions;
    std::map<int, Money> byKind;   // AgrPay.Kind → the sum
    Money fromDeposit;             // kinds 1–3 noted "из залога"
    Money otherCharges;            // AgrChrg
    bool paidWithinItsTime = true; // every payment between the hand-out and the return (or now)
};

Money sum(Money a, Money b)
{
    return a.plus(b, QStringLiteral("сумма"));
}

QDateTime moment(const SqlStatement& row, int column)
{
    return row.isNull(column) ? QDateTime() : dateTimeFromStorage(row.text(column));
}

Money money(const SqlStatement& row, int column)
{
    return row.isNull(column) ? Money() : Money::fromUnits(row.int64(column));
}

} // namespace

class TestDemoMoney : public QObject
{
    Q_OBJECT

private slots:
    void demoFollowsTheRules();
};

void TestDemoMoney::demoFollowsTheRules()
{
    const QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    qputenv(PasswordVariable, "секрет");
    const Run demo = runTool({QStringLiteral("demo"), db, QStringLiteral("--scale"), QStringLiteral("5"),
                              QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--date"),
                              QStringLiteral("2024-06-15")});
    QVERIFY2(demo.status == 0, qPrintable(demo.err));
    const Run check = runTool({QStringLiteral("check"), db});
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
    qunsetenv(PasswordVariable);

    const auto c = open(db, QStringLiteral("секрет"));
    const RentalRules rules = readRentalRules(*c);
    QCOMPARE(rules, RentalRules());
    const QDateTime now = dateTimeFromStorage(QStringLiteral("2024-06-15 00:00:00"));

    std::map<qint64, Agreement> agreements;
    {
        const auto rows =
            c->prepare(QStringLiteral("SELECT RntAgrID, IssDt, RtnDt, FactRtnDt, Dpst FROM RntAgr"));
        while (rows->next()) {
            Agreement& a = agreements[rows->int64(0)];
            a.handedOut = moment(*rows, 1);
            a.returnDue = moment(*rows, 2);
            a.returned = moment(*rows, 3);
            a.deposit = money(*rows, 4);
        }
    }
    {
        const auto rows = c->prepare(QStringLiteral(
            "SELECT Agr, RntPrc, Pay, RtnDt, Days, LateDays, Chrg, LateFee FROM ArgObj ORDER BY ArgObjID"));
        while (rows->next()) {
            Position p{money(*rows, 1), money(*rows, 2), moment(*rows, 3), !rows->isNull(6), {}};
            if (p.settled) {
                p.charge.days = int(rows->int64(4));
                p.charge.lateDays = int(rows->int64(5));
                p.charge.rent = money(*rows, 6);
                p.charge.lateFee = money(*rows, 7);
            }
            agreements[rows->int64(0)].positions.push_back(p);
        }
    }
    {
        const auto rows = c->prepare(QStringLiteral("SELECT Agr, Kind, Amt, Note, Dt FROM AgrPay"));
        while (rows->next()) {
            Agreement& a = agreements[rows->int64(0)];
            const int kind = int(rows->int64(1));
            a.byKind[kind] = sum(a.byKind[kind], money(*rows, 2));
            if (kind <= 3 && rows->text(3) == QStringLiteral("из залога"))
                a.fromDeposit = sum(a.fromDeposit, money(*rows, 2));
            const QDateTime at = moment(*rows, 4);
            a.paidWithinItsTime =
                a.paidWithinItsTime && at >= a.handedOut && at <= (a.returned.isValid() ? a.returned : now);
        }
    }
    {
        const auto rows = c->prepare(QStringLiteral("SELECT Agr, Amt FROM AgrChrg"));
        while (rows->next()) {
            Agreement& a = agreements[rows->int64(0)];
            a.otherCharges = sum(a.otherCharges, money(*rows, 1));
        }
    }

    int debts = 0, overdueOwing = 0, partial = 0, prepaidOpen = 0, kept = 0, charged = 0, lateFees = 0,
        refunds = 0;
    for (const auto& [key, a] : agreements) {
        const QString where = QStringLiteral("agreement %1").arg(key);
        AgreementBalance balance;
        balance.handedOut = a.handedOut;
        balance.returnDue = a.returnDue;
        balance.returned = a.returned;
        balance.settledCharge = a.otherCharges;
        Money oneByOne = a.otherCharges;
        Money rentPaid;
        int settled = 0;
        for (const Position& p : a.positions) {
            rentPaid = sum(rentPaid, p.paid);
            if (p.settled) {
                ++settled;
                // Charged as the rules charge a return at its own moment.
                QVERIFY2(p.returned >= a.handedOut && p.returned <= (a.returned.isValid() ? a.returned : now),
                         qPrintable(where));
                const PositionCharge byRules =
                    PositionCharge::of(rules, p.rate, a.handedOut, a.returnDue, p.returned);
                QCOMPARE(p.charge.days, byRules.days);
                QCOMPARE(p.charge.lateDays, byRules.lateDays);
                QCOMPARE(p.charge.rent, byRules.rent);
                QCOMPARE(p.charge.lateFee, byRules.lateFee);
                balance.settledCharge = sum(balance.settledCharge, byRules.total());
                oneByOne = sum(oneByOne, byRules.total());
            } else {
                QVERIFY2(!a.returned.isValid(), qPrintable(where + QStringLiteral(": back but not settled")));
                balance.addCounting(rules, p.rate);
                oneByOne =
                    sum(oneByOne, PositionCharge::of(rules, p.rate, a.handedOut, a.returnDue, now).total());
            }
        }
        const auto kind = [&a](int k) { return a.byKind.count(k) ? a.byKind.at(k) : Money(); };
        // The rent paid, less what was given back, is in the positions, each payment once; the
        // deposit taken is the agreement's, and what was kept of it paid the debts noted so.
        QVERIFY2(rentPaid == kind(1).minus(kind(7), QStringLiteral("аренда")), qPrintable(where));
        QVERIFY2(kind(4) == a.deposit, qPrintable(where));
        QVERIFY2(kind(6) == a.fromDeposit, qPrintable(where));
        QVERIFY2(a.paidWithinItsTime, qPrintable(where));
        balance.paid = sum(sum(rentPaid, kind(2)), kind(3));
        balance.depositHeld = a.deposit.minus(sum(kind(5), kind(6)), QStringLiteral("залог"));
        QVERIFY2(balance.depositHeld.units() >= 0, qPrintable(where));
        if (a.returned.isValid())
            QVERIFY2(balance.depositHeld.units() == 0,
                     qPrintable(where + QStringLiteral(": deposit not settled")));
        // What the agreement owes by its rows: the balance's sums and the positions one by one.
        const Money owed = balance.owed(rules, now);
        QCOMPARE(owed, oneByOne.minus(balance.paid, QStringLiteral("долг")));

        // An agreement that came back keeps no advance: what was paid for days not used was
        // given back.
        if (a.returned.isValid())
            QVERIFY2(owed.units() >= 0, qPrintable(where + QStringLiteral(": advance not given back")));
        refunds += kind(7).units() > 0 ? 1 : 0;
        debts += a.returned.isValid() && owed.units() > 0 ? 1 : 0;
        overdueOwing += !a.returned.isValid() && a.returnDue < now && owed.units() > 0 ? 1 : 0;
        partial += settled > 0 && settled < int(a.positions.size()) ? 1 : 0;
        prepaidOpen += !a.returned.isValid() && a.returnDue > now && kind(1).units() > 0 ? 1 : 0;
        kept += kind(6).units() > 0 ? 1 : 0;
        charged += a.otherCharges.units() > 0 ? 1 : 0;
        lateFees += kind(2).units() > 0 ? 1 : 0;
    }
    // A desk's year has a little of everything.
    QVERIFY2(debts >= 1 && debts <= int(agreements.size()) / 10, qPrintable(QString::number(debts)));
    QVERIFY(overdueOwing >= 1);
    QVERIFY(partial >= 1);
    QVERIFY(prepaidOpen >= 1);
    QVERIFY(kept >= 1);
    QVERIFY(charged >= 1);
    QVERIFY(lateFees >= 1);
    QVERIFY(refunds >= 1);
}

QTEST_GUILESS_MAIN(TestDemoMoney)
#include "tst_demomoney.moc"
