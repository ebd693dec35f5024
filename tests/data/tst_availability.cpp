#include "base/Settings.h"
#include "data/TDM.h"
#include "data/ToolAvailability.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DeskFile.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

QDateTime at(const QString& text)
{
    return text.isEmpty() ? QDateTime() : dateTimeFromStorage(text);
}

QVariant stored(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A desk with one drill (tool 1) and a second tool, a client, and whatever agreements a case
// adds; each agreement gets a position for the drill.
struct Desk : DeskFile
{
    std::unique_ptr<DatabaseConnection> connection = connect();
    SqlConnection& db = *connection;

    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO Tp (TpNm) VALUES ('Дрель');
INSERT INTO RntObj (Tp, Mdl) VALUES (1, 'GSB 13'), (1, 'GSB 16');
)"))
    {}

    // A new agreement for the client holding the tool; its key.
    qint64 agreement(const QString& handedOut, const QString& returnDue, const QString& returned = QString(),
                     qint64 tool = 1, const QString& number = QStringLiteral("7"))
    {
        const auto insert =
            db.prepare(QStringLiteral("INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, FactRtnDt) "
                                      "VALUES ('2029-12-01 09:00:00', :n, 1, :handOut, :rtn, :fact)"));
        insert->bind(QStringLiteral("n"), number);
        insert->bind(QStringLiteral("handOut"), stored(handedOut));
        insert->bind(QStringLiteral("rtn"), stored(returnDue));
        insert->bind(QStringLiteral("fact"), stored(returned));
        insert->exec();
        const qint64 id = db.lastInsertId();
        const auto position =
            db.prepare(QStringLiteral("INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (:agr, :obj, 0)"));
        position->bind(QStringLiteral("agr"), id);
        position->bind(QStringLiteral("obj"), tool);
        position->exec();
        return id;
    }
};

} // namespace

class TestAvailability : public QObject
{
    Q_OBJECT

private slots:
    // The other agreement holds tool 1; does it stand in the way of a period of another one?
    void overlapRule_data()
    {
        QTest::addColumn<QString>("handedOut");
        QTest::addColumn<QString>("returnDue");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("held");

        const QString from = QStringLiteral("2030-01-06 10:00:00");
        const QString to = QStringLiteral("2030-01-08 10:00:00");
        const QString early = QStringLiteral("2029-12-31 12:00:00");
        QTest::newRow("before") << "2030-01-01 10:00:00"
                                << "2030-01-05 10:00:00"
                                << "" << from << to << early << false;
        QTest::newRow("after") << "2030-01-09 10:00:00"
                               << "2030-01-12 10:00:00"
                               << "" << from << to << early << false;
        QTest::newRow("returns as this one is handed out")
            << "2030-01-01 10:00:00" << from << "" << from << to << early << false;
        QTest::newRow("is handed out as this one returns") << to << "2030-01-10 10:00:00"
                                                           << "" << from << to << early << false;
        QTest::newRow("overlaps the start") << "2030-01-01 10:00:00"
                                            << "2030-01-06 10:00:01"
                                            << "" << from << to << early << true;
        QTest::newRow("overlaps the end") << "2030-01-08 09:59:00"
                                          << "2030-01-10 10:00:00"
                                          << "" << from << to << early << true;
        QTest::newRow("inside") << "2030-01-06 12:00:00"
                                << "2030-01-07 12:00:00"
                                << "" << from << to << early << true;
        QTest::newRow("covering") << "2030-01-01 10:00:00"
                                  << "2030-01-20 10:00:00"
                                  << "" << from << to << early << true;
        QTest::newRow("no planned return, handed out before") << "2030-01-01 10:00:00"
                                                              << ""
                                                              << "" << from << to << early << true;
        QTest::newRow("no planned return, handed out after") << "2030-01-09 10:00:00"
                                                             << ""
                                                             << "" << from << to << early << false;
        QTest::newRow("this one without end, the other later") << "2030-02-01 10:00:00"
                                                               << "2030-02-05 10:00:00"
                                                               << "" << from << "" << early << true;
        QTest::newRow("this one without end, the other earlier") << "2030-01-01 10:00:00"
                                                                 << "2030-01-03 10:00:00"
                                                                 << "" << from << "" << early << false;
        QTest::newRow("returned, covering") << "2030-01-01 10:00:00"
                                            << "2030-01-20 10:00:00"
                                            << "2030-01-20 09:00:00" << from << to << early << false;
        QTest::newRow("returned early, before its period ends")
            << "2030-01-01 10:00:00"
            << "2030-01-20 10:00:00"
            << "2030-01-02 09:00:00" << from << to << early << false;
        QTest::newRow("never handed out") << ""
                                          << "2030-01-20 10:00:00"
                                          << "" << from << to << early << false;
        // A planned return that passed with the tool still out: it is out until it comes back.
        QTest::newRow("overdue, still out") << "2030-01-01 10:00:00"
                                            << "2030-01-03 10:00:00"
                                            << "" << from << to << "2030-01-05 12:00:00" << true;
        QTest::newRow("overdue but returned")
            << "2030-01-01 10:00:00"
            << "2030-01-03 10:00:00"
            << "2030-01-04 10:00:00" << from << to << "2030-01-05 12:00:00" << false;
    }
    void overlapRule()
    {
        QFETCH(QString, handedOut);
        QFETCH(QString, returnDue);
        QFETCH(QString, returned);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, moment);
        QFETCH(bool, held);

