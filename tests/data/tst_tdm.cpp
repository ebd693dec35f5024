#include "data/Dialogs.h"
#include "data/Settings.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "tests/support/DeskFile.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/WithoutWriteAccess.h"

#include <QtTest>
#include <chrono>
#include <thread>

using namespace arenda;
using namespace testsupport;

namespace {

// A desk's database: two clients, types, brands, three tools, two agreements with positions.
struct Desk : DeskFile
{
    Desk()
        : DeskFile(QStringLiteral(R"(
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
)"))
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        settings().DBPath = path;
        settings().DBPassword = password;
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

// Types a telephone for the client «Петров П.П.» and saves it.
void saveTelephone(Dataset& clients)
{
    QVERIFY(clients.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
    clients.edit();
    clients.fieldByName(QStringLiteral("Tel"))->setValue(QStringLiteral("555-00-00"));
    clients.post();
}

// After a connection was lost, the next save connects again and writes, without a word.
void nextSaveConnectsAgain(OpenDesk& d)
{
    clearShownMessages();
    saveTelephone(d.dm.tbClnt);
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(d.scalar(QStringLiteral("SELECT Tel FROM Clnt WHERE ClntID = 2")).toString(),
             QStringLiteral("555-00-00"));
}

// What the wait window was asked to show and how it was hidden.
QStringList& waitTexts()
{
    static QStringList texts;
    return texts;
}
QList<bool>& waitHides()
{
    static QList<bool> hides;
    return hides;
}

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
                                        << "Неверный пароль или файл не является базой данных «Аренда»: PATH";
        QTest::newRow("missing file") << "missing"
                                      << "Файл базы данных не найден: PATH";
    }

    void refusesToOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Desk d;
        if (onServer() && (kind == QLatin1String("password") || kind == QLatin1String("missing"))) {
            // On a server: the role's password refused, or no such database there.
            if (kind == QLatin1String("password"))
                settings().DBPassword = QStringLiteral("не тот");
            else
                settings().DBPath.replace(QRegularExpression(QStringLiteral("/[^/?]+\\?")),
                                          QStringLiteral("/nodb?"));
            TDM dm;
            QString error;
            dm.OpenDB(error);
            QVERIFY2(error.startsWith(
                         kind == QLatin1String("password")
                             ? QStringLiteral("Сервер базы данных не принял имя пользователя или пароль: ")
                             : QStringLiteral("На сервере нет базы данных «nodb».")),
                     qPrintable(error));
            QVERIFY(!error.contains(QStringLiteral("не тот")));
            QVERIFY(!dm.DB.isConnected());
            QVERIFY(dm.DB.isWrongPassword() == (kind == QLatin1String("password")));
            return;
        }
        if (kind == QLatin1String("version") || kind == QLatin1String("noversion")) {
            d.exec(kind == QLatin1String("version") ? QStringLiteral("UPDATE DBInfo SET Ver = '20191107'")
                                                    : QStringLiteral("DELETE FROM DBInfo"));
        } else if (kind == QLatin1String("password")) {
            settings().DBPassword = QStringLiteral("не тот");
        } else {
            settings().DBPath = d.dir.filePath(QStringLiteral("нет.db"));
        }
        TDM dm;
        QString error;
        dm.OpenDB(error);
        QCOMPARE(error, QString(expected).replace(QLatin1String("PATH"), settings().DBPath));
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
            // Reopened on the row the user tried to delete, which is still there.
            QCOMPARE(d.dm.tbClnt.fieldByName(QStringLiteral("Nm"))->asString(),
                     QStringLiteral("Петров П.П."));
            QCOMPARE(d.dm.tbClnt.recNo(), 3);
        }
        const QList<ShownMessage> shown = shownMessages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().type, MessageType::Warning);
        const QString sentence =
            kind == QLatin1String("delete")
                ? QStringLiteral(
                      "Запись используется в других данных (договоры, позиции или инструменты) и не может "
                      "быть удалена.")
                : QStringLiteral(
                      "Запись ссылается на данные, которых нет в базе (клиент, договор, инструмент, тип "
                      "или производитель).");
        // The engine's own words follow in parentheses.
        const QString text = shown.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось сохранить изменения.\r") + dataset +
                                 QStringLiteral(": ") + sentence + QStringLiteral(" (")),
                 qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("foreign key"), Qt::CaseInsensitive), qPrintable(text));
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

    void positionOfANewAgreement_data()
    {
        QTest::addColumn<bool>("agreementRefused");
        QTest::newRow("agreement saved first") << false;
        QTest::newRow("agreement refused") << true;
    }

    void positionOfANewAgreement()
    {
        // A position typed under a new, unsaved agreement: the agreement is saved first (key and
        // number), then the position with that key; when the agreement is refused, nothing is.
        QFETCH(bool, agreementRefused);
        OpenDesk d;
        Dataset& agr = d.dm.qrRntAgrLst;
        Dataset& positions = d.dm.qrAgrObj;
        const int agreements = agr.recordCount();
        agr.insert();
        agr.fieldByName(QStringLiteral("Dt"))->setValue(QStringLiteral("05.12.2019 12:00"));
        if (agreementRefused)
            agr.fieldByName(QStringLiteral("Clnt"))->setValue(777); // no such client
        positions.append();
        positions.fieldByName(QStringLiteral("Obj"))->setValue(2);
        positions.fieldByName(QStringLiteral("RntPrc"))->setAsString(QStringLiteral("200"));
        positions.post();
        QCOMPARE(positions.state(), Dataset::State::Browse);
        QCOMPARE(agr.state(), Dataset::State::Browse);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr IS NULL")).toInt(), 0);
        if (agreementRefused) {
            QCOMPARE(shownMessages().size(), 1);
            QVERIFY(shownMessages().first().text.contains(QStringLiteral("qrRntAgrLst: ")));
            QCOMPARE(agr.recordCount(), agreements);
            QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 2);
            QCOMPARE(positions.recordCount(),
                     d.dm.DB
                         .scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = %1")
                                     .arg(agr.fieldByName(QStringLiteral("RntAgrID"))->asInteger()))
                         .toInt());
            return;
        }
        QVERIFY(shownMessages().isEmpty());
        const QString key = agr.fieldByName(QStringLiteral("RntAgrID"))->asString();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), key);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT Agr FROM ArgObj WHERE Obj = 2")).toString(), key);
        QCOMPARE(texts(positions, QStringLiteral("clcObjInf")),
                 QStringList({QStringLiteral("Дрель Bosch GSB 13")}));
    }

    void positionNeedsATool()
    {
        OpenDesk d;
        Dataset& positions = d.dm.qrAgrObj;
        positions.append();
        positions.fieldByName(QStringLiteral("RntPrc"))->setAsString(QStringLiteral("150"));
        try {
            positions.post();
            QFAIL("a position without a tool was saved");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("Не заполнено поле «Инструмент»."));
        }
        QCOMPARE(positions.state(), Dataset::State::Insert);
        QCOMPARE(positions.fieldByName(QStringLiteral("RntPrc"))->asMoney(), Money::fromWhole(150));
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 2);
        positions.cancel();
        QCOMPARE(positions.recordCount(), 2);
    }

    void numbersOnlyTheAgreementThatWasSaved_data()
    {
        QTest::addColumn<bool>("emptyList");
        QTest::newRow("unnumbered agreement in the list") << false;
        QTest::newRow("empty list") << true;
    }

    void numbersOnlyTheAgreementThatWasSaved()
    {
        QFETCH(bool, emptyList);
        Desk desk;
        {
            const auto c = desk.connect();
            c->exec(emptyList ? QStringLiteral("DELETE FROM RntAgr")
                              : QStringLiteral("UPDATE RntAgr SET N = NULL"));
            c->exec(onServer() ? QStringLiteral(
                                     "CREATE FUNCTION NoNewAgreements() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$ BEGIN RAISE EXCEPTION 'закрыто'; END $$; "
                                     "CREATE TRIGGER NoNewAgreements BEFORE INSERT ON RntAgr FOR EACH ROW "
                                     "EXECUTE FUNCTION NoNewAgreements();")
                               : QStringLiteral("CREATE TRIGGER NoNewAgreements BEFORE INSERT ON RntAgr "
                                                "BEGIN SELECT RAISE(ABORT, 'закрыто'); END;"));
        }
        TDM dm;
        QString error;
        dm.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        clearShownMessages();
        Dataset& agr = dm.qrRntAgrLst;
        const int count = agr.recordCount();
        agr.insert();
        agr.fieldByName(QStringLiteral("Dt"))->setValue(QStringLiteral("05.12.2019 12:00"));
        agr.post();
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("Не удалось сохранить изменения.\rqrRntAgrLst: База данных отклонила изменение. "
                           "(закрыто)"));
        QCOMPARE(agr.recordCount(), count);
        QCOMPARE(agr.state(), Dataset::State::Browse);
        QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), count);
        QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM RntAgr WHERE N IS NOT NULL")).toInt(), 0);
    }

    void messagesNameFieldsByTheirTitles_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("deposit") << "qrRntAgrLst"
                                 << "Dpst"
                                 << "пять тысяч"
                                 << "«пять тысяч» не является суммой денег (поле «Залог»).";
        QTest::newRow("return date")
            << "qrRntAgrLst"
            << "RtnDt"
            << "32.13.2020"
            << "«32.13.2020» не является датой и временем (поле «Возврат по договору»).";
        QTest::newRow("rate of a position") << "qrAgrObj"
                                            << "RntPrc"
                                            << "сто"
                                            << "«сто» не является суммой денег (поле «Тариф (руб./сут.)»).";
        QTest::newRow("rate of a tool") << "qrRntObj"
                                        << "RntPrc"
                                        << "1,2,3"
                                        << "«1,2,3» не является суммой денег (поле «Тариф (руб./сут.)»).";
        QTest::newRow("client's name")
            << "tbClnt"
            << "Nm" << QString(256, QLatin1Char('x'))
            << "Текст длиннее 255 символов не помещается в поле «ФИО/Наименование».";
    }

    void messagesNameFieldsByTheirTitles()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        OpenDesk d;
        Dataset* ds = nullptr;
        for (Dataset* candidate : d.dm.datasets())
            if (candidate->name() == dataset)
                ds = candidate;
        QVERIFY(ds);
        ds->edit();
        try {
            ds->fieldByName(field)->setAsString(text);
            QFAIL("took a bad value");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void twoProgramsOnOneFile_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("otherField");
        QTest::addColumn<QString>("otherValue");
        QTest::addColumn<QString>("ownField");
        QTest::addColumn<QString>("ownValue");
        // The tools write through their update statements, the agreements through generated ones.
        QTest::newRow("tool") << "qrRntObj"
                              << "RntObjID"
                              << "RntPrc"
                              << "999"
                              << "SN"
                              << "НОВЫЙ-1";
        QTest::newRow("agreement") << "qrRntAgrLst"
                                   << "RntAgrID"
                                   << "Dpst"
                                   << "999"
                                   << "N"
                                   << "Б-2";
    }

    void twoProgramsOnOneFile()
    {
        // Program B saves a change; program A, which read the row before, saves another
        // change of the same row: A is told once and re-reads, and B's change stays.
        QFETCH(QString, dataset);
        QFETCH(QString, key);
        QFETCH(QString, otherField);
        QFETCH(QString, otherValue);
        QFETCH(QString, ownField);
        QFETCH(QString, ownValue);
        OpenDesk a;
        TDM b;
        QString error;
        b.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto find = [&](TDM& dm) {
            for (Dataset* ds : dm.datasets())
                if (ds->name() == dataset)
                    return ds;
            return static_cast<Dataset*>(nullptr);
        };
        Dataset& inA = *find(a.dm);
        Dataset& inB = *find(b);
        QVERIFY(inA.locate(key, 1));
        QVERIFY(inB.locate(key, 1));
        const QString ownBefore = inA.fieldByName(ownField)->asString();
        inB.edit();
        inB.fieldByName(otherField)->setAsString(otherValue);
        inB.post();
        QVERIFY(shownMessages().isEmpty());

        inA.edit();
        inA.fieldByName(ownField)->setAsString(ownValue);
        inA.post();
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("Не удалось сохранить изменения.\r") + dataset +
                QStringLiteral(": Запись изменена или удалена другим пользователем. Данные перечитаны."));
        // Re-read: A shows B's change on the same row, and its own edit is not in the file.
        QCOMPARE(inA.state(), Dataset::State::Browse);
        QCOMPARE(inA.fieldByName(key)->asInteger(), qint64(1));
        QCOMPARE(inA.fieldByName(otherField)->asMoney(), Money::fromWhole(otherValue.toLongLong()));
        QCOMPARE(inA.fieldByName(ownField)->asString(), ownBefore);
        const QString table =
            dataset == QLatin1String("qrRntObj") ? QStringLiteral("RntObj") : QStringLiteral("RntAgr");
        QCOMPARE(b.DB.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(otherField, table, key))
                     .toLongLong(),
                 qint64(9990000));
        // Now that A has read the row as it is, A's change is saved.
        inA.edit();
        inA.fieldByName(ownField)->setAsString(ownValue);
        inA.post();
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(b.DB.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(ownField, table, key))
                     .toString(),
                 ownValue);
    }

    // Two desks on one database: a row deleted at one desk is not saved at the other (told once,
    // then read again); a row added at one desk is there when the other reads again, and on a
    // server the other desk reads it by itself within 2 s, keeping its current row, while a
    // dataset being edited there is left alone.
    void twoDesksFollowEachOther()
    {
        OpenDesk a;
        TDM b;
        QString error;
        b.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(b.changes().isActive(), onServer());
        clearShownMessages();

        QVERIFY(a.dm.qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("A-1")));
        QVERIFY(b.qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("A-1")));
        setNextAnswer(Answer::Yes);
        a.dm.qrRntAgrLst.remove(); // after its question
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Confirmation);
        clearShownMessages();
        b.qrRntAgrLst.edit();
        b.qrRntAgrLst.fieldByName(QStringLiteral("Dpst"))->setValue(QStringLiteral("500"));
        b.qrRntAgrLst.post();
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("Не удалось сохранить изменения.\rqrRntAgrLst: Запись изменена или удалена другим "
                           "пользователем. Данные перечитаны."));
        QCOMPARE(texts(b.qrRntAgrLst, QStringLiteral("N")),
                 QStringList({QStringLiteral("9"), QStringLiteral("10")}));
        QCOMPARE(b.DB.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), 2);
        clearShownMessages();

        QVERIFY(b.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
        const int clients = b.tbClnt.recordCount();
        a.dm.tbClnt.append();
        a.dm.tbClnt.fieldByName(QStringLiteral("Nm"))->setValue(QStringLiteral("Андреев А.А."));
        a.dm.tbClnt.post();
        if (onServer())
            QTRY_COMPARE_WITH_TIMEOUT(b.tbClnt.recordCount(), clients + 1, 2000);
        else
            b.tbClnt.refresh();
        QCOMPARE(b.tbClnt.recordCount(), clients + 1);
        QCOMPARE(b.tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Петров П.П."));
        QVERIFY(b.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Андреев А.А.")));
        QVERIFY(a.dm.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Андреев А.А.")));
        QCOMPARE(a.dm.tbClnt.recordCount(), clients + 1); // its own change is not read twice

        if (onServer()) {
            b.tbBrnd.edit();
            b.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->setValue(QStringLiteral("Bosch (правка)"));
            a.dm.tbBrnd.append();
            a.dm.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->setValue(QStringLiteral("Makita"));
            a.dm.tbBrnd.post();
            QTest::qWait(1500);
            QCOMPARE(b.tbBrnd.state(), Dataset::State::Edit);
            QCOMPARE(b.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->asString(),
                     QStringLiteral("Bosch (правка)"));
            QCOMPARE(b.tbBrnd.recordCount(), 1);
            b.tbBrnd.post();
            QCOMPARE(b.DB.scalar(QStringLiteral("SELECT count(*) FROM Brnd")).toInt(), 2);
        }
        QVERIFY(shownMessages().isEmpty());
    }

    // The server ends the desk's connection: the save that finds it out is told once, in
    // Russian, and changes nothing; the next action connects again.
    void lostConnectionIsToldOnce()
    {
        if (!onServer())
            QSKIP("a connection to a server only");
        OpenDesk d;
        clearShownMessages();
        const qint64 pid = d.dm.DB.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        d.connect()->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        Dataset& clients = d.dm.tbClnt;
        saveTelephone(clients);
        QCOMPARE(shownMessages().size(), 1);
        QVERIFY2(shownMessages().first().text.startsWith(QStringLiteral(
                     "Не удалось сохранить изменения.\rtbClnt: Соединение с сервером базы данных "
                     "потеряно. Изменения не сохранены; при следующем действии программа подключится "
                     "снова.")),
                 qPrintable(shownMessages().first().text));
        QCOMPARE(clients.state(), Dataset::State::Browse);
        QVERIFY(d.scalar(QStringLiteral("SELECT Tel FROM Clnt WHERE ClntID = 2")).isNull());
        nextSaveConnectsAgain(d);
    }

    // The server stops answering (its process stopped): the save shows the wait window while it
    // waits, gives up after the limit, is told once as a lost connection and writes nothing; the
    // next action connects again.
    void silentServerIsToldAfterTheLimit()
    {
        if (!onServer())
            QSKIP("a connection to a server only");
        OpenDesk d;
        d.dm.DB.setStatementTimeout(1000);
        setWaitHooks({[](const QString& text) { waitTexts() << text; }, [] {},
                      [](bool nested) { waitHides() << nested; }});
        waitTexts().clear();
        waitHides().clear();
        const qint64 pid = d.dm.DB.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        Dataset& clients = d.dm.tbClnt;
        {
            const StoppedProcess stopped(pid);
            if (!stopped.isStopped()) {
                setWaitHooks({});
                QSKIP("the test server's process cannot be stopped by this user");
            }
            saveTelephone(clients);
        }
        setWaitHooks({});
        QCOMPARE(waitTexts(), QStringList{QStringLiteral("Ждите ответа сервера базы данных...")});
        QCOMPARE(waitHides(), QList<bool>{true});
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("Не удалось сохранить изменения.\rtbClnt: Сервер базы данных не ответил за 1 с. "
                           "Изменения не сохранены; при следующем действии программа подключится снова."));
        QCOMPARE(clients.state(), Dataset::State::Browse);
        QTRY_COMPARE_WITH_TIMEOUT(
            d.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)).toInt(),
            0, 10000);
        QVERIFY(d.scalar(QStringLiteral("SELECT Tel FROM Clnt WHERE ClntID = 2")).isNull());
        nextSaveConnectsAgain(d);
    }

    // Another program holds the write lock: a save waits for it; when it holds the lock longer
    // than the connection waits, the guard says so once, in Russian, and reads the rows again;
    // nothing the other program wrote is lost.
    void saveWhileAnotherProgramWrites_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::newRow("released in time") << 300;
        QTest::newRow("held too long") << 2000;
    }

    void saveWhileAnotherProgramWrites()
    {
        QFETCH(int, holdMs);
        OpenDesk d;
        d.dm.DB.setBusyTimeout(1000);
        const auto otherConnection = d.connect();
        SqlConnection& other = *otherConnection;
        other.beginWriteTransaction();
        other.exec(QStringLiteral("INSERT INTO Tp (TpNm) VALUES ('Пила')"));
        // A server locks rows: the other desk holds the agreement's row.
        if (onServer())
            other.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = 3 FOR UPDATE"));
        std::thread release([&other, holdMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            other.commit();
        });
        Dataset& agreements = d.dm.qrRntAgrLst;
        QVERIFY(agreements.locate(QStringLiteral("N"), QStringLiteral("A-1")));
        agreements.edit();
        agreements.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("A-2"));
        agreements.post();
        release.join();
        const bool inTime = holdMs < 1000;
        if (inTime) {
            QVERIFY(shownMessages().isEmpty());
        } else {
            QCOMPARE(shownMessages().size(), 1);
            QCOMPARE(shownMessages().first().text,
                     QStringLiteral("Не удалось сохранить изменения.\rqrRntAgrLst: База данных занята другой "
                                    "программой. Повторите попытку позже. (%1)")
                         .arg(onServer() ? QStringLiteral("canceling statement due to lock timeout")
                                         : QStringLiteral("database is locked")));
        }
        QCOMPARE(agreements.state(), Dataset::State::Browse);
        QCOMPARE(agreements.recordCount(), 3);
        const QString number = inTime ? QStringLiteral("A-2") : QStringLiteral("A-1");
        QCOMPARE(texts(agreements, QStringLiteral("N")).last(), number);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = 3")).toString(),
                 number);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM Tp WHERE TpNm = 'Пила'")).toInt(), 1);
        clearShownMessages();
    }

    void longDescriptionsAreShownWhole()
    {
        // Each text within its limit; the descriptions made of them are longer than 255.
        Desk desk;
        const QString name(52, QChar(0x0418));
        const QString passport(116, QLatin1Char('7'));
        const QString address(105, QChar(0x0443));
        const QString telephone(18, QLatin1Char('5'));
        const QString model(200, QLatin1Char('M'));
        const QString serial(100, QLatin1Char('S'));
        {
            const auto c = desk.connect();
            const auto client = c->prepare(
                QStringLiteral("UPDATE Clnt SET Nm = :n, Psprt = :p, Adr = :a, Tel = :t WHERE ClntID = 1"));
            client->bind(QStringLiteral("n"), name);
            client->bind(QStringLiteral("p"), passport);
            client->bind(QStringLiteral("a"), address);
            client->bind(QStringLiteral("t"), telephone);
            client->exec();
            const auto tool =
                c->prepare(QStringLiteral("UPDATE RntObj SET Mdl = :m, SN = :s WHERE RntObjID = 1"));
            tool->bind(QStringLiteral("m"), model);
            tool->bind(QStringLiteral("s"), serial);
            tool->exec();
        }
        TDM dm;
        QString error;
        dm.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(dm.tbClnt.locate(QStringLiteral("ClntID"), 1));
        const QString infStr = dm.tbClnt.fieldByName(QStringLiteral("InfStr"))->asString();
        QCOMPARE(infStr, name + QStringLiteral("; ") + telephone + QStringLiteral("; ") + passport +
                             QStringLiteral("; ") + address);
        QVERIFY(infStr.size() > 255);
        QCOMPARE(texts(dm.qrAgrObj, QStringLiteral("clcObjInf")).first(),
                 QStringLiteral("Перфоратор Bosch ") + model + QStringLiteral(" (SN: ") + serial +
                     QLatin1Char(')'));
    }

    void readOnlyDatabase_data()
    {
        QTest::addColumn<int>("deny");
        QTest::newRow("file") << int(WithoutWriteAccess::File);
        QTest::newRow("folder") << int(WithoutWriteAccess::Folder);
    }

    void readOnlyDatabase()
    {
        SKIP_ON_SERVER("rights on the file and its folder");
        QFETCH(int, deny);
        Desk desk;
        TDM dm;
        QString error;
        {
            WithoutWriteAccess denied(desk.path, WithoutWriteAccess::Deny(deny));
            dm.OpenDB(error);
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(dm.isReadOnly());
        for (Dataset* ds : dm.datasets()) {
            QVERIFY2(ds->isActive() && !ds->canModify(), qPrintable(ds->name()));
            try {
                ds->edit();
                QFAIL("a read-only dataset went into edit");
            } catch (const DatabaseError& e) {
                QCOMPARE(
                    e.message(),
                    QStringLiteral("База данных открыта только для чтения: изменения сохранить нельзя."));
            }
            QCOMPARE(ds->state(), Dataset::State::Browse);
        }
        // A writable file opens for writing again.
        TDM writable;
        writable.OpenDB(error);
        QVERIFY(!writable.isReadOnly());
        QVERIFY(writable.qrRntAgrLst.canModify());
    }
};

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestTDM)
#include "tst_tdm.moc"
