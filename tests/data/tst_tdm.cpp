#include "DatabaseError.h"
#include "Dialogs.h"
#include "Schema.h"
#include "Settings.h"
#include "TDM.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;

namespace {

const QString Password = QStringLiteral("пароль");

// A desk's database: two clients, types, brands, three tools, two agreements with positions.
struct Desk
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("agrstore.db"));

    Desk()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Connection c;
        c.create(path, Password);
        createSchema(c);
        c.exec(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Adr, Tel) VALUES
  ('Иванов И.И.', NULL, 'ул. Ленина, 1', '555-12-34'),
  ('Петров П.П.', '4510 123456', NULL, NULL),
  (NULL, NULL, NULL, NULL);
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Дрель');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst) VALUES
  (1, 1, 'GBH 2-26', '0123', 5000000, 150000000, 30000000),
  (2, 1, 'GSB 13', NULL, 2000000, 50000000, NULL),
  (NULL, NULL, NULL, '123', NULL, NULL, NULL);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES
  ('2019-12-03 10:30:00', '9', 1, '2019-12-03 10:30:00', '2019-12-06 09:00:00', 10000000),
  ('2019-12-03 10:30:00', '10', 2, '2019-12-03 11:00:00', NULL, 0),
  ('2019-12-01 00:00:00', 'A-1', NULL, NULL, NULL, NULL);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 5000000, 150000000, 0), (1, 3, NULL, NULL, 0);
)"));
        settings().DBPath = path;
        settings().DBPassword = Password;
    }
};

struct OpenDesk : Desk
{
    TDM dm;
    OpenDesk()
    {
        clearShownMessages();
        QString error;
        dm.OpenDB(error);
        if (!error.isEmpty())
            qFatal("OpenDB: %s", qPrintable(error));
    }
};

QStringList texts(Dataset& ds, const QString& field)
{
    QStringList list;
    for (int i = 0; i < ds.recordCount(); ++i)
        list << ds.displayTextAt(i, *ds.fieldByName(field));
    return list;
}

} // namespace

class TestTDM : public QObject
{
    Q_OBJECT

private slots:
    void opensEveryDatasetInOrder()
    {
        OpenDesk d;
        for (Dataset* ds : d.dm.datasets())
            QVERIFY2(ds->isActive(), qPrintable(ds->name()));
        QVERIFY(d.dm.tbClnt.keyField() && d.dm.tbClnt.keyField()->isReadOnly());
        // Agreements newest first; the same date sorts the numbers as text, descending.
        QCOMPARE(texts(d.dm.qrRntAgrLst, QStringLiteral("N")),
                 QStringList({QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A-1")}));
        QCOMPARE(texts(d.dm.qrRntObj, QStringLiteral("Mdl")),
                 QStringList({QString(), QStringLiteral("GSB 13"), QStringLiteral("GBH 2-26")}));
        // The positions follow the current agreement.
        QCOMPARE(d.dm.qrAgrObj.recordCount(), 2);
        d.dm.qrRntAgrLst.next();
        QVERIFY(d.dm.qrAgrObj.isEmpty());
    }

    void refusesToOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong version") << "version"
                                       << "Неверная версия БД.";
        QTest::newRow("no version row") << "noversion"
                                        << "Неверная версия БД.";
        QTest::newRow("wrong password") << "password"
                                        << "";
        QTest::newRow("missing file") << "missing"
                                      << "";
    }

    void refusesToOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Desk d;
        if (kind == QLatin1String("version") || kind == QLatin1String("noversion")) {
            Connection c;
            c.setDatabase(d.path);
            c.setPassword(Password);
            c.connect();
            c.exec(kind == QLatin1String("version") ? QStringLiteral("UPDATE DBInfo SET Ver = '20191107'")
                                                    : QStringLiteral("DELETE FROM DBInfo"));
        } else if (kind == QLatin1String("password")) {
            settings().DBPassword = QStringLiteral("не тот");
        } else {
            settings().DBPath = d.dir.filePath(QStringLiteral("нет.db"));
        }
        TDM dm;
        QString error;
        dm.OpenDB(error);
        QVERIFY(!error.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(error, expected);
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(settings().DBPath));
        if (kind != QLatin1String("version") && kind != QLatin1String("noversion"))
            QVERIFY(!dm.DB.isConnected());
    }

    void clientDescription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("infStr");
        QTest::newRow("name, telephone and address") << "Иванов И.И."
                                                     << "Иванов И.И.; 555-12-34; ул. Ленина, 1";
        QTest::newRow("name and passport") << "Петров П.П."
                                           << "Петров П.П.; 4510 123456";
        QTest::newRow("all empty") << ""
                                   << "";
    }

