// A tool's and a client's life, on both engines: repairs (their periods, the return from repair),
// the write-off, the data module's refusals over the agreements, each tool's state as the tools
// page shows it and filters it, the questions before a tool goes into an agreement, and the
// stop-list's question before a new agreement.

#include "data/AgreementBalances.h"
#include "data/ClientCard.h"
#include "data/ClientStanding.h"
#include "data/RentalRules.h"
#include "data/Settlement.h"
#include "data/ToolLife.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DataModule.h"

#include <QtTest>
#include <string>

using namespace arenda;
using namespace testsupport;

namespace {

constexpr qint64 Hour = 3600;
constexpr qint64 Day = 24 * Hour;

// The moment the desk's rows are dated around in the tests of states and questions.
const QDateTime Base(QDate(2030, 6, 15), QTime(12, 0));

QDateTime at(qint64 seconds)
{
    return Base.addSecs(seconds);
}

QString stamp(const QDateTime& moment)
{
    return QStringLiteral("'%1'").arg(dateTimeToStorage(moment));
}

QString dayOf(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy"));
}

// What a command raised; empty when it was not refused.
template <class Command> QString refusal(Command&& command)
{
    try {
        command();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return QString();
}

// Tool 1 is in repair for ten days from Base, tool 2 from Base on without end, tool 3 was
// written off a month before.
const QString LifeRows = QStringLiteral(R"(
INSERT INTO RntObj (Mdl, SN) VALUES ('GBH 2-26', 'A1'), ('DY6500L', 'B2'), ('PE 1000', 'C3');
INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note) VALUES (1, %1, %2, 'щётки'), (2, %1, NULL, NULL);
UPDATE RntObj SET WrOffDt = %3, WrOffNote = 'разбит' WHERE RntObjID = 3;
)");

struct LifeDesk : DeskFile
{
    std::unique_ptr<DatabaseConnection> connection;
    ToolLife life;

    LifeDesk()
        : DeskFile(LifeRows.arg(stamp(Base), stamp(at(10 * Day)), stamp(at(-30 * Day)))),
          connection(connect()), life(*connection)
    {}

    qint64 count(const QString& sql) { return connection->scalar(sql).toLongLong(); }
};

// A desk whose rows are dated around the desk's clock, for the data module's commands, which
// ask the agreements at the clock: tool 1 is out (agreement № 7, due back in two days), tool 2
// is overdue (№ 8, due back yesterday), tool 3 is free, tool 4 is held from five days on
// (№ 9), tool 5 came back (№ 10).
struct ClockDesk : DeskFile
{
    std::unique_ptr<TDM> dm;

    ClockDesk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO RntObj (Mdl) VALUES ('GBH 2-26'), ('DY6500L'), ('PE 1000'), ('GSB 13'), ('GSB 16');
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, FactRtnDt) VALUES
  (%1, '7', 1, %1, %2, NULL), (%3, '8', 1, %3, %1, NULL), (%1, '9', 1, %4, %5, NULL),
  (%3, '10', 1, %3, %1, %1);
INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (1, 1, 0), (2, 2, 0), (3, 4, 0), (4, 5, 0);
)")
                       .arg(stampAt(-Day), stampAt(2 * Day), stampAt(-5 * Day), stampAt(5 * Day),
                            stampAt(7 * Day)))
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
    }
};

// The tools' states at Base, one tool a state: 1 free, 2 out under № 101 until three days on,
// 3 in repair until three days on, 4 in repair without end, 5 written off (and once in repair,
// its repair ended by the write-off), 6 back from a repair that ended yesterday, 7 to be
// repaired from five days on, 8 overdue under № 102 since yesterday, 9 out and in repair from
// tomorrow (sent before it was handed out), 10 free with a repair of its own that starts at Base.
// Agreement № 30 holds nothing: its period is set by each case.
struct StateDesk : DeskFile
{
    std::unique_ptr<TDM> dm;

    explicit StateDesk(const QString& sql = QString())
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO Tp (TpNm) VALUES ('Дрель');
INSERT INTO RntObj (Tp, Mdl) VALUES (1, 'M01'), (1, 'M02'), (1, 'M03'), (1, 'M04'), (1, 'M05'),
  (1, 'M06'), (1, 'M07'), (1, 'M08'), (1, 'M09'), (1, 'M10');
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, FactRtnDt) VALUES
  (%1, '101', 1, %1, %2, NULL), (%3, '102', 1, %3, %4, NULL), (%1, '30', 1, %1, %2, NULL);
INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (1, 2, 0), (2, 8, 0), (1, 9, 0);
INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note) VALUES
  (3, %4, %2, 'замена щёток'), (4, %4, NULL, NULL), (5, %3, %4, NULL), (6, %3, %4, NULL),
  (7, %5, %6, NULL), (9, %7, %2, NULL), (10, %8, %7, NULL);
UPDATE RntObj SET WrOffDt = %4, WrOffNote = 'утерян клиентом' WHERE RntObjID = 5;
)")
                       .arg(stamp(at(-Day)), stamp(at(3 * Day)), stamp(at(-5 * Day)), stamp(at(-Day)),
                            stamp(at(5 * Day)), stamp(at(7 * Day)), stamp(at(Day)), stamp(Base)))
    {
        if (!sql.isEmpty())
            exec(sql);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
        dm->deskDay().setMoment(Base);
    }

    // The models of the tools the list shows, sorted.
    QStringList shownTools()
    {
        Dataset& tools = dm->qrRntObj;
        QStringList models;
        for (int row = 0; row < tools.recordCount(); ++row)
            models << tools.displayTextAt(row, *tools.fieldByName(QStringLiteral("Mdl")));
        models.sort();
        return models;
    }
};

QString longText(int length)
{
    return QString(length, QChar(u'ж'));
}

// Characters beyond the basic plane, two UTF-16 units each, as the store counts them: one each.
QString emoji(int length)
{
    return QString::fromUcs4(std::u32string(std::size_t(length), U'\U0001F527').data(), length);
}

} // namespace

class TestToolLife : public QObject
{
    Q_OBJECT

private slots:
    void repairPeriod_data();
    void repairPeriod();
    void backFromRepair_data();
    void backFromRepair();
    void writeOff_data();
    void writeOff();
    void writeOffEndsTheRunningRepair();
    void dataModuleRefusals_data();
    void dataModuleRefusals();
    void toolState_data();
    void toolState();
    void toolFilters_data();
    void toolFilters();
    void addingToAnAgreement_data();
    void addingToAnAgreement();
    void stopListQuestion_data();
    void stopListQuestion();
    void stopListRefusals_data();
    void stopListRefusals();
};

// A repair sent for tool 1 (in repair for ten days from Base), tool 2 (from Base on, without
// end) or tool 3 (written off): kept, or refused with the reason.
void TestToolLife::repairPeriod_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("refused"); // a part of the reason; empty: kept

    const QDateTime none;
    const QString overlap = QStringLiteral("уже в ремонте в эти дни");
    QTest::newRow("before, touching") << qint64(1) << at(-5 * Day) << Base << ""
                                      << "";
    QTest::newRow("after, touching") << qint64(1) << at(10 * Day) << at(12 * Day) << ""
                                     << "";
    QTest::newRow("after, without end") << qint64(1) << at(10 * Day) << none << ""
                                        << "";
    QTest::newRow("overlaps the start") << qint64(1) << at(-5 * Day) << at(1) << "" << overlap;
    QTest::newRow("overlaps the end") << qint64(1) << at(10 * Day - 1) << at(12 * Day) << "" << overlap;
    QTest::newRow("inside") << qint64(1) << at(Day) << at(2 * Day) << "" << overlap;
    QTest::newRow("covering") << qint64(1) << at(-Day) << at(11 * Day) << "" << overlap;
    QTest::newRow("without end, from before") << qint64(1) << at(-Day) << none << "" << overlap;
    QTest::newRow("the same period") << qint64(1) << Base << at(10 * Day) << "" << overlap;
    QTest::newRow("before a repair without end, touching") << qint64(2) << at(-9 * Day) << Base << ""
                                                           << "";
    QTest::newRow("into a repair without end") << qint64(2) << at(-9 * Day) << at(1) << "" << overlap;
    QTest::newRow("long after a repair without end")
        << qint64(2) << at(300 * Day) << at(301 * Day) << "" << overlap;
    QTest::newRow("end at the start") << qint64(1) << at(20 * Day) << at(20 * Day) << ""
                                      << "Конец ремонта должен быть позже его начала";
    QTest::newRow("end before the start") << qint64(1) << at(20 * Day) << at(19 * Day) << ""
                                          << "Конец ремонта должен быть позже его начала";
    QTest::newRow("no start") << qint64(1) << none << at(20 * Day) << ""
                              << "Укажите, с какого дня";
    QTest::newRow("note of 255 characters") << qint64(1) << at(20 * Day) << none << longText(255) << "";
    QTest::newRow("note of 255 characters and blanks around")
        << qint64(1) << at(20 * Day) << none << QStringLiteral("  %1  ").arg(longText(255)) << "";
    QTest::newRow("note of 256 characters")
        << qint64(1) << at(20 * Day) << none << longText(256) << "длиннее 255 знаков";
    QTest::newRow("note of 200 emoji") << qint64(1) << at(20 * Day) << none << emoji(200) << "";
    QTest::newRow("note of 256 emoji")
        << qint64(1) << at(20 * Day) << none << emoji(256) << "длиннее 255 знаков";
    QTest::newRow("written off") << qint64(3) << at(20 * Day) << at(21 * Day) << ""
                                 << QStringLiteral("Инструмент списан %1").arg(dayOf(at(-30 * Day)));
}

