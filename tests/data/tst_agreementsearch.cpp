// The agreements list's search, on both engines: what a text finds (the number, a part of the
// client's name, passport or telephone with or without separators, a position's serial number),
// what it does not, and the rows changed after a search found or not found anew.

#include "data/AgreementSearch.h"
#include "tests/support/DataModule.h"

#include <QtTest>
#include <algorithm>

using namespace arenda;
using namespace testsupport;

namespace {

// Agreements 1 № 101 and 2 № 102 of Петров (tools 1 and 2), 3 № 2040 of Иванова (tool 3, no
// serial number), 4 № 55 of Сидоров without positions.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Tel) VALUES
  ('Петров Семён Ильич', '4501 123456', '+7 (912) 345-67-89'),
  ('Иванова Анна', '4610 654321', '8-343-210-00-11'),
  ('Сидоров', NULL, NULL);
INSERT INTO RntObj (Mdl, SN) VALUES ('GBH 2-26', 'SN-A100'), ('DY6500L', 'BX-7781'), ('PE 1000', NULL);
INSERT INTO RntAgr (Dt, N, Clnt) VALUES
  ('2026-03-02 10:00:00', '101', 1), ('2026-03-03 10:00:00', '102', 1),
  ('2026-03-04 10:00:00', '2040', 2), ('2026-03-05 10:00:00', '55', 3);
INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (1, 1, 0), (2, 2, 0), (3, 3, 0);
)");

using Keys = QList<qint64>;

Keys sorted(const std::vector<qint64>& keys)
{
    Keys out(keys.begin(), keys.end());
    std::sort(out.begin(), out.end());
    return out;
}

// The agreements the list would show: each of the database's agreements asked in turn, as the
// list's filter asks.
Keys shown(SqlConnection& db, AgreementSearch& search)
{
    Keys out;
    const auto q = db.prepare(QStringLiteral("SELECT RntAgrID FROM RntAgr ORDER BY RntAgrID"));
    while (q->next())
        if (search.matches(q->int64(0)))
            out << q->int64(0);
    return out;
}

} // namespace

class TestAgreementSearch : public QObject
{
    Q_OBJECT

private slots:
    void found_data();
    void found();
    void blanksSwitchTheSearchOff_data();
    void blanksSwitchTheSearchOff();
    void changedAfterTheSearch_data();
    void changedAfterTheSearch();
    void listFollowsSavesAtTheDesk();
};

void TestAgreementSearch::found_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("found");
    QTest::newRow("number") << "2040" << Keys{3};
    QTest::newRow("number, part, and the passport and phone holding it") << "10" << Keys{1, 2, 3};
    QTest::newRow("name, lower case") << "петров" << Keys{1, 2};
    QTest::newRow("name, upper case with ё") << "СЕМЁН" << Keys{1, 2};
    QTest::newRow("name, middle of it") << "ьич" << Keys{1, 2};
    // As the client field: ё and е are different letters.
    QTest::newRow("name, е for ё") << "семен" << Keys{};
    QTest::newRow("name, another client") << "анна" << Keys{3};
    QTest::newRow("name with blanks around") << "  Сидоров " << Keys{4};
    QTest::newRow("phone, digits alone") << "912345" << Keys{1, 2};
    QTest::newRow("phone, with a dash") << "345-67" << Keys{1, 2};
    QTest::newRow("phone, with the country code") << "+7 912" << Keys{1, 2};
    QTest::newRow("phone, with brackets") << "(912) 345" << Keys{1, 2};
    QTest::newRow("phone, other separators") << "343 210.00" << Keys{3};
    QTest::newRow("passport, series") << "4501" << Keys{1, 2};
    QTest::newRow("passport, across the blank") << "01 12" << Keys{1, 2};
    QTest::newRow("passport, without the blank") << "4610654" << Keys{3};
    QTest::newRow("serial number") << "SN-A100" << Keys{1};
    QTest::newRow("serial number, lower case") << "bx-7781" << Keys{2};
    QTest::newRow("serial number, without the dash") << "bx7781" << Keys{2};
    QTest::newRow("serial number, part") << "A10" << Keys{1};
    QTest::newRow("nothing, a name") << "Кузнецов" << Keys{};
    QTest::newRow("nothing, digits") << "999999" << Keys{};
    // A match never runs from one field into the next.
    QTest::newRow("nothing, name and passport together") << "Ильич 4501" << Keys{};
    QTest::newRow("nothing, two phones' digits") << "89 8343" << Keys{};
}

