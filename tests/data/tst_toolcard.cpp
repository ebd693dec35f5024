// The tools' and clients' cards read from the database, on both engines: a tool's agreements
// with their days and income, its days out in the last year (overlapping and open periods), its
// repairs and write-off; a client's agreements with what each was charged, paid and owes, and
// the stop-list mark that the question before a new agreement then tells.

#include "data/ClientCard.h"
#include "data/ClientStanding.h"
#include "data/ToolCard.h"
#include "dataset/DatabaseError.h"
#include "tests/support/CardsDesk.h"
#include "tests/support/DataModule.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

constexpr qint64 Hour = 3600;
constexpr qint64 Day = 24 * Hour;

Money rub(qint64 roubles)
{
    return Money::fromWhole(roubles);
}

struct Desk : DeskFile
{
    std::unique_ptr<TDM> dm;
    Desk() : DeskFile(cardsDeskRows())
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
    }
    ToolCard tool(qint64 key)
    {
        return ToolCard::read(dm->DB, dm->toolLife(), dm->rules(), key, deskMoment()).value();
    }
    ClientCard client(qint64 key)
    {
        return ClientCard::read(dm->DB, dm->balances(), dm->rules(), key, deskMoment()).value();
    }
};

using Periods = QList<QPair<qint64, qint64>>; // from, until in seconds from now; until 1: still out

} // namespace

class TestToolCard : public QObject
{
    Q_OBJECT

private slots:
    // The days out in the last year from the periods a tool was out.
    void daysOut_data()
    {
        QTest::addColumn<Periods>("periods");
        QTest::addColumn<int>("days");
        const qint64 open = 1;
        QTest::newRow("never out") << Periods{} << 0;
        QTest::newRow("one period") << Periods{{-10 * Day, -7 * Day}} << 3;
        QTest::newRow("within the grace") << Periods{{-10 * Day, -7 * Day + 50 * 60}} << 3;
        QTest::newRow("beyond the grace") << Periods{{-10 * Day, -7 * Day + 2 * Hour}} << 4;
        QTest::newRow("an hour is a day") << Periods{{-10 * Day, -10 * Day + Hour}} << 1;
        QTest::newRow("overlapping once") << Periods{{-10 * Day, -5 * Day}, {-7 * Day, -3 * Day}} << 7;
        QTest::newRow("inside another") << Periods{{-10 * Day, -2 * Day}, {-7 * Day, -6 * Day}} << 8;
        QTest::newRow("touching") << Periods{{-10 * Day, -7 * Day}, {-7 * Day, -5 * Day}} << 5;
        QTest::newRow("apart") << Periods{{-10 * Day, -9 * Day}, {-5 * Day, -4 * Day}} << 2;
        QTest::newRow("open up to now") << Periods{{-3 * Day, open}} << 3;
        QTest::newRow("open over a closed one") << Periods{{-6 * Day, -2 * Day}, {-3 * Day, open}} << 6;
        QTest::newRow("before the year") << Periods{{-400 * Day, -380 * Day}} << 0;
        QTest::newRow("across the year's start") << Periods{{-370 * Day, -360 * Day}} << 5;
        QTest::newRow("the whole year") << Periods{{-500 * Day, open}} << 365;
        QTest::newRow("handed out later") << Periods{{Day, open}} << 0;
        QTest::newRow("returned later") << Periods{{-2 * Day, 3 * Day}} << 2;
    }
    void daysOut()
    {
        QFETCH(Periods, periods);
        QFETCH(int, days);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        std::vector<std::pair<QDateTime, QDateTime>> given;
        for (const auto& [from, until] : periods)
            given.emplace_back(now.addSecs(from), until == 1 ? QDateTime() : now.addSecs(until));
        QCOMPARE(ToolCard::daysOut(given, now, RentalRules()), days);
    }

    // The drill's card: its row, its agreements the latest first with their days and income,
    // the year's days, its repair; the saw's card empty.
    void toolCard()
    {
        Desk desk;
        const ToolCard drill = desk.tool(1);
        QCOMPARE(drill.type, QStringLiteral("Дрель"));
        QCOMPARE(drill.brand, QStringLiteral("Bosch"));
        QCOMPARE(drill.model, QStringLiteral("GBH 2-26"));
        QCOMPARE(drill.serialNumber, QStringLiteral("SN-1"));
        QCOMPARE(drill.rate, rub(500));
        QCOMPARE(drill.deposit, rub(5000));
        QCOMPARE(drill.value, rub(20000));
        QStringList numbers;
        QList<int> days;
        QList<qint64> income;
        QList<bool> out;
        for (const ToolCard::Rental& r : drill.rentals) {
            numbers << r.number;
            days << r.days;
            income << r.income.value().units() / Money::Scale;
            out << r.out;
        }
        QCOMPARE(numbers, (QStringList{"105", "104", "103", "102", "101"}));
        QCOMPARE(days, (QList<int>{0, 3, 4, 10, 4}));
        QCOMPARE(income, (QList<qint64>{0, 1500, 2000, 5000, 2000}));
        QCOMPARE(out, (QList<bool>{false, true, false, false, false}));
        QCOMPARE(drill.rentals[3].client, QStringLiteral("Петров П.П."));
        QCOMPARE(drill.rentals[3].returned, deskMoment().addDays(-10));
        QVERIFY(!drill.rentals[1].returned.isValid());
        QCOMPARE(drill.rentals[1].returnDue, deskMoment().addDays(2));
        QCOMPARE(drill.daysOutInYear, 17);
        QCOMPARE(drill.income, rub(10500));
        QCOMPARE(drill.repairs.size(), std::size_t(1));
        QCOMPARE(drill.repairs[0].note, QStringLiteral("замена щёток"));
        QCOMPARE(drill.repairs[0].from, deskMoment().addDays(-30));
        QVERIFY(!drill.writeOff);

        const ToolCard saw = desk.tool(2);
        QVERIFY(saw.rentals.empty());
        QCOMPARE(saw.daysOutInYear, 0);
        QCOMPARE(saw.income, Money());
        QVERIFY(!ToolCard::read(desk.dm->DB, desk.dm->toolLife(), desk.dm->rules(), 99, deskMoment()));

        // The saw sent to repair without end, then written off (which ends the repair); the
        // generator, out and overdue, neither: the cards follow what was done.
        desk.dm->sendToolToRepair(2, deskMoment(), QDateTime(), QStringLiteral("масло"));
        QCOMPARE(desk.tool(2).repairs.size(), std::size_t(1));
        QVERIFY(!desk.tool(2).repairs[0].until.isValid());
        desk.dm->writeToolOff(2, deskMoment().addSecs(60), QStringLiteral("сломан мотор"));
        QCOMPARE(desk.tool(2).writeOff.value().reason, QStringLiteral("сломан мотор"));
        QCOMPARE(desk.tool(2).repairs[0].until, deskMoment().addSecs(60));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, desk.dm->sendToolToRepair(3, deskMoment().addDays(1), QDateTime(), QString()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 desk.dm->writeToolOff(3, deskMoment(), QStringLiteral("износ")));
        QVERIFY(desk.tool(3).repairs.empty());
        QVERIFY(!desk.tool(3).writeOff);
    }