void TestToolLife::repairPeriod()
{
    QFETCH(qint64, tool);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, until);
    QFETCH(QString, note);
    QFETCH(QString, refused);
    LifeDesk d;
    const std::size_t before = d.life.repairsOf(tool).size();
    const QString reason =
        refusal([&] { d.life.sendToRepair(tool, from, until, note, QStringLiteral("Касса 2")); });
    if (!refused.isEmpty()) {
        QVERIFY2(reason.contains(refused), qPrintable(reason));
        QCOMPARE(d.life.repairsOf(tool).size(), before);
        QCOMPARE(d.count(QStringLiteral("SELECT count(*) FROM ObjRpr")), 2);
        return;
    }
    QCOMPARE(reason, QString());
    const std::vector<ToolLife::Repair> repairs = d.life.repairsOf(tool);
    QCOMPARE(repairs.size(), before + 1);
    const auto kept =
        std::find_if(repairs.begin(), repairs.end(), [&](const auto& r) { return r.from == from; });
    QVERIFY(kept != repairs.end());
    QCOMPARE(kept->until, until);
    QCOMPARE(kept->note, note.trimmed());
    QCOMPARE(kept->desk, QStringLiteral("Касса 2"));
    // The earliest first.
    for (std::size_t i = 1; i < repairs.size(); ++i)
        QVERIFY(repairs[i - 1].from <= repairs[i].from);
    // Another desk reads the same.
    const auto otherConnection = d.connect();
    ToolLife other(*otherConnection);
    QCOMPARE(other.repairsOf(tool).size(), before + 1);
}

void TestToolLife::backFromRepair_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<QDateTime>("back");
    QTest::addColumn<QDateTime>("until"); // the repair's end after it; invalid: refused
    QTest::addColumn<QString>("state");   // the repair's text after it

    QTest::newRow("repair with an end, early")
        << qint64(1) << at(2 * Day) << at(2 * Day) << "в ремонте до " + dayOf(at(2 * Day));
    QTest::newRow("repair without end")
        << qint64(2) << at(40 * Day) << at(40 * Day) << "в ремонте до " + dayOf(at(40 * Day));
    QTest::newRow("the second it began") << qint64(2) << Base << at(1) << "в ремонте до " + dayOf(Base);
    QTest::newRow("before the repair") << qint64(1) << at(-Day) << QDateTime() << "";
    QTest::newRow("after the repair ended") << qint64(1) << at(10 * Day) << QDateTime() << "";
    QTest::newRow("never in repair") << qint64(3) << Base << QDateTime() << "";
}

