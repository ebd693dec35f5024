#include "base/Dialogs.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "tests/support/DataModule.h"

#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// A desk's database opened by the data module: three agreements ("9", "10" and "4"), a tool and
// a position of agreement "9".
struct Desk : DeskFile
{
    std::unique_ptr<TDM> dm;

    Desk()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И.И.');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO RntObj (Tp, Mdl, RntPrc, Prc, Dpst) VALUES (1, 'GBH 2-26', 5000000, 150000000, 30000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES
  ('2019-12-03 10:30:00', '9', 1, '2019-12-03 10:30:00', '2019-12-06 09:00:00', 10000000),
  ('2019-12-02 10:30:00', '10', 1, '2019-12-02 11:00:00', NULL, 0),
  ('2019-12-01 00:00:00', '4', NULL, NULL, NULL, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 5000000, 150000000, 0);
)"))
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        dm = openDataModule(*this);
    }

    QVariant scalar(const QString& sql) { return dm->DB.scalar(sql); }

    Dataset& dataset(const QString& name)
    {
        for (Dataset* ds : dm->datasets())
            if (ds->name() == name)
                return *ds;
        qFatal("no dataset %s", qPrintable(name));
    }
};

QVariant value(const QString& kind, const QString& text)
{
    if (kind == QLatin1String("money"))
        return QVariant::fromValue(*Money::parse(text, QLocale::c()));
    return QVariant(dateTimeFromStorage(text));
}

} // namespace

class TestCounterChecks : public QObject
{
    Q_OBJECT

private slots:
    // A value the counter refuses: the save raises one Russian message naming the field as the
    // user sees it, the row stays in edit and the database keeps what it had.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("good");
        QTest::addColumn<QString>("message");