        Desk desk;
        const qint64 other = desk.agreement(handedOut, returnDue, returned);
        const qint64 mine = desk.agreement(from, to, QString(), 2, QStringLiteral("8"));
        ToolAvailability availability(desk.db);
        availability.setMoment(at(moment));
        const auto holder = availability.holder(1, mine, at(from), at(to));
        QCOMPARE(holder.has_value(), held);
        if (held)
            QCOMPARE(holder->agreement, other);
        // The tool of the agreement itself never stands in its own way.
        QVERIFY(!availability.holder(1, other, at(from), at(to)));
        // Nor does another tool.
        QVERIFY(!availability.holder(2, mine, at(from), at(to)));
    }

    void holderTellsTheAgreement()
    {
        Desk desk;
        desk.agreement(QStringLiteral("2030-01-10 10:00:00"), QStringLiteral("2030-01-12 18:30:00"),
                       QString(), 1, QStringLiteral("Б-15"));
        const qint64 first =
            desk.agreement(QStringLiteral("2030-01-05 10:00:00"), QStringLiteral("2030-01-11 09:00:00"),
                           QString(), 1, QStringLiteral("14"));
        desk.db.exec(QStringLiteral("INSERT INTO RntAgr (Dt, N, IssDt) VALUES ('2030-01-01 09:00:00', NULL, "
                                    "'2030-01-01 09:00:00'); INSERT INTO ArgObj (Agr, Obj) VALUES (3, 2)"));
        ToolAvailability availability(desk.db);
        availability.setMoment(at(QStringLiteral("2029-12-01 09:00:00")));
        // Of two holders, the one handed out first.
        auto holder =
            availability.holder(1, QVariant(), at(QStringLiteral("2030-01-01 00:00:00")), QDateTime());
        QVERIFY(holder);
        QCOMPARE(holder->agreement, first);
        QCOMPARE(holder->number, QStringLiteral("14"));
        QCOMPARE(holder->client, QStringLiteral("Иванов И.И."));
        QCOMPARE(holder->handedOut, at(QStringLiteral("2030-01-05 10:00:00")));
        QCOMPARE(holder->returnDue, at(QStringLiteral("2030-01-11 09:00:00")));
        // An agreement without client, number or planned return.
        holder = availability.holder(2, QVariant(), at(QStringLiteral("2030-01-01 00:00:00")), QDateTime());
        QVERIFY(holder);
        QVERIFY(holder->number.isEmpty());
        QVERIFY(holder->client.isEmpty());
        QVERIFY(!holder->returnDue.isValid());
    }

    // The state of tool 1 at noon on 10.01.2030 after the agreements of a case.
    void states_data()
    {
        QTest::addColumn<QStringList>("agreements"); // handedOut|returnDue|returned, one per agreement
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");

        const int free = int(ToolAvailability::State::Free);
        const int out = int(ToolAvailability::State::Out);
        const int overdue = int(ToolAvailability::State::Overdue);
        QTest::newRow("never rented") << QStringList() << "свободен" << free;
        QTest::newRow("out") << QStringList{"2030-01-09 10:00:00|2030-01-15 10:00:00|"}
                             << "выдан до 15.01.2030 10:00" << out;
        QTest::newRow("due later today")
            << QStringList{"2030-01-09 10:00:00|2030-01-10 18:00:00|"} << "выдан до 10.01.2030 18:00" << out;
        QTest::newRow("overdue") << QStringList{"2030-01-01 10:00:00|2030-01-08 10:00:00|"}
                                 << "просрочен с 08.01.2030 10:00" << overdue;
        QTest::newRow("no planned return") << QStringList{"2030-01-01 10:00:00||"} << "выдан" << out;
        QTest::newRow("returned")
            << QStringList{"2030-01-01 10:00:00|2030-01-08 10:00:00|2030-01-08 09:00:00"} << "свободен"
            << free;
        QTest::newRow("booked for later")
            << QStringList{"2030-01-11 10:00:00|2030-01-15 10:00:00|"} << "свободен" << free;
        QTest::newRow("never handed out") << QStringList{"|2030-01-15 10:00:00|"} << "свободен" << free;
        QTest::newRow("overdue and out again: the overdue one")
            << QStringList{"2030-01-09 10:00:00|2030-01-20 10:00:00|",
                           "2030-01-01 10:00:00|2030-01-05 10:00:00|"}
            << "просрочен с 05.01.2030 10:00" << overdue;
        QTest::newRow("out twice: due first")
            << QStringList{"2030-01-09 10:00:00||", "2030-01-09 11:00:00|2030-01-12 10:00:00|"}
            << "выдан до 12.01.2030 10:00" << out;
    }
    void states()
    {
        QFETCH(QStringList, agreements);
        QFETCH(QString, text);
        QFETCH(int, state);

        Desk desk;
        for (const QString& a : agreements) {
            const QStringList parts = a.split(u'|');
            desk.agreement(parts[0], parts[1], parts[2]);
        }
        ToolAvailability availability(desk.db);
        availability.setMoment(at(QStringLiteral("2030-01-10 12:00:00")));
        const ToolAvailability::ToolState s = availability.state(1);
        QCOMPARE(int(s.state), state);
        QCOMPARE(ToolAvailability::stateText(s), text);
        // The set of tools out says the same.
        QCOMPARE(availability.isOut(1), state != int(ToolAvailability::State::Free));
        QVERIFY(!availability.isOut(2));
        // Asked again after the set was read: the same answer.
        availability.forget();
        QCOMPARE(availability.isOut(1), state != int(ToolAvailability::State::Free));
        QCOMPARE(ToolAvailability::stateText(availability.state(1)), text);
    }

    void keptUntilChanged()
    {
        Desk desk;
        ToolAvailability availability(desk.db);
        int told = 0; // what the agreements hold may have changed
        availability.afterHoldingsChanged = [&told] { ++told; };
        availability.setMoment(at(QStringLiteral("2030-01-10 12:00:00")));
        QCOMPARE(availability.state(1).state, ToolAvailability::State::Free);
        QVERIFY(!availability.isOut(1));
        quint64 generation = availability.generation();
        QCOMPARE(told, 0);

        // Saved by another program: nothing is known of it until the agreement is read again.
        const qint64 a =
            desk.agreement(QStringLiteral("2030-01-09 10:00:00"), QStringLiteral("2030-01-15 10:00:00"));
        QCOMPARE(availability.state(1).state, ToolAvailability::State::Free);
        QVERIFY(!availability.isOut(1));
        availability.agreementChanged(a);
        QVERIFY(availability.generation() != generation);
        QCOMPARE(told, 1);
        QVERIFY(availability.isOut(1));
        QCOMPARE(availability.state(1).state, ToolAvailability::State::Out);
        // A later moment: the same agreement is overdue; earlier than its hand-out, the tool is free.
        availability.setMoment(at(QStringLiteral("2030-01-16 12:00:00")));
        QCOMPARE(told, 1); // the agreements hold the same
        QCOMPARE(availability.state(1).state, ToolAvailability::State::Overdue);
        QCOMPARE(ToolAvailability::stateText(availability.state(1)),
                 QStringLiteral("просрочен с 15.01.2030 10:00"));
        availability.setMoment(at(QStringLiteral("2030-01-09 09:00:00")));
        QVERIFY(!availability.isOut(1));
        availability.setMoment(at(QStringLiteral("2030-01-10 12:00:00")));

        // A second tool added to it, then the agreement returned, then deleted.
        desk.db.exec(QStringLiteral("INSERT INTO ArgObj (Agr, Obj) VALUES (%1, 2)").arg(a));
        availability.agreementChanged(a);
        QVERIFY(availability.isOut(2));
        desk.db.exec(
            QStringLiteral("UPDATE RntAgr SET FactRtnDt = '2030-01-10 11:00:00' WHERE RntAgrID = %1").arg(a));
        availability.agreementChanged(a);
        QVERIFY(!availability.isOut(1));
        QVERIFY(!availability.isOut(2));
        QCOMPARE(availability.state(2).state, ToolAvailability::State::Free);
        desk.db.exec(QStringLiteral("UPDATE RntAgr SET FactRtnDt = NULL WHERE RntAgrID = %1").arg(a));
        availability.agreementChanged(a);
        QVERIFY(availability.isOut(2));
        desk.db.exec(QStringLiteral("DELETE FROM RntAgr WHERE RntAgrID = %1").arg(a));
        availability.agreementChanged(a);
        QVERIFY(!availability.isOut(1) && !availability.isOut(2));

        // Forgetting reads everything again.
        desk.agreement(QStringLiteral("2030-01-09 10:00:00"), QString(), QString(), 2);
        generation = availability.generation();
        availability.forget();
        QVERIFY(availability.generation() != generation);
        QCOMPARE(told, 6);
        QVERIFY(availability.isOut(2));
        QCOMPARE(ToolAvailability::stateText(availability.state(2)), QStringLiteral("выдан"));
        availability.release();
        QVERIFY(!availability.holder(2, QVariant(), at(QStringLiteral("2030-01-01 00:00:00")),
                                     at(QStringLiteral("2030-01-02 00:00:00"))));
    }

    // The open agreements the data module keeps in memory give the same tools out as those read
    // from the database: with the list shown whole, filtered, and with an agreement being edited.
    void dataModuleGivesTheOpenAgreements_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("whole") << "whole";
        QTest::newRow("filtered") << "filtered";
        QTest::newRow("one being edited") << "edited";
        QTest::newRow("one being added") << "added";
    }
    void dataModuleGivesTheOpenAgreements()
    {
        QFETCH(QString, list);
        Desk desk;
        desk.db.exec(QStringLiteral("INSERT INTO RntObj (Tp, Mdl) VALUES (1, 'GSB 18'), (1, 'GSB 20')"));
        desk.agreement(QStringLiteral("2030-01-01 10:00:00"), QStringLiteral("2030-01-05 10:00:00"));
        desk.agreement(QStringLiteral("2030-01-02 10:00:00"), QStringLiteral("2030-01-20 10:00:00"),
                       QString(), 2);
        desk.agreement(QStringLiteral("2030-01-02 10:00:00"), QStringLiteral("2030-01-03 10:00:00"),
                       QStringLiteral("2030-01-03 09:00:00"), 3);
        desk.agreement(QString(), QStringLiteral("2030-01-20 10:00:00"), QString(), 4);
        const qint64 later = desk.agreement(QStringLiteral("2030-01-15 10:00:00"), QString(), QString(), 4);
        settings().DBPath = desk.path;
        settings().DBPassword = DeskPassword;
        TDM dm;
        QString error;
        dm.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Dataset& agreements = dm.qrRntAgrLst;
        if (list == QLatin1String("filtered")) {
            agreements.setOnFilterRecord(
                [](Dataset& ds) { return ds.fieldByName(QStringLiteral("IssDt"))->isNull(); });
            agreements.setFiltered(true);
        } else if (list == QLatin1String("edited")) {
            // Being returned on the page, not saved yet: still out.
            QVERIFY(agreements.locate(QStringLiteral("RntAgrID"), 2));
            agreements.edit();
            agreements.fieldByName(QStringLiteral("FactRtnDt"))
                ->setValue(at(QStringLiteral("2030-01-04 10:00:00")));
        } else if (list == QLatin1String("added")) {
            agreements.insert();
            agreements.fieldByName(QStringLiteral("IssDt"))
                ->setValue(at(QStringLiteral("2030-01-01 00:00:00")));
        }
        ToolAvailability fromFile(desk.db);
        for (const QString& moment :
             {QStringLiteral("2030-01-01 12:00:00"), QStringLiteral("2030-01-10 12:00:00"),
              QStringLiteral("2030-01-16 12:00:00")}) {
            dm.availability().setMoment(at(moment));
            fromFile.setMoment(at(moment));
            for (qint64 tool = 1; tool <= 4; ++tool) {
                QCOMPARE(dm.availability().isOut(tool), fromFile.isOut(tool));
                QCOMPARE(ToolAvailability::stateText(dm.availability().state(tool)),
                         ToolAvailability::stateText(fromFile.state(tool)));
            }
        }
        QVERIFY(dm.availability().isOut(4)); // by the agreement handed out on the 15th
        Q_UNUSED(later);
    }

    // The answers come through the indexes of the positions on their tool and agreement, never
    // by reading all positions.
    void queriesSearchThePositionsByIndex()
    {
        Desk desk;
        const QStringList statements = ToolAvailability::statements();
        QCOMPARE(statements.size(), 6);
        const QStringList expected = {
            "ArgObj USING INDEX ixArgObjObj|RntAgr USING INTEGER PRIMARY KEY",
            "ArgObj USING INDEX ixArgObjObj|RntAgr USING INTEGER PRIMARY KEY",
            "ArgObj USING INDEX ixArgObjAgr",
            "RntAgr USING INTEGER PRIMARY KEY",
            "ArgObj USING INDEX ixArgObjAgr",
            "ArgObj USING INDEX ixArgObjAgr",
        };
        for (int i = 0; i < statements.size(); ++i) {
            const auto plan = desk.db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statements[i]);
            QStringList steps;
            while (plan->next())
                steps << plan->text(3);
            const QString all = steps.join(u'\n');
            for (const QString& step : expected[i].split(u'|'))
                QVERIFY2(all.contains(step), qPrintable(all));
            QVERIFY2(!all.contains(QStringLiteral("SCAN TABLE ArgObj")), qPrintable(all));
        }
    }
};

QTEST_GUILESS_MAIN(TestAvailability)
#include "tst_availability.moc"