void TestToolLife::backFromRepair()
{
    QFETCH(qint64, tool);
    QFETCH(QDateTime, back);
    QFETCH(QDateTime, until);
    QFETCH(QString, state);
    LifeDesk d;
    const QString reason = refusal([&] { d.life.backFromRepair(tool, back); });
    if (!until.isValid()) {
        QCOMPARE(reason, QStringLiteral("Инструмент сейчас не в ремонте."));
        return;
    }
    QCOMPARE(reason, QString());
    const std::vector<ToolLife::Repair> repairs = d.life.repairsOf(tool);
    QCOMPARE(repairs.size(), std::size_t(1));
    QCOMPARE(repairs.front().until, until);
    QCOMPARE(ToolLife::repairText(repairs.front()), state);
    QVERIFY(!d.life.repairAt(tool, until));
    // Sent again from then: touching is allowed.
    QCOMPARE(refusal([&] { d.life.sendToRepair(tool, until, QDateTime(), QString(), QString()); }),
             QString());
}

void TestToolLife::writeOff_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refused");

    QTest::newRow("free tool") << qint64(3) << "сгорел двигатель"
                               << "Инструмент уже списан";
    QTest::newRow("reason of blanks around") << qint64(1) << "  сгорел двигатель  "
                                             << "";
    QTest::newRow("reason of 255 characters") << qint64(1) << longText(255) << "";
    QTest::newRow("no reason") << qint64(1) << ""
                               << "Укажите причину списания";
    QTest::newRow("reason of blanks") << qint64(1) << "   "
                                      << "Укажите причину списания";
    QTest::newRow("reason of 256 characters") << qint64(1) << longText(256) << "длиннее 255 знаков";
    QTest::newRow("reason of 255 emoji") << qint64(1) << emoji(255) << "";
}

void TestToolLife::writeOff()
{
    QFETCH(qint64, tool);
    QFETCH(QString, reason);
    QFETCH(QString, refused);
    LifeDesk d;
    const std::optional<ToolLife::WriteOff> before = d.life.writeOffOf(tool);
    const QString said = refusal([&] { d.life.writeOff(tool, at(20 * Day), reason); });
    if (!refused.isEmpty()) {
        QVERIFY2(said.contains(refused), qPrintable(said));
        QCOMPARE(d.life.writeOffOf(tool).has_value(), before.has_value());
        if (before)
            QCOMPARE(d.life.writeOffOf(tool)->date, before->date);
        return;
    }
    QCOMPARE(said, QString());
    const std::optional<ToolLife::WriteOff> off = d.life.writeOffOf(tool);
    QVERIFY(off);
    QCOMPARE(off->date, at(20 * Day));
    QCOMPARE(off->reason, reason.trimmed());
    QCOMPARE(ToolLife::writeOffText(*off), "списан " + dayOf(at(20 * Day)));
    // Twice is refused, and the first stays.
    QVERIFY(refusal([&] {
                d.life.writeOff(tool, at(21 * Day), QStringLiteral("ещё раз"));
            }).startsWith(QStringLiteral("Инструмент уже списан ") + dayOf(at(20 * Day))));
    QCOMPARE(d.life.writeOffOf(tool)->date, at(20 * Day));
    // Another desk reads it.
    const auto otherConnection = d.connect();
    ToolLife other(*otherConnection);
    QVERIFY(other.isWrittenOff(tool));
}

// A repair running when the tool is written off ends then; one that ended before stays as it was.
void TestToolLife::writeOffEndsTheRunningRepair()
{
    LifeDesk d;
    d.life.writeOff(2, at(40 * Day), QStringLiteral("не ремонтируется"));
    QCOMPARE(d.life.repairsOf(2).front().until, at(40 * Day));
    d.life.writeOff(1, at(20 * Day), QStringLiteral("украден"));
    QCOMPARE(d.life.repairsOf(1).front().until, at(10 * Day));
    QCOMPARE(d.count(QStringLiteral("SELECT count(*) FROM ObjRpr WHERE EndDt IS NULL")), 0);
    // A written-off tool goes to repair no more.
    QVERIFY(refusal([&] {
                d.life.sendToRepair(2, at(50 * Day), QDateTime(), QString(), QString());
            }).contains(QStringLiteral("в ремонт его не отправить")));
}

