#include "base/Dialogs.h"
#include "data/DeskDay.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DataModule.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

Q_DECLARE_METATYPE(arenda::DeskDay::AgreementMark)

namespace {

using Mark = DeskDay::AgreementMark;

// The moment the desk's agreements are dated around: a Saturday noon.
const QDateTime Base(QDate(2030, 6, 15), QTime(12, 0));
constexpr qint64 Hour = 3600;
constexpr qint64 Day = 24 * Hour;

QString stamp(qint64 seconds)
{
    return QStringLiteral("'%1'").arg(dateTimeToStorage(Base.addSecs(seconds)));
}

QString minuteOf(qint64 seconds)
{
    return Base.addSecs(seconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// A desk's database opened by the data module, its moment the base. Five generators: tool 1 is
// out under agreement 101 (Иванов) until three days on, tool 3 under 102 (Петров), overdue since
// yesterday, tool 4 came back under 103, tool 5 is out under 106 without a planned return, tool 2
// is free. Agreement 104 holds nothing and is due back two hours on, the same day; 105 is handed
// out tomorrow.
struct Desk : DeskFile
{
    std::unique_ptr<TDM> dm;

    explicit Desk(const QString& sql = QString())
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.'), ('Петров П.П.');
INSERT INTO Tp (TpNm) VALUES ('Генератор');
INSERT INTO RntObj (Tp, Mdl) VALUES (1, 'DY6500L'), (1, 'DY3000'), (1, 'DY4000'), (1, 'DY5000'), (1, 'DY7000');
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  (%1, '101', 1, %1, %2, 0, NULL),
  (%3, '102', 2, %3, %4, 0, NULL),
  (%5, '103', 1, %5, %6, 0, %6),
  (%3, '104', 2, %3, %7, 0, NULL),
  (%8, '105', 1, %8, %9, 0, NULL),
  (%4, '106', 2, %4, NULL, 0, NULL);
INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (1, 1, 0), (2, 3, 0), (3, 4, 0), (6, 5, 0);
)")
                       .arg(stamp(-2 * Day), stamp(3 * Day), stamp(-5 * Day), stamp(-Day), stamp(-10 * Day),
                            stamp(-8 * Day), stamp(2 * Hour), stamp(Day), stamp(4 * Day)))
    {
        if (!sql.isEmpty())
            exec(sql);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
        day().setMoment(Base);
    }

    DeskDay& day() { return dm->deskDay(); }
    Dataset& agreements() { return dm->qrRntAgrLst; }

    // The shown values of the field, sorted.
    static QStringList shown(Dataset& ds, const QString& field)
    {
        QStringList values;
        for (int row = 0; row < ds.recordCount(); ++row)
            values << ds.displayTextAt(row, *ds.fieldByName(field));
        values.sort();
        return values;
    }
    int row(const QString& number)
    {
        Dataset& ds = agreements();
        return ds.indexOfValue(*ds.fieldByName(QStringLiteral("N")), number);
    }
};

} // namespace

class TestDeskDay : public QObject
{
    Q_OBJECT

private slots:
    // The rule for one agreement at a moment (Saturday noon).
    void agreementMark_data()
    {
        QTest::addColumn<QVariant>("handedOut");
        QTest::addColumn<QVariant>("returnDue");
        QTest::addColumn<QVariant>("returned");
        QTest::addColumn<Mark>("mark");

        const QVariant none;
        auto at = [](qint64 seconds) { return QVariant(Base.addSecs(seconds)); };
        QTest::newRow("returned") << at(-Day) << at(-Hour) << at(-2 * Hour) << Mark::None;
        QTest::newRow("returned before it was due") << at(-Day) << at(Day) << at(-Hour) << Mark::None;
        QTest::newRow("never handed out") << none << at(Day) << none << Mark::None;
        QTest::newRow("handed out later") << at(60) << at(Day) << none << Mark::None;
        QTest::newRow("handed out this moment") << at(0) << at(Day) << none << Mark::Out;
        QTest::newRow("no planned return") << at(-Day) << none << none << Mark::Out;
        QTest::newRow("due tomorrow") << at(-Day) << at(Day) << none << Mark::Out;
        QTest::newRow("due at midnight") << at(-Day) << at(12 * Hour) << none << Mark::Out;
        QTest::newRow("due before midnight") << at(-Day) << at(12 * Hour - 60) << none << Mark::DueToday;
        QTest::newRow("due this moment") << at(-Day) << at(0) << none << Mark::DueToday;
        QTest::newRow("due a minute ago") << at(-Day) << at(-60) << none << Mark::Overdue;
        QTest::newRow("due yesterday") << at(-2 * Day) << at(-Day) << none << Mark::Overdue;
    }
    void agreementMark()
    {
        QFETCH(QVariant, handedOut);
        QFETCH(QVariant, returnDue);
        QFETCH(QVariant, returned);
        QFETCH(Mark, mark);
        QCOMPARE(DeskDay::agreementMark(handedOut, returnDue, returned, Base), mark);
    }