void TestAgreementSearch::found()
{
    QFETCH(QString, text);
    QFETCH(Keys, found);
    DeskFile desk(Rows);
    const auto db = desk.connect();
    AgreementSearch search(*db);
    QCOMPARE(sorted(search.find(text)), found);
    search.setText(text);
    QVERIFY(search.isActive());
    QCOMPARE(search.foundCount(), found.size());
    QCOMPARE(shown(*db, search), found);
}

void TestAgreementSearch::blanksSwitchTheSearchOff_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("a tab and a line") << "\t\n";
}

void TestAgreementSearch::blanksSwitchTheSearchOff()
{
    QFETCH(QString, text);
    DeskFile desk(Rows);
    const auto db = desk.connect();
    AgreementSearch search(*db);
    search.setText(QStringLiteral("петров"));
    QCOMPARE(shown(*db, search), (Keys{1, 2}));
    search.setText(text);
    QVERIFY(!search.isActive());
    QVERIFY(search.find(text).empty());
    QCOMPARE(shown(*db, search), (Keys{1, 2, 3, 4}));
}

// A row changes after the search (the statement), the search is told (which rows changed), and
// the list asks again: what it shows is what the text finds in the rows as they now are. A new
// agreement needs no telling.
void TestAgreementSearch::changedAfterTheSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told"); // agreements:KEYS, clients:KEYS, tools:KEYS or nothing
    QTest::addColumn<Keys>("before");
    QTest::addColumn<Keys>("after");
    QTest::newRow("client renamed away") << "петров"
                                         << "UPDATE Clnt SET Nm = 'Смирнов' WHERE ClntID = 1"
                                         << "clients:1" << Keys{1, 2} << Keys{};
    QTest::newRow("client renamed into it") << "смирнов"
                                            << "UPDATE Clnt SET Nm = 'Смирнов' WHERE ClntID = 1"
                                            << "clients:1" << Keys{} << Keys{1, 2};
    QTest::newRow("client's phone changed") << "912"
                                            << "UPDATE Clnt SET Tel = '+7 900 000-00-00' WHERE ClntID = 1"
                                            << "clients:1" << Keys{1, 2} << Keys{};
    QTest::newRow("agreement given to another client")
        << "анна"
        << "UPDATE RntAgr SET Clnt = 2 WHERE RntAgrID IN (1, 4)"
        << "agreements:1,4" << Keys{3} << Keys{1, 3, 4};
    QTest::newRow("two agreements renumbered")
        << "101"
        << "UPDATE RntAgr SET N = CASE RntAgrID WHEN 1 THEN '901' ELSE '1010' END WHERE RntAgrID IN (1, 4)"
        << "agreements:1,4" << Keys{1} << Keys{4};
    QTest::newRow("position added") << "BX-7781"
                                    << "INSERT INTO ArgObj (Agr, Obj, Pay) VALUES (3, 2, 0)"
                                    << "agreements:3" << Keys{2} << Keys{2, 3};
    QTest::newRow("position removed") << "SN-A100"
                                      << "DELETE FROM ArgObj WHERE Agr = 1"
                                      << "agreements:1" << Keys{1} << Keys{};
    QTest::newRow("serial numbers changed")
        << "ZZ-"
        << "UPDATE RntObj SET SN = 'ZZ-' || RntObjID WHERE RntObjID IN (1, 2)"
        << "tools:1,2" << Keys{} << Keys{1, 2};
    QTest::newRow("serial number taken away") << "A100"
                                              << "UPDATE RntObj SET SN = NULL WHERE RntObjID = 1"
                                              << "tools:1" << Keys{1} << Keys{};
    QTest::newRow("agreement deleted")
        << "петров"
        << "DELETE FROM ArgObj WHERE Agr = 1; DELETE FROM RntAgr WHERE RntAgrID = 1"
        << "agreements:1" << Keys{1, 2} << Keys{2};
    QTest::newRow("agreement added")
        << "петров"
        << "INSERT INTO RntAgr (Dt, N, Clnt) VALUES ('2026-03-06 10:00:00', '77', 1)"
        << "" << Keys{1, 2} << Keys{1, 2, 5};
}