// The data module's commands, asked at the desk's clock: refused over an open agreement's days
// (naming it), allowed beside them; the states follow at once.
void TestToolLife::dataModuleRefusals_data()
{
    QTest::addColumn<QString>("command"); // repair, write-off
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<qint64>("from");  // seconds from the clock
    QTest::addColumn<qint64>("until"); // 0: without end
    QTest::addColumn<QString>("refused");

    const QString repairOut =
        QStringLiteral("Инструмент выдан по договору № %1%2: в эти дни в ремонт его не отправить.");
    const auto due = [](qint64 seconds) -> QString {
        return QStringLiteral(" до ") +
               deskMoment().addSecs(seconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    QTest::newRow("repair while out")
        << "repair" << qint64(1) << Day << 3 * Day << repairOut.arg("7", due(2 * Day));
    QTest::newRow("repair without end while out")
        << "repair" << qint64(1) << qint64(0) << qint64(0) << repairOut.arg("7", due(2 * Day));
    QTest::newRow("repair from the planned return") << "repair" << qint64(1) << 2 * Day << 4 * Day << "";
    QTest::newRow("repair while overdue")
        << "repair" << qint64(2) << qint64(0) << Day << repairOut.arg("8", due(-Day));
    QTest::newRow("repair over a later agreement")
        << "repair" << qint64(4) << 4 * Day << 6 * Day << repairOut.arg("9", due(7 * Day));
    QTest::newRow("repair before a later agreement") << "repair" << qint64(4) << qint64(0) << 5 * Day << "";
    QTest::newRow("repair after a return") << "repair" << qint64(5) << qint64(0) << Day << "";
    QTest::newRow("repair, free") << "repair" << qint64(3) << qint64(0) << qint64(0) << "";
    const QString offOut =
        QStringLiteral("Инструмент выдан по договору № %1: списать его можно после возврата.");
    QTest::newRow("write-off while out")
        << "write-off" << qint64(1) << qint64(0) << qint64(0) << offOut.arg("7");
    QTest::newRow("write-off while overdue")
        << "write-off" << qint64(2) << qint64(0) << qint64(0) << offOut.arg("8");
    QTest::newRow("write-off, free") << "write-off" << qint64(3) << qint64(0) << qint64(0) << "";
    QTest::newRow("write-off after a return") << "write-off" << qint64(5) << qint64(0) << qint64(0) << "";
}

void TestToolLife::dataModuleRefusals()
{
    QFETCH(QString, command);
    QFETCH(qint64, tool);
    QFETCH(qint64, from);
    QFETCH(qint64, until);
    QFETCH(QString, refused);
    ClockDesk d;
    TDM& dm = *d.dm;
    dm.qrRntObj.open();
    dm.deskDay().setMoment(deskMoment());
    const QDateTime start = deskMoment().addSecs(from);
    const QDateTime end = until == 0 ? QDateTime() : deskMoment().addSecs(until);
    const QString said = refusal([&] {
        if (command == QLatin1String("repair"))
            dm.sendToolToRepair(tool, start, end, QStringLiteral("профилактика"));
        else
            dm.writeToolOff(tool, start, QStringLiteral("износ"));
    });
    QCOMPARE(QString(said).replace(QChar(0xa0), QLatin1Char(' ')), refused);
    const qint64 repairs = dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ObjRpr")).toLongLong();
    const bool writtenOff =
        !dm.DB.scalar(QStringLiteral("SELECT WrOffDt FROM RntObj WHERE RntObjID = %1").arg(tool)).isNull();
    if (!refused.isEmpty()) {
        QCOMPARE(repairs, 0);
        QVERIFY(!writtenOff);
        return;
    }
    QCOMPARE(repairs, command == QLatin1String("repair") ? 1 : 0);
    QCOMPARE(writtenOff, command != QLatin1String("repair"));
    // The tools list shows the state at once.
    QVERIFY(dm.qrRntObj.locate(QStringLiteral("RntObjID"), tool));
    const QString state = dm.qrRntObj.fieldByName(QStringLiteral("clcState"))->asString();
    if (command != QLatin1String("repair"))
        QCOMPARE(state, "списан " + dayOf(start));
    else if (from == 0)
        QVERIFY2(state.startsWith(QStringLiteral("в ремонте")), qPrintable(state));
    else
        QVERIFY2(!state.startsWith(QStringLiteral("в ремонте")), qPrintable(state));
}

void TestToolLife::toolState_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("free");

    const QString minute = QStringLiteral("dd.MM.yyyy HH:mm");
    QTest::newRow("free") << qint64(1) << "свободен" << true;
    QTest::newRow("out") << qint64(2) << "выдан до " + at(3 * Day).toString(minute) << false;
    QTest::newRow("in repair with an end") << qint64(3) << "в ремонте до " + dayOf(at(3 * Day)) << false;
    QTest::newRow("in repair without end") << qint64(4) << "в ремонте" << false;
    QTest::newRow("written off") << qint64(5) << "списан " + dayOf(at(-Day)) << false;
    QTest::newRow("back from repair") << qint64(6) << "свободен" << true;
    QTest::newRow("repair ahead") << qint64(7) << "свободен" << true;
    QTest::newRow("overdue") << qint64(8) << "просрочен с " + at(-Day).toString(minute) << false;
    QTest::newRow("out, and in repair ahead")
        << qint64(9) << "выдан до " + at(3 * Day).toString(minute) << false;
    QTest::newRow("in repair from this very second")
        << qint64(10) << "в ремонте до " + dayOf(at(Day)) << false;
}

void TestToolLife::toolState()
{
    QFETCH(qint64, tool);
    QFETCH(QString, state);
    QFETCH(bool, free);
    StateDesk d;
    QCOMPARE(d.dm->deskDay().toolStateText(tool), state);
    Dataset& tools = d.dm->qrRntObj;
    tools.open();
    QVERIFY(tools.locate(QStringLiteral("RntObjID"), tool));
    QCOMPARE(tools.fieldByName(QStringLiteral("clcState"))->asString(), state);
    QCOMPARE(d.dm->deskDay().isFree(tools), free);
    // A moment later than every repair and agreement: the written-off tool stays so, the rest
    // are free but for the overdue one and the one without end.
    d.dm->deskDay().setMoment(at(30 * Day));
    const QString later = d.dm->deskDay().toolStateText(tool);
    if (tool == 5)
        QCOMPARE(later, state);
    else if (tool == 4)
        QCOMPARE(later, QStringLiteral("в ремонте"));
    else if (tool == 2 || tool == 8 || tool == 9)
        QVERIFY2(later.startsWith(QStringLiteral("просрочен с ")), qPrintable(later));
    else
        QCOMPARE(later, QStringLiteral("свободен"));
}

void TestToolLife::toolFilters_data()
{
    QTest::addColumn<bool>("onlyFree");
    QTest::addColumn<bool>("showWrittenOff");
    QTest::addColumn<QStringList>("shown");

    const QStringList all{"M01", "M02", "M03", "M04", "M05", "M06", "M07", "M08", "M09", "M10"};
    QStringList inService = all;
    inService.removeAll(QStringLiteral("M05"));
    QTest::newRow("every tool but the written-off one") << false << false << inService;
    QTest::newRow("every tool, written off shown") << false << true << all;
    QTest::newRow("only free") << true << false << QStringList{"M01", "M06", "M07"};
    QTest::newRow("only free, written off shown") << true << true << QStringList{"M01", "M06", "M07"};
}

void TestToolLife::toolFilters()
{
    QFETCH(bool, onlyFree);
    QFETCH(bool, showWrittenOff);
    QFETCH(QStringList, shown);
    StateDesk d;
    DeskDay& day = d.dm->deskDay();
    day.setOnlyFree(onlyFree);
    day.setShowWrittenOff(showWrittenOff);
    Dataset& tools = d.dm->qrRntObj;
    tools.open();
    tools.setFiltered(true);
    QCOMPARE(d.shownTools(), shown);
    // Written off later, at this desk: hidden at once unless shown (the data module filters the
    // list again).
    d.dm->writeToolOff(1, at(-Hour), QStringLiteral("сломан"));
    day.setMoment(Base);
    QCOMPARE(d.shownTools().contains(QStringLiteral("M01")), showWrittenOff && !onlyFree);
}

// A tool goes into agreement № 30 with this period: refused when it is written off, asked about
// when a repair falls into the period.
void TestToolLife::addingToAnAgreement_data()
{
    QTest::addColumn<qint64>("tool");
    QTest::addColumn<qint64>("handedOut"); // seconds from Base
    QTest::addColumn<qint64>("returnDue"); // 0: no planned return
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("question");

    const QString repair3 =
        QStringLiteral("Инструмент «дрель» в ремонте с %1 до %2 (замена щёток). Добавить в этот договор?")
            .arg(dayOf(at(-Day)), dayOf(at(3 * Day)));
    const QString repair4 =
        QStringLiteral("Инструмент «дрель» в ремонте с %1. Добавить в этот договор?").arg(dayOf(at(-Day)));
    const QString repair7 =
        QStringLiteral("Инструмент «дрель» в ремонте с %1 до %2. Добавить в этот договор?")
            .arg(dayOf(at(5 * Day)), dayOf(at(7 * Day)));
    QTest::newRow("in repair now") << qint64(3) << qint64(0) << Day << "" << repair3;
    QTest::newRow("after the repair, touching") << qint64(3) << 3 * Day << 4 * Day << ""
                                                << "";
    QTest::newRow("into the repair's last second") << qint64(3) << 3 * Day - 1 << 4 * Day << "" << repair3;
    QTest::newRow("before the repair, touching") << qint64(7) << qint64(0) << 5 * Day << ""
                                                 << "";
    QTest::newRow("over the repair ahead") << qint64(7) << qint64(0) << 6 * Day << "" << repair7;
    QTest::newRow("without end, the repair ahead") << qint64(7) << qint64(0) << qint64(0) << "" << repair7;
    QTest::newRow("without end, a repair without end")
        << qint64(4) << 100 * Day << qint64(0) << "" << repair4;
    QTest::newRow("after a repair that ended") << qint64(6) << qint64(0) << Day << ""
                                               << "";
    QTest::newRow("during a repair that ended") << qint64(6) << -4 * Day << -3 * Day << ""
                                                << QStringLiteral("Инструмент «дрель» в ремонте с %1 до %2. "
                                                                  "Добавить в этот договор?")
                                                       .arg(dayOf(at(-5 * Day)), dayOf(at(-Day)));
    QTest::newRow("written off") << qint64(5) << qint64(0) << Day
                                 << QStringLiteral(
                                        "Инструмент «дрель» списан %1 (утерян клиентом): в договор его "
                                        "не добавить.")
                                        .arg(dayOf(at(-Day)))
                                 << "";
    QTest::newRow("free") << qint64(1) << qint64(0) << Day << ""
                          << "";
}

void TestToolLife::addingToAnAgreement()
{
    QFETCH(qint64, tool);
    QFETCH(qint64, handedOut);
    QFETCH(qint64, returnDue);
    QFETCH(QString, refusal);
    QFETCH(QString, question);
    StateDesk d(
        QStringLiteral("UPDATE RntAgr SET IssDt = %1, RtnDt = %2 WHERE N = '30'")
            .arg(stamp(at(handedOut)), returnDue == 0 ? QStringLiteral("NULL") : stamp(at(returnDue))));
    QVERIFY(d.dm->qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("30")));
    DeskDay& day = d.dm->deskDay();
    QCOMPARE(day.writtenOffRefusal(tool, QStringLiteral("дрель")), refusal);
    QCOMPARE(day.toolRepairQuestion(tool, QStringLiteral("дрель")), question);
}