    // The list's agreements marked, and counted in the status line, at a moment; the rows
    // "Только невозвращённые" shows count as all of them.
    void marksAndCounts_data()
    {
        QTest::addColumn<qint64>("moment"); // from the base
        QTest::addColumn<bool>("onlyNotReturned");
        QTest::addColumn<QList<Mark>>("marks"); // of 101 … 106
        QTest::addColumn<QString>("status");

        const QList<Mark> now{Mark::Out, Mark::Overdue, Mark::None, Mark::DueToday, Mark::None, Mark::Out};
        const QString counted = QStringLiteral("Выдано: 4 · Просрочено: 1 · Сегодня к возврату: 1");
        QTest::newRow("now") << qint64(0) << false << now << counted;
        QTest::newRow("now, only not returned") << qint64(0) << true << now << counted;
        QTest::newRow("a day later") << Day << false << QList<Mark>{Mark::Out,     Mark::Overdue, Mark::None,
                                                                    Mark::Overdue, Mark::Out,     Mark::Out}
                                     << QStringLiteral("Выдано: 5 · Просрочено: 2 · Сегодня к возврату: 0");
        QTest::newRow("before the first hand-out")
            << -20 * Day << false << QList<Mark>(6, Mark::None)
            << QStringLiteral("Выдано: 0 · Просрочено: 0 · Сегодня к возврату: 0");
    }
    void marksAndCounts()
    {
        QFETCH(qint64, moment);
        QFETCH(bool, onlyNotReturned);
        QFETCH(QList<Mark>, marks);
        QFETCH(QString, status);

        Desk desk;
        desk.day().setMoment(Base.addSecs(moment));
        QCOMPARE(desk.day().moment(), Base.addSecs(moment));
        QCOMPARE(desk.dm->availability().moment(), Base.addSecs(moment));
        desk.agreements().setFiltered(onlyNotReturned);
        QCOMPARE(desk.agreements().recordCount(), onlyNotReturned ? 5 : 6);
        for (int i = 0; i < marks.size(); ++i) {
            const QString number = QString::number(101 + i);
            if (desk.row(number) < 0) {
                QVERIFY(onlyNotReturned);
                continue;
            }
            QCOMPARE(desk.day().markAt(desk.row(number)), marks.at(i));
        }
        QCOMPARE(DeskDay::statusText(desk.day().counts()), status);
    }

    // The two filters: the agreements without an actual return, the tools no open agreement
    // holds at the moment.
    void filters_data()
    {
        QTest::addColumn<qint64>("moment");
        QTest::addColumn<QStringList>("freeTools");
        QTest::newRow("now") << qint64(0) << QStringList{"DY3000", "DY5000"};
        QTest::newRow("before the first hand-out")
            << -20 * Day << QStringList{"DY3000", "DY4000", "DY5000", "DY6500L", "DY7000"};
    }
    void filters()
    {
        QFETCH(qint64, moment);
        QFETCH(QStringList, freeTools);

        Desk desk;
        desk.day().setMoment(Base.addSecs(moment));
        desk.agreements().setFiltered(true);
        QCOMPARE(Desk::shown(desk.agreements(), QStringLiteral("N")),
                 (QStringList{"101", "102", "104", "105", "106"}));
        Dataset& tools = desk.dm->qrRntObj;
        tools.setFiltered(true);
        QCOMPARE(Desk::shown(tools, QStringLiteral("Mdl")), freeTools);
    }

    // A tool goes into a new agreement with this period: what is asked first, if anything.
    void toolOutQuestion_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QVariant>("handedOut");
        QTest::addColumn<QVariant>("returnDue");
        QTest::addColumn<QVariant>("returned");
        QTest::addColumn<QString>("sql"); // run on the desk first
        QTest::addColumn<QString>("question");