        const QString money = QStringLiteral("Сумма в поле «%1» не может быть меньше нуля.");
        QTest::newRow("tool's rate") << "qrRntObj"
                                     << "RntPrc"
                                     << "money"
                                     << "-0.01"
                                     << "0" << money.arg(QStringLiteral("Тариф (руб./сут.)"));
        QTest::newRow("tool's deposit") << "qrRntObj"
                                        << "Dpst"
                                        << "money"
                                        << "-300"
                                        << "0" << money.arg(QStringLiteral("Залог"));
        QTest::newRow("tool's value") << "qrRntObj"
                                      << "Prc"
                                      << "money"
                                      << "-1"
                                      << "1" << money.arg(QStringLiteral("Рын. стоимость"));
        QTest::newRow("position's rate") << "qrAgrObj"
                                         << "RntPrc"
                                         << "money"
                                         << "-500"
                                         << "500" << money.arg(QStringLiteral("Тариф (руб./сут.)"));
        QTest::newRow("position's payment") << "qrAgrObj"
                                            << "Pay"
                                            << "money"
                                            << "-0.0001"
                                            << "0" << money.arg(QStringLiteral("Оплачено"));
        QTest::newRow("position's value") << "qrAgrObj"
                                          << "Prc"
                                          << "money"
                                          << "-15000"
                                          << "15000" << money.arg(QStringLiteral("Рын. стоимость"));
        QTest::newRow("position's deposit") << "qrAgrObj"
                                            << "Dpst"
                                            << "money"
                                            << "-1"
                                            << "0" << money.arg(QStringLiteral("Залог"));
        QTest::newRow("agreement's deposit") << "qrRntAgrLst"
                                             << "Dpst"
                                             << "money"
                                             << "-1000"
                                             << "0" << money.arg(QStringLiteral("Залог"));
        const QString before = QStringLiteral("Дата в поле «%1» не может быть раньше даты в поле «Выдано».");
        QTest::newRow("planned return before the hand-out")
            << "qrRntAgrLst"
            << "RtnDt"
            << "date"
            << "2019-12-03 10:29:00"
            << "2019-12-03 10:30:00" << before.arg(QStringLiteral("Возврат по договору"));
        QTest::newRow("actual return before the hand-out")
            << "qrRntAgrLst"
            << "FactRtnDt"
            << "date"
            << "2019-12-02 10:30:00"
            << "2019-12-05 10:30:00" << before.arg(QStringLiteral("Возврат по факту"));
    }
    void refusedValues()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, field);
        QFETCH(QString, kind);
        QFETCH(QString, bad);
        QFETCH(QString, good);
        QFETCH(QString, message);

        Desk desk;
        Dataset& ds = desk.dataset(dataset);
        ds.first();
        QVERIFY(!ds.isEmpty());
        const QVariant key = ds.keyField()->value();
        ds.edit();
        ds.fieldByName(field)->setValue(value(kind, bad));
        try {
            ds.post();
            QFAIL("the save was not refused");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.keyField()->value(), key);
        QVERIFY(shownMessages().isEmpty()); // the caller shows it, once
        const QString table = dataset == QLatin1String("qrRntObj")
                                  ? QStringLiteral("RntObj")
                                  : (dataset == QLatin1String("qrAgrObj") ? QStringLiteral("ArgObj")
                                                                          : QStringLiteral("RntAgr"));
        const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                   .arg(field, table, ds.keyField()->fieldName(), key.toString());
        const QVariant storedBefore = desk.scalar(select);
        QVERIFY(storedBefore.toString() != bad);

        // The same row with an allowed value (zero, or the hand-out itself) is saved.
        ds.fieldByName(field)->setValue(value(kind, good));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        const QVariant storedAfter = desk.scalar(select);
        if (kind == QLatin1String("money"))
            QCOMPARE(storedAfter.toLongLong(), Money::parse(good, QLocale::c())->units());
        else
            QCOMPARE(storedAfter.toString(), good);
    }

    // A new tool is checked as an edited one.
    void newRowsAreChecked()
    {
        Desk desk;
        Dataset& tools = desk.dm->qrRntObj;
        const int before = desk.scalar(QStringLiteral("SELECT count(*) FROM RntObj")).toInt();
        tools.append();
        tools.fieldByName(QStringLiteral("Mdl"))->setValue(QStringLiteral("Новый"));
        tools.fieldByName(QStringLiteral("RntPrc"))->setValue(QVariant::fromValue(Money::fromWhole(-5)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, tools.post());
        QCOMPARE(tools.state(), Dataset::State::Insert);
        QCOMPARE(desk.scalar(QStringLiteral("SELECT count(*) FROM RntObj")).toInt(), before);
    }

    // A number another agreement has: asked, No by default; Yes saves, No keeps the row in edit.
    void duplicateNumber_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yes") << int(Answer::Yes) << true;
        QTest::newRow("no") << int(Answer::No) << false;
    }
    void duplicateNumber()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);

        Desk desk;
        Dataset& agreements = desk.dm->qrRntAgrLst;
        QVERIFY(agreements.locate(QStringLiteral("N"), QStringLiteral("10")));
        agreements.edit();
        agreements.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("9"));
        setNextAnswer(Answer(answer));
        if (saved) {
            agreements.post();
        } else {
            QVERIFY_THROWS_EXCEPTION(SilentAbort, agreements.post());
        }
        QCOMPARE(shownMessages().size(), 1);
        const ShownMessage m = shownMessages().first();
        QCOMPARE(m.text, QStringLiteral("Договор № 9 уже есть (от 03.12.2019). Сохранить с тем же номером?"));
        QCOMPARE(m.type, MessageType::Confirmation);
        QCOMPARE(m.buttons, MessageButtons::YesNoDefaultNo);
        QCOMPARE(agreements.state(), saved ? Dataset::State::Browse : Dataset::State::Edit);
        QCOMPARE(desk.scalar(QStringLiteral("SELECT count(*) FROM RntAgr WHERE N = '9'")).toInt(),
                 saved ? 2 : 1);
    }

    void numbersNotAskedAbout()
    {
        Desk desk;
        Dataset& agreements = desk.dm->qrRntAgrLst;
        // Its own number, kept while another field changes.
        QVERIFY(agreements.locate(QStringLiteral("N"), QStringLiteral("9")));
        agreements.edit();
        agreements.fieldByName(QStringLiteral("Dpst"))->setValue(QVariant::fromValue(Money()));
        agreements.post();
        // A number nobody has.
        agreements.edit();
        agreements.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("9-А"));
        agreements.post();
        // A new agreement numbered with its key: 4, which agreement "4" already has, is the
        // module's own numbering and is not asked about.
        agreements.insert();
        agreements.fieldByName(QStringLiteral("Dt"))->setValue(currentDateTime());
        agreements.fieldByName(QStringLiteral("Clnt"))->setValue(1);
        agreements.post();
        QCOMPARE(agreements.fieldByName(QStringLiteral("RntAgrID"))->value().toInt(), 4);
        QCOMPARE(agreements.fieldByName(QStringLiteral("N"))->asString(), QStringLiteral("4"));
        // An empty number is never a duplicate.
        QVERIFY(shownMessages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCounterChecks)
#include "tst_counterchecks.moc"