// The question before a new agreement for the client: the stop-list with its reason on a line of
// its own, then the overdue agreement and the debt.
void TestToolLife::stopListQuestion_data()
{
    QTest::addColumn<QString>("reason"); // empty: not on the stop-list; "-": on it without reason
    QTest::addColumn<bool>("owing");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<QString>("question");

    const QString debt = QStringLiteral("У клиента «Иванов И.И.» долг 1 000,00 руб. Продолжить?");
    const QString overdue =
        QStringLiteral("У клиента «Иванов И.И.» просрочен договор № 8 и долг 2 000,00 руб. Продолжить?");
    QTest::newRow("not on it") << "" << false << false << "";
    QTest::newRow("not on it, owing") << "" << true << false << debt;
    QTest::newRow("reason") << "не вернул перфоратор" << false << false
                            << "Клиент «Иванов И.И.» в стоп-листе: не вернул перфоратор.\nПродолжить?";
    QTest::newRow("reason with its own full stop")
        << "портит инструмент." << false << false
        << "Клиент «Иванов И.И.» в стоп-листе: портит инструмент.\n"
           "Продолжить?";
    QTest::newRow("reason with an ellipsis") << "говорят, ворует…" << false << false
                                             << "Клиент «Иванов И.И.» в стоп-листе: говорят, ворует…\n"
                                                "Продолжить?";
    QTest::newRow("reason with its own question mark") << "кто он?" << false << false
                                                       << "Клиент «Иванов И.И.» в стоп-листе: кто он?\n"
                                                          "Продолжить?";
    QTest::newRow("reason with blanks around")
        << "  грубил  " << false << false << "Клиент «Иванов И.И.» в стоп-листе: грубил.\nПродолжить?";
    QTest::newRow("no reason") << "-" << false << false << "Клиент «Иванов И.И.» в стоп-листе.\nПродолжить?";
    QTest::newRow("reason and debt") << "долги" << true << false
                                     << "Клиент «Иванов И.И.» в стоп-листе: долги.\n" + debt;
    QTest::newRow("reason, debt and overdue")
        << "долги" << true << true << "Клиент «Иванов И.И.» в стоп-листе: долги.\n" + overdue;
    QTest::newRow("no reason, debt and overdue")
        << "-" << true << true << "Клиент «Иванов И.И.» в стоп-листе.\n" + overdue;
}