    void clientDescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, infStr);
        OpenDesk d;
        if (name.isEmpty())
            QVERIFY(d.dm.tbClnt.locate(QStringLiteral("ClntID"), 3));
        else
            QVERIFY(d.dm.tbClnt.locate(QStringLiteral("Nm"), name));
        QCOMPARE(d.dm.tbClnt.fieldByName(QStringLiteral("InfStr"))->asString(), infStr);
    }

    void toolDescriptionOfAPosition()
    {
        OpenDesk d;
        const int toolRow = d.dm.qrRntObj.recNo();
        QCOMPARE(texts(d.dm.qrAgrObj, QStringLiteral("clcObjInf")),
                 QStringList(
                     {QStringLiteral("Перфоратор Bosch GBH 2-26 (SN: 0123)"), QStringLiteral("(SN: 123)")}));
        QCOMPARE(d.dm.qrRntObj.recNo(), toolRow); // the inventory's row stays
        // A tool without a serial number; then a tool that no longer exists.
        d.dm.qrAgrObj.first();
        d.dm.qrAgrObj.edit();
        d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(2);
        QCOMPARE(d.dm.qrAgrObj.fieldByName(QStringLiteral("clcObjInf"))->asString(),
                 QStringLiteral("Дрель Bosch GSB 13"));
        d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(777);
        QCOMPARE(d.dm.qrAgrObj.fieldByName(QStringLiteral("clcObjInf"))->asString(), QString());
        setNextAnswer(Answer::No);
        d.dm.qrAgrObj.cancel();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, d.dm.qrAgrObj.remove());
        QCOMPARE(shownMessages().last().text,
                 QStringLiteral("Удалить <Перфоратор Bosch GBH 2-26 (SN: 0123)>?"));
    }

    void numbersANewAgreementByItsKey()
    {
        OpenDesk d;
        Dataset& agr = d.dm.qrRntAgrLst;
        agr.insert();
        agr.fieldByName(QStringLiteral("Dt"))->setValue(QStringLiteral("05.12.2019 12:00"));
        agr.post();
        const QString key = agr.fieldByName(QStringLiteral("RntAgrID"))->asString();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), key);
        QCOMPARE(
            d.dm.DB.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = %1").arg(key)).toString(),
            key);

        agr.insert();
        agr.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("Б-7"));
        agr.post();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), QStringLiteral("Б-7"));

        agr.edit();
        agr.fieldByName(QStringLiteral("N"))->setAsString(QString());
        agr.post();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(),
                 agr.fieldByName(QStringLiteral("RntAgrID"))->asString());
        QVERIFY(agr.afterPost); // the handler is back in place
    }

    void deleteQuestions()
    {
        OpenDesk d;
        setNextAnswer(Answer::No);
        const int count = d.dm.qrRntAgrLst.recordCount();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, d.dm.qrRntAgrLst.remove());
        QCOMPARE(shownMessages().last().text, QStringLiteral("Удалить < № 9 - 03.12.2019 10:30:00 >?"));
        QCOMPARE(shownMessages().last().buttons, MessageButtons::YesNo);
        QCOMPARE(d.dm.qrRntAgrLst.recordCount(), count);
        QCOMPARE(d.dm.qrRntAgrLst.state(), Dataset::State::Browse);

        setNextAnswer(Answer::No);
        QVERIFY(d.dm.qrRntObj.locate(QStringLiteral("RntObjID"), 3));
        QVERIFY_THROWS_EXCEPTION(SilentAbort, d.dm.qrRntObj.remove());
        QCOMPARE(shownMessages().last().text, QStringLiteral("Удалить <  >?")); // empty parts are not skipped

        // Yes deletes the agreement, and the database takes its positions with it.
        setNextAnswer(Answer::Yes);
        d.dm.qrRntAgrLst.first();
        d.dm.qrRntAgrLst.remove();
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = 1")).toInt(), 0);
    }

    void postIfEditing()
    {
        OpenDesk d;
        TDM::PostIfEditing(nullptr);
        TDM::PostIfEditing(&d.dm.tbBrnd); // browse: nothing
        d.dm.tbBrnd.edit();
        d.dm.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->setValue(QStringLiteral("Makita"));
        TDM::PostIfEditing(&d.dm.tbBrnd);
        QCOMPARE(d.dm.tbBrnd.state(), Dataset::State::Browse);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT BrndNm FROM Brnd")).toString(),
                 QStringLiteral("Makita"));
        d.dm.tbBrnd.close();
        TDM::PostIfEditing(&d.dm.tbBrnd); // closed: nothing
    }

    void nvl()
    {
        QCOMPARE(TDM::NVL(QVariant(), QString()).toString(), QString());
        QCOMPARE(TDM::NVL(QVariant(qint64(42)), QString()).toString(), QStringLiteral("42"));
        QCOMPARE(TDM::NVL(QVariant(), QVariant::fromValue(Money())).value<Money>(), Money());
        QCOMPARE(TDM::NVL(QVariant(QStringLiteral("7")), QVariant(0)).typeId(), int(QMetaType::Int));
        QCOMPARE(TDM::NVL(QVariant(QStringLiteral("x")), QVariant(QDate(2020, 1, 1))).toString(),
                 QStringLiteral("x"));
    }

    void guardReportsAndUndoesRefusedWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("dataset");
        QTest::newRow("insert") << "insert"
                                << "qrAgrObj";
        QTest::newRow("edit") << "edit"
                              << "qrRntAgrLst";
        QTest::newRow("delete") << "delete"
                                << "tbClnt";
    }

    void guardReportsAndUndoesRefusedWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, dataset);
        OpenDesk d;
        static QStringList order;
        order.clear();
        setHideWaitHook(+[] { order << QStringLiteral("hideWait"); });
        if (kind == QLatin1String("insert")) {
            d.dm.qrAgrObj.append();
            d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(777); // no such tool
            d.dm.qrAgrObj.post();
            QCOMPARE(d.dm.qrAgrObj.recordCount(), 2);
        } else if (kind == QLatin1String("edit")) {
            d.dm.qrRntAgrLst.edit();
            d.dm.qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setValue(777); // no such client
            d.dm.qrRntAgrLst.post();
            QCOMPARE(d.dm.qrRntAgrLst.fieldByName(QStringLiteral("luClnt"))->asString(),
                     QStringLiteral("Иванов И.И."));
        } else {
            QVERIFY(d.dm.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
            setNextAnswer(Answer::Yes); // no question is asked for clients; the answer stays unused
            d.dm.tbClnt.remove();
            QCOMPARE(d.dm.tbClnt.recordCount(), 3);
            QCOMPARE(d.dm.tbClnt.recNo(), 1); // reopened on its first row
        }
        const QList<ShownMessage> shown = shownMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().type, MessageType::Warning);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("Не удалось сохранить изменения.\r") + dataset +
                                              QStringLiteral(": ")));
        QVERIFY2(shown.first().text.contains(QLatin1String("FOREIGN KEY")), qPrintable(shown.first().text));
        QCOMPARE(order, QStringList({QStringLiteral("hideWait")}));
        for (Dataset* ds : d.dm.datasets())
            QCOMPARE(ds->state(), Dataset::State::Browse);
        setHideWaitHook(nullptr);
        clearShownMessages();
    }

    void refusedNewAgreementDisappears()
    {
        OpenDesk d;
        const int count = d.dm.qrRntAgrLst.recordCount();
        d.dm.qrRntAgrLst.insert();
        d.dm.qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setValue(777);
        d.dm.qrRntAgrLst.post();
        QCOMPARE(d.dm.qrRntAgrLst.recordCount(), count);
        QCOMPARE(shownMessages().size(), 1);
        QVERIFY(shownMessages().first().text.contains(QStringLiteral("qrRntAgrLst: ")));
    }
};

QTEST_GUILESS_MAIN(TestTDM)
#include "tst_tdm.moc"