void TestAgreementSearch::changedAfterTheSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, change);
    QFETCH(QString, told);
    QFETCH(Keys, before);
    QFETCH(Keys, after);
    DeskFile desk(Rows);
    const auto db = desk.connect();
    AgreementSearch search(*db);
    search.setText(text);
    QCOMPARE(shown(*db, search), before);

    for (const QString& statement : change.split(QLatin1Char(';')))
        db->prepare(statement.trimmed())->exec();
    if (!told.isEmpty()) {
        const QStringList parts = told.split(QLatin1Char(':'));
        std::vector<qint64> keys;
        for (const QString& key : parts.at(1).split(QLatin1Char(',')))
            keys.push_back(key.toLongLong());
        if (parts.at(0) == QLatin1String("agreements"))
            search.agreementsChanged(keys);
        else if (parts.at(0) == QLatin1String("clients"))
            search.clientsChanged(keys);
        else
            search.toolsChanged(keys);
    }
    QCOMPARE(shown(*db, search), after);
    // Asked again, and searched anew, the same.
    QCOMPARE(shown(*db, search), after);
    QCOMPARE(sorted(search.find(text)), after);
    search.setText(text);
    QCOMPARE(shown(*db, search), after);
    // Read whole again, the same.
    search.forget();
    QCOMPARE(shown(*db, search), after);
}

// The data module's list of agreements, filtered by the search: a client renamed or a tool's
// serial number changed at this desk, the list shows what the search finds in them now.
void TestAgreementSearch::listFollowsSavesAtTheDesk()
{
    DeskFile desk(Rows);
    const std::unique_ptr<TDM> dm = openDataModule(desk);
    Dataset& list = dm->qrRntAgrLst;
    const auto numbers = [&list] {
        QStringList shown;
        for (int row = 0; row < list.recordCount(); ++row)
            shown << list.displayTextAt(row, *list.fieldByName(QStringLiteral("N")));
        shown.sort();
        return shown;
    };
    dm->agreementSearch().setText(QStringLiteral("петров"));
    list.refilter(true);
    QCOMPARE(numbers(), (QStringList{"101", "102"}));

    Dataset& clients = dm->tbClnt;
    if (!clients.isActive())
        clients.open();
    QVERIFY(clients.locate(QStringLiteral("ClntID"), 1));
    clients.edit();
    clients.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Смирнов Семён Ильич"));
    clients.post();
    QCOMPARE(numbers(), QStringList());
    clients.edit();
    clients.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Петров-Смирнов"));
    clients.post();
    QCOMPARE(numbers(), (QStringList{"101", "102"}));

    dm->agreementSearch().setText(QStringLiteral("QQ-5"));
    list.refilter(true);
    QCOMPARE(numbers(), QStringList());
    Dataset& tools = dm->qrRntObj;
    if (!tools.isActive())
        tools.open();
    QVERIFY(tools.locate(QStringLiteral("RntObjID"), 2));
    tools.edit();
    tools.fieldByName(QStringLiteral("SN"))->setValue(QStringLiteral("QQ-5"));
    tools.post();
    QCOMPARE(numbers(), QStringList{"102"});
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestAgreementSearch)
#include "tst_agreementsearch.moc"