void TestToolLife::stopListQuestion()
{
    QFETCH(QString, reason);
    QFETCH(bool, owing);
    QFETCH(bool, overdue);
    QFETCH(QString, question);
    // Agreement № 8 of 1 000 руб. a day, handed out at Base and due back in a day, or overdue:
    // handed out two days before and due back a day before (two days owed by now).
    DeskFile desk(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO RntObj (Mdl, RntPrc) VALUES ('GBH 2-26', 10000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt) VALUES (%1, '8', 1, %1, %2);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 10000000, %3);
)")
                      .arg(stamp(overdue ? at(-2 * Day) : Base), stamp(overdue ? at(-Day) : at(Day)))
                      .arg(owing ? 0 : (overdue ? 30000000 : 10000000)));
    const auto db = desk.connect();
    if (reason == QLatin1String("-"))
        db->exec(QStringLiteral("UPDATE Clnt SET StopDt = %1 WHERE ClntID = 1").arg(stamp(Base)));
    else if (!reason.isEmpty())
        ClientCard::setStop(*db, 1, Base, reason);
    AgreementBalances balances;
    balances.read(*db, readRentalRules(*db));
    const ClientStanding standing = ClientStanding::read(*db, balances, 1, at(Hour));
    QCOMPARE(standing.stopped, !reason.isEmpty());
    const QString asked =
        standing.question(QStringLiteral("Иванов И.И.")).replace(QChar(0xa0), QLatin1Char(' '));
    QVERIFY2(asked == question, qPrintable(asked));
    // Taken off the stop-list, the rest stays.
    ClientCard::clearStop(*db, 1);
    const QString rest =
        ClientStanding::read(*db, balances, 1, at(Hour)).question(QStringLiteral("Иванов И.И."));
    QCOMPARE(rest.contains(QStringLiteral("стоп-лист")), false);
    QCOMPARE(rest.isEmpty(), !owing);
}

void TestToolLife::stopListRefusals_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refused");
    QTest::newRow("no reason") << ""
                               << "Укажите причину";
    QTest::newRow("blanks") << "   "
                            << "Укажите причину";
    QTest::newRow("256 characters") << longText(256) << "длиннее 255 знаков";
    QTest::newRow("255 characters") << longText(255) << "";
    QTest::newRow("255 emoji") << emoji(255) << "";
    QTest::newRow("256 emoji") << emoji(256) << "длиннее 255 знаков";
}

void TestToolLife::stopListRefusals()
{
    QFETCH(QString, reason);
    QFETCH(QString, refused);
    DeskFile desk(QStringLiteral("INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');"));
    const auto db = desk.connect();
    const QString said = refusal([&] { ClientCard::setStop(*db, 1, Base, reason); });
    QVERIFY2(refused.isEmpty() ? said.isEmpty() : said.contains(refused), qPrintable(said));
    const ClientCard::Stop stop = ClientCard::readStop(*db, 1);
    QCOMPARE(stop.date.isValid(), refused.isEmpty());
    if (refused.isEmpty())
        QCOMPARE(stop.reason, reason);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestToolLife)
#include "tst_toollife.moc"