        const QVariant none;
        auto at = [](qint64 seconds) { return QVariant(Base.addSecs(seconds)); };
        const QString out =
            QStringLiteral("Инструмент «генератор» выдан по договору № 101 (Иванов И.И.) до %1. "
                           "Добавить в этот договор?")
                .arg(minuteOf(3 * Day));
        QTest::newRow("out") << 1 << at(0) << at(Day) << none << QString() << out;
        QTest::newRow("out, from the moment without end") << 1 << none << none << none << QString() << out;
        QTest::newRow("free from its planned return")
            << 1 << at(3 * Day) << at(5 * Day) << none << QString() << QString();
        QTest::newRow("overdue: held until it comes back")
            << 3 << at(10 * Day) << at(12 * Day) << none << QString()
            << QStringLiteral("Инструмент «генератор» выдан по договору № 102 (Петров П.П.) до %1. "
                              "Добавить в этот договор?")
                   .arg(minuteOf(-Day));
        QTest::newRow("no planned return")
            << 5 << at(30 * Day) << at(31 * Day) << none << QString()
            << QStringLiteral(
                   "Инструмент «генератор» выдан по договору № 106 (Петров П.П.). Добавить в этот договор?");
        // The agreement's period ends with its actual return, else its planned one.
        QTest::newRow("ends before the holder's hand-out")
            << 5 << at(-3 * Day) << at(-2 * Day) << none << QString() << QString();
        QTest::newRow("returned before the holder's hand-out")
            << 5 << at(-3 * Day) << at(10 * Day) << at(-2 * Day) << QString() << QString();
        QTest::newRow("returned after the holder's hand-out")
            << 5 << at(-3 * Day) << at(-2 * Day) << at(-Hour) << QString()
            << QStringLiteral(
                   "Инструмент «генератор» выдан по договору № 106 (Петров П.П.). Добавить в этот договор?");
        QTest::newRow("returned") << 4 << at(0) << at(Day) << none << QString() << QString();
        QTest::newRow("free") << 2 << at(0) << at(Day) << none << QString() << QString();
        QTest::newRow("held by an agreement without a number or a client")
            << 1 << at(0) << at(Day) << none
            << QStringLiteral("UPDATE RntAgr SET N = NULL, Clnt = NULL WHERE N = '101'")
            << QStringLiteral(
                   "Инструмент «генератор» выдан по договору без номера до %1. Добавить в этот договор?")
                   .arg(minuteOf(3 * Day));
        QTest::newRow("came back")
            << 1 << at(0) << at(Day) << none
            << QStringLiteral("UPDATE RntAgr SET FactRtnDt = %1 WHERE N = '101'").arg(stamp(-60))
            << QString();
    }
    void toolOutQuestion()
    {
        QFETCH(int, tool);
        QFETCH(QVariant, handedOut);
        QFETCH(QVariant, returnDue);
        QFETCH(QVariant, returned);
        QFETCH(QString, sql);
        QFETCH(QString, question);

        Desk desk(sql);
        Dataset& agr = desk.agreements();
        agr.insert();
        agr.fieldByName(QStringLiteral("IssDt"))->setValue(handedOut);
        agr.fieldByName(QStringLiteral("RtnDt"))->setValue(returnDue);
        agr.fieldByName(QStringLiteral("FactRtnDt"))->setValue(returned);
        QCOMPARE(desk.day().toolOutQuestion(QVariant(), tool, QStringLiteral("генератор")), question);
        agr.cancel();
    }

    // The agreement that holds a tool is not asked about when the tool goes into it again.
    void toolOutQuestionLeavesOutTheAgreementItself()
    {
        Desk desk;
        Dataset& agr = desk.agreements();
        QVERIFY(agr.locate(QStringLiteral("N"), QStringLiteral("101")));
        const QVariant key = agr.fieldByName(QStringLiteral("RntAgrID"))->value();
        QCOMPARE(desk.day().toolOutQuestion(key, 1, QStringLiteral("генератор")), QString());
        QVERIFY(agr.locate(QStringLiteral("N"), QStringLiteral("102")));
        QVERIFY(!desk.day()
                     .toolOutQuestion(agr.fieldByName(QStringLiteral("RntAgrID"))->value(), 1,
                                      QStringLiteral("генератор"))
                     .isEmpty());
    }

    // An agreement about to be saved with this number: what is asked first, if anything.
    void duplicateNumberQuestion_data()
    {
        QTest::addColumn<QString>("agreement"); // the number of the agreement edited; empty: a new one
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QVariant>("client");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("question");

        const QString taken = QStringLiteral("Договор № 102 уже есть (от %1). Сохранить с тем же номером?")
                                  .arg(Base.addSecs(-5 * Day).toString(QStringLiteral("dd.MM.yyyy")));
        const QVariant none;
        QTest::newRow("another's number") << "101" << QVariant("102") << QVariant(1) << QString() << taken;
        QTest::newRow("a new agreement with another's number")
            << "" << QVariant("102") << QVariant(1) << QString() << taken;
        QTest::newRow("another's number, that one without a date")
            << "101" << QVariant("102") << QVariant(1)
            << QStringLiteral("UPDATE RntAgr SET Dt = NULL WHERE N = '102'")
            << QStringLiteral("Договор № 102 уже есть. Сохранить с тем же номером?");
        QTest::newRow("its own number") << "101" << QVariant("101") << QVariant(2) << QString() << QString();
        QTest::newRow("a number nobody has")
            << "101" << QVariant("101-А") << QVariant(1) << QString() << QString();
        QTest::newRow("no number") << "101" << none << QVariant(1) << QString() << QString();
        QTest::newRow("no number, new") << "" << none << QVariant(1) << QString() << QString();
        QTest::newRow("no client: not saved at all")
            << "101" << QVariant("102") << none << QString() << QString();
    }
    void duplicateNumberQuestion()
    {
        QFETCH(QString, agreement);
        QFETCH(QVariant, number);
        QFETCH(QVariant, client);
        QFETCH(QString, sql);
        QFETCH(QString, question);

        Desk desk(sql);
        Dataset& agr = desk.agreements();
        if (agreement.isEmpty()) {
            agr.insert();
        } else {
            QVERIFY(agr.locate(QStringLiteral("N"), agreement));
            agr.edit();
        }
        agr.fieldByName(QStringLiteral("N"))->setValue(number);
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(client);
        QCOMPARE(DeskDay::duplicateNumberQuestion(agr), question);
        agr.cancel();
        QVERIFY(shownMessages().isEmpty()); // the data module asks, on a save
    }
};

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestDeskDay)
#include "tst_deskday.moc"