    // Later the open agreement counts more days and more income; a stricter grace counts more.
    void toolCardFollowsTheMoment()
    {
        Desk desk;
        const QDateTime later = deskMoment().addDays(1).addSecs(2 * Hour);
        const ToolCard drill =
            ToolCard::read(desk.dm->DB, desk.dm->toolLife(), desk.dm->rules(), 1, later).value();
        QCOMPARE(drill.rentals[1].days, 5);
        QCOMPARE(drill.rentals[1].income, rub(2500));
        // The year's start moved too: 101 keeps 22 hours of it, one day; 104 is out 4 days 2 hours.
        QCOMPARE(drill.daysOutInYear, 1 + 12 + 5);
        RentalRules rules = desk.dm->rules();
        rules.graceMinutes = 180;
        QCOMPARE(ToolCard::read(desk.dm->DB, desk.dm->toolLife(), rules, 1, later).value().rentals[1].days,
                 4);
    }

    // Иванов's agreements with their money, and the totals; Петров's advance is no debt.
    void clientCard()
    {
        Desk desk;
        const ClientCard ivanov = desk.client(1);
        QCOMPARE(ivanov.name, QStringLiteral("Иванов И.И."));
        QCOMPARE(ivanov.passport, QStringLiteral("4500 123456"));
        QCOMPARE(ivanov.telephone, QStringLiteral("+7 900 111-22-33"));
        QStringList rows;
        for (const ClientCard::Agreement& a : ivanov.agreements)
            rows << QStringLiteral("%1 %2/%3/%4%5")
                        .arg(a.number, a.charged.value().format(), a.paid.value().format(),
                             a.owed.value().format(), a.overdue ? QStringLiteral(" просрочен") : QString());
        QCOMPARE(rows, (QStringList{"105 0,00/0,00/0,00", "106 1\u00a0000,00/0,00/1\u00a0000,00 просрочен",
                                    "103 2\u00a0000,00/1\u00a0000,00/1\u00a0000,00",
                                    "101 2\u00a0000,00/2\u00a0000,00/0,00"}));
        QCOMPARE(ivanov.charged, rub(5000));
        QCOMPARE(ivanov.paid, rub(3000));
        QCOMPARE(ivanov.owed, rub(2000));
        QCOMPARE(ivanov.agreements[1].positions, 1);

        const ClientCard petrov = desk.client(2);
        QCOMPARE(petrov.charged, rub(6500));
        QCOMPARE(petrov.paid, rub(7000));
        QCOMPARE(petrov.owed, Money());
        QVERIFY(!ClientCard::read(desk.dm->DB, desk.dm->balances(), desk.dm->rules(), 99, deskMoment()));
    }

    // The stop-list set with its reason, refused without one, cleared: the card and the
    // question before a new agreement follow.
    void stopList()
    {
        Desk desk;
        QVERIFY(!desk.client(2).isStopped());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, desk.dm->setClientStop(2, QStringLiteral("  ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, desk.dm->setClientStop(2, QString(256, QLatin1Char('x'))));
        QVERIFY(!desk.client(2).isStopped());
        QCOMPARE(desk.dm->clientQuestion(2), QString());

        desk.dm->setClientStop(2, QStringLiteral(" не вернул болгарку "));
        const ClientCard petrov = desk.client(2);
        QVERIFY(petrov.isStopped());
        QCOMPARE(petrov.stopReason, QStringLiteral("не вернул болгарку"));
        QVERIFY(qAbs(petrov.stopDate.secsTo(QDateTime::currentDateTime())) < 3600);
        QCOMPARE(desk.dm->clientQuestion(2),
                 QStringLiteral("Клиент «Петров П.П.» в стоп-листе: не вернул болгарку.\nПродолжить?"));
        const ClientStanding standing =
            ClientStanding::read(desk.dm->DB, desk.dm->balances(), 2, deskMoment());
        QVERIFY(standing.stopped);

        desk.dm->clearClientStop(2);
        QVERIFY(!desk.client(2).isStopped());
        QCOMPARE(desk.dm->clientQuestion(2), QString());
    }
};

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestToolCard)
#include "tst_toolcard.moc"
