#include "base/Dialogs.h"
#include "base/Settings.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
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
    // No keys are given, and the tests count on them following the order of insertion: client 3 is
    // the one without any text, tool 3 has only a serial number, agreement 1 is number 9 and owns
    // both positions, agreement 3 is A-1. Money is stored as whole ten-thousandths, so 5000000 is
    // a rate of 500, and 999 typed into a field is read back from the table as 9990000.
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
        // The settings are shared by the whole program. Setting both values for each desk also
        // undoes what an earlier test, such as refusesToOpen, left in them.
        settings().DBPath = path;
        settings().DBPassword = password;
    }
};

// The base class is built first, so the settings already point to the new database when OpenDB
// runs. On the way out dm is destroyed before the desk beneath it.
struct OpenDesk : Desk
{
    TDM dm;
    OpenDesk()
    {
        clearShownMessages();
        QString error;
        dm.OpenDB(error);
        // OpenDB reports failure through the string, and an empty one means success. A QVERIFY
        // here would only leave the constructor, and the test would go on with datasets that never
        // opened, so the run is stopped instead.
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

// Reads the rows by index instead of stepping through them with next(), which would make dependent
// datasets follow along.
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
    // The two agreements of 3 December share one date, so their numbers decide: compared as text,
    // 9 is greater than 10 because its first character is, and descending order puts it first. A-1
    // has the older date and comes last.
    void opensEveryDatasetInOrder()
    {
        OpenDesk d;
        for (Dataset* ds : d.dm.datasets())
            QVERIFY2(ds->isActive(), qPrintable(ds->name()));
        QVERIFY(d.dm.tbClnt.keyField() && d.dm.tbClnt.keyField()->isReadOnly());
        // Agreements newest first; the same date sorts the numbers as text, descending.
        QCOMPARE(texts(d.dm.qrRntAgrLst, QStringLiteral("N")),
                 QStringList({QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A-1")}));
        // The tools come back as keys 3, 2, 1, so the row that is current after opening is the one
        // without a model.
        QCOMPARE(texts(d.dm.qrRntObj, QStringLiteral("Mdl")),
                 QStringList({QString(), QStringLiteral("GSB 13"), QStringLiteral("GBH 2-26")}));
        // The positions follow the current agreement.
        QCOMPARE(d.dm.qrAgrObj.recordCount(), 2);
        // Moves to agreement 10, which has no positions. Nothing asks the positions to reload;
        // they follow the move by themselves.
        d.dm.qrRntAgrLst.next();
        QVERIFY(d.dm.qrAgrObj.isEmpty());
    }

    // PATH stands for the database's path, which is known only once the test has made its desk.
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
        // A server has no file to be missing and words its refusals differently, so these two
        // kinds are checked here and the test returns early. The version kinds go on to the common
        // part below, whichever engine is used.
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
            // The message may name the user or the server but must not repeat the password that
            // was tried.
            QVERIFY(!error.contains(QStringLiteral("не тот")));
            QVERIFY(!dm.DB.isConnected());
            // Tells the two refusals apart for the caller: it is true for a refused password and
            // false for a database that does not exist.
            QVERIFY(dm.DB.isWrongPassword() == (kind == QLatin1String("password")));
            return;
        }
        if (kind == QLatin1String("version") || kind == QLatin1String("noversion")) {
            // Changed before the TDM opens, because the version is compared during OpenDB. An
            // absent row gives the same message as a different version.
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
        // SQLite by default creates a file that is not there, so a mistyped path could leave an
        // empty database behind.
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(settings().DBPath));
        if (kind != QLatin1String("version") && kind != QLatin1String("noversion"))
            QVERIFY(!dm.DB.isConnected());
    }

    // The parts are joined with semicolons in the order name, telephone, passport, address, and an
    // empty part is left out together with its separator. The first client has no passport, the
    // second neither telephone nor address, the third nothing at all.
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
        // The third client's name is NULL, so there is no text to look for and the row is found by
        // its key.
        if (name.isEmpty())
            QVERIFY(d.dm.tbClnt.locate(QStringLiteral("ClntID"), 3));
        else
            QVERIFY(d.dm.tbClnt.locate(QStringLiteral("Nm"), name));
        QCOMPARE(d.dm.tbClnt.fieldByName(QStringLiteral("InfStr"))->asString(), infStr);
    }

    // The description is made of type, brand, model and the serial number in brackets. Missing
    // parts leave no stray spaces: the tool that has only a serial number gives just the bracketed
    // part.
    void toolDescriptionOfAPosition()
    {
        OpenDesk d;
        // The description is built from the tools' data, and working it out must not move the row
        // the user has selected in that list.
        const int toolRow = d.dm.qrRntObj.recNo();
        QCOMPARE(texts(d.dm.qrAgrObj, QStringLiteral("clcObjInf")),
                 QStringList(
                     {QStringLiteral("Перфоратор Bosch GBH 2-26 (SN: 0123)"), QStringLiteral("(SN: 123)")}));
        QCOMPARE(d.dm.qrRntObj.recNo(), toolRow); // the inventory's row stays
        // A tool without a serial number; then a tool that no longer exists.
        d.dm.qrAgrObj.first();
        d.dm.qrAgrObj.edit();
        d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(2);
        // The description follows the value being edited before anything is posted. Key 777
        // matches no tool, and the result is then an empty text, not an error.
        QCOMPARE(d.dm.qrAgrObj.fieldByName(QStringLiteral("clcObjInf"))->asString(),
                 QStringLiteral("Дрель Bosch GSB 13"));
        d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(777);
        QCOMPARE(d.dm.qrAgrObj.fieldByName(QStringLiteral("clcObjInf"))->asString(), QString());
        setNextAnswer(Answer::No);
        // Puts tool 1 back into the position, which is why the question below names the Bosch GBH
        // 2-26 and not the tools tried above.
        d.dm.qrAgrObj.cancel();
        // An answer of No leaves remove() through SilentAbort, so the code after the call does not
        // run as if the row were gone.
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
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(1);
        agr.post();
        const QString key = agr.fieldByName(QStringLiteral("RntAgrID"))->asString();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), key);
        QCOMPARE(
            d.dm.DB.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = %1").arg(key)).toString(),
            key);

        agr.insert();
        agr.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("Б-7"));
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(2);
        agr.post();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), QStringLiteral("Б-7"));

        agr.edit();
        agr.fieldByName(QStringLiteral("N"))->setAsString(QString());
        agr.post();
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(),
                 agr.fieldByName(QStringLiteral("RntAgrID"))->asString());
        QVERIFY(agr.afterPost); // the handler is back in place
    }

    // Refusing must leave the dataset as it was: same number of rows, in browse state. The answer
    // is set again before each question.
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
        // Tool 3 has neither type, brand nor model, and its serial number is not part of the
        // question. In the positions the same tool is described by that number.
        QVERIFY(d.dm.qrRntObj.locate(QStringLiteral("RntObjID"), 3));
        QVERIFY_THROWS_EXCEPTION(SilentAbort, d.dm.qrRntObj.remove());
        QCOMPARE(shownMessages().last().text, QStringLiteral("Удалить <  >?")); // empty parts are not skipped

        // Yes deletes the agreement, and the database takes its positions with it.
        setNextAnswer(Answer::Yes);
        // Goes to agreement 1, the only one with positions; with another row the count below would
        // prove nothing.
        d.dm.qrRntAgrLst.first();
        d.dm.qrRntAgrLst.remove();
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj WHERE Agr = 1")).toInt(), 0);
    }

    // Callers may pass whatever dataset is at hand: a null pointer, one in browse state or a
    // closed one is left alone, and only a pending edit is written.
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
        // Money from a number: within the range as it is, beyond it refused, never wrapped round.
        const QVariant money = QVariant::fromValue(Money());
        QCOMPARE(TDM::NVL(QVariant(qint64(-922337203685477)), money).value<Money>(),
                 Money::fromWhole(-922337203685477));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TDM::NVL(QVariant(qint64(-922337203685478)), money));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TDM::NVL(QVariant(QStringLiteral("922337203685477.5808")), money));
    }

    // Each kind breaks a foreign key in its own way: a position with an unknown tool, an agreement
    // with an unknown client, and the deletion of a client whom an agreement still names.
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

    // The refusals reach the user as one warning; post() and remove() return normally and do not
    // throw. Afterwards the dataset shows what the database really holds, with the refused change
    // gone.
    void guardReportsAndUndoesRefusedWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, dataset);
        OpenDesk d;
        // The hook is a plain function pointer, so the lambda cannot capture a local variable and
        // needs a static one. That list survives from row to row and has to be emptied first.
        static QStringList order;
        order.clear();
        setHideWaitHook(+[] { order << QStringLiteral("hideWait"); });
        if (kind == QLatin1String("insert")) {
            d.dm.qrAgrObj.append();
            d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(777); // no such tool
            d.dm.qrAgrObj.post();
            // The refused position is dropped from the list too, which leaves the two of the
            // sample data.
            QCOMPARE(d.dm.qrAgrObj.recordCount(), 2);
        } else if (kind == QLatin1String("edit")) {
            d.dm.qrRntAgrLst.edit();
            d.dm.qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setValue(777); // no such client
            d.dm.qrRntAgrLst.post();
            // The client's name is looked up again after the refusal, so it belongs to client 1
            // and not to the key 777 that was typed.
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
            // The client with key 2 stands third of three, so the place in the list does not
            // follow from the key and has to be found again after reopening.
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
        // A carriage return parts the heading from the details, which begin with the dataset's
        // name.
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось сохранить изменения.\r") + dataset +
                                 QStringLiteral(": ") + sentence + QStringLiteral(" (")),
                 qPrintable(text));
        // SQLite and PostgreSQL write these words in different case, hence the comparison that
        // ignores it.
        QVERIFY2(text.contains(QLatin1String("foreign key"), Qt::CaseInsensitive), qPrintable(text));
        // One entry means that the wait indicator was hidden once for the one message, so it is
        // not left standing over the warning.
        QCOMPARE(order, QStringList({QStringLiteral("hideWait")}));
        for (Dataset* ds : d.dm.datasets())
            QCOMPARE(ds->state(), Dataset::State::Browse);
        // The hook is shared by the whole program, and later tests must not go on writing to this
        // list.
        setHideWaitHook(nullptr);
        clearShownMessages();
    }

    // An edit that is refused falls back to the old row, but a new agreement has no old row to
    // return to, so it has to leave the list altogether.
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
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(agreementRefused ? 777 : 1); // 777: no such client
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

    // A missing tool is caught before the database is asked, and here post() throws. The guarded
    // refusals of the database are shown as messages instead.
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
        // The row stays in insert state with the typed rate intact, so the user can add the tool
        // and save again without retyping.
        QCOMPARE(positions.state(), Dataset::State::Insert);
        QCOMPARE(positions.fieldByName(QStringLiteral("RntPrc"))->asMoney(), Money::fromWhole(150));
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM ArgObj")).toInt(), 2);
        positions.cancel();
        QCOMPARE(positions.recordCount(), 2);
    }

    // A new agreement gets its date, hand-out, deposit and empty number; these alone are no
    // change of the user's.
    void newAgreementDefaultsAreNoChange()
    {
        OpenDesk d;
        Dataset& agr = d.dm.qrRntAgrLst;
        const QDateTime before = currentDateTime();
        agr.insert();
        for (const char* name : {"Dt", "IssDt"}) {
            const QDateTime value = agr.fieldByName(QLatin1String(name))->asDateTime();
            QVERIFY2(value >= before && value.secsTo(currentDateTime()) <= 2, name);
        }
        QCOMPARE(agr.fieldByName(QStringLiteral("Dpst"))->asMoney(), Money());
        QVERIFY(agr.fieldByName(QStringLiteral("N"))->isNull());
        QVERIFY(agr.fieldByName(QStringLiteral("Clnt"))->isNull());
        QVERIFY(!agr.isModified());
        QVERIFY(d.dm.isUntouchedNewAgreement());
        // A position typed for it is a change of it; one merely begun is not.
        Dataset& positions = d.dm.qrAgrObj;
        positions.append();
        QVERIFY(d.dm.isUntouchedNewAgreement());
        positions.fieldByName(QStringLiteral("Pay"))->setAsString(QStringLiteral("10"));
        QVERIFY(!d.dm.isUntouchedNewAgreement());
        positions.cancel();
        QVERIFY(d.dm.isUntouchedNewAgreement());
        agr.fieldByName(QStringLiteral("N"))->setValue(QStringLiteral("Б-1"));
        QVERIFY(!d.dm.isUntouchedNewAgreement());
        agr.cancel();
        // An agreement opened for editing is not new.
        agr.edit();
        QVERIFY(!d.dm.isUntouchedNewAgreement());
    }

    // An agreement without a client is not saved, new or old; it stays in edit with its values,
    // and a number another agreement has is not asked about for it.
    void agreementNeedsAClient_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("number");
        QTest::newRow("new") << true << "Б-1";
        QTest::newRow("new with a number another has") << true << "9";
        QTest::newRow("saved before without a client") << false << "A-2";
    }
    void agreementNeedsAClient()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, number);
        OpenDesk d;
        Dataset& agr = d.dm.qrRntAgrLst;
        const QString stored = QStringLiteral("SELECT count(*) FROM RntAgr WHERE N = '%1'").arg(number);
        const int agreements = d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt();
        const int numbered = d.dm.DB.scalar(stored).toInt();
        if (isNew) {
            agr.insert();
        } else {
            QVERIFY(agr.locate(QStringLiteral("N"), QStringLiteral("A-1")));
            agr.edit();
        }
        agr.fieldByName(QStringLiteral("N"))->setValue(number);
        try {
            agr.post();
            QFAIL("an agreement without a client was saved");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("Не заполнено поле «Клиент»."));
        }
        QVERIFY(shownMessages().isEmpty());
        QCOMPARE(agr.state(), isNew ? Dataset::State::Insert : Dataset::State::Edit);
        QCOMPARE(agr.fieldByName(QStringLiteral("N"))->asString(), number);
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM RntAgr")).toInt(), agreements);
        QCOMPARE(d.dm.DB.scalar(stored).toInt(), numbered);
        // With a client it is saved (after the question about a number another agreement has).
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(2);
        if (numbered > 0)
            setNextAnswer(Answer::Yes);
        agr.post();
        QCOMPARE(shownMessages().size(), numbered > 0 ? 1 : 0);
        QCOMPARE(agr.state(), Dataset::State::Browse);
        QCOMPARE(d.dm.DB.scalar(stored).toInt(), numbered + 1);
        QCOMPARE(d.dm.DB
                     .scalar(QStringLiteral("SELECT Clnt FROM RntAgr WHERE RntAgrID = %1")
                                 .arg(agr.fieldByName(QStringLiteral("RntAgrID"))->asInteger()))
                     .toInt(),
                 2);
    }

    // A tool the agreement has a position for, saved or pending, is refused a second one.
    void toolAlreadyInTheAgreement_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("pendingPosition"); // tool 2 typed into a new position
        QTest::addColumn<QString>("message");
        QTest::newRow("saved position")
            << 1 << false << "Инструмент «Перфоратор Bosch GBH 2-26 (SN: 0123)» уже есть в этом договоре.";
        QTest::newRow("saved position of a tool without a name")
            << 3 << false << "Инструмент «(SN: 123)» уже есть в этом договоре.";
        QTest::newRow("another tool") << 2 << false << QString();
        QTest::newRow("pending position")
            << 2 << true << "Инструмент «Дрель Bosch GSB 13» уже есть в этом договоре.";
    }
    void toolAlreadyInTheAgreement()
    {
        QFETCH(int, tool);
        QFETCH(bool, pendingPosition);
        QFETCH(QString, message);
        OpenDesk d;
        QVERIFY(d.dm.qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("9")));
        QCOMPARE(d.dm.qrAgrObj.recordCount(), 2);
        if (pendingPosition) {
            d.dm.qrAgrObj.append();
            d.dm.qrAgrObj.fieldByName(QStringLiteral("Obj"))->setValue(2);
        }
        try {
            d.dm.checkToolNotInAgreement(tool);
            QVERIFY2(message.isEmpty(), "a tool the agreement has was taken");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
        // Another agreement's tools are none of this one's.
        QVERIFY(d.dm.qrRntAgrLst.locate(QStringLiteral("N"), QStringLiteral("10")));
        d.dm.checkToolNotInAgreement(tool);
    }

    // In both rows an insert is refused. With agreements in the list, some other row becomes
    // current afterwards; with an empty list there is none at all. Numbering by key must touch
    // nothing in either case.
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
        agr.fieldByName(QStringLiteral("Clnt"))->setValue(1);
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
        // Past the range money holds, of either sign: refused as too large, not wrapped round
        // into an amount of the other sign.
        QTest::newRow("negative rate past the range") << "qrRntObj"
                                                      << "RntPrc"
                                                      << "-922337203685478"
                                                      << "Сумма в поле «Тариф (руб./сут.)» слишком велика.";
        QTest::newRow("rate past the range") << "qrRntObj"
                                             << "RntPrc"
                                             << "922337203685479"
                                             << "Сумма в поле «Тариф (руб./сут.)» слишком велика.";
        QTest::newRow("client's name") << "tbClnt"
                                       << "Nm" << QString(256, QLatin1Char('x'))
                                       << "Текст в поле «ФИО/Наименование» длиннее 255 символов.";
    }

    void messagesNameFieldsByTheirTitles()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        OpenDesk d;
        Dataset* ds = nullptr;
        // The rows name their dataset by text, so it is searched for in the list; a misspelt name
        // stops at the check below.
        for (Dataset* candidate : d.dm.datasets())
            if (candidate->name() == dataset)
                ds = candidate;
        QVERIFY(ds);
        ds->edit();
        try {
            // The value is refused when it is assigned, before any post, so the error appears at
            // the field that caused it.
            ds->fieldByName(field)->setAsString(text);
            QFAIL("took a bad value");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The two programs change different fields on purpose: the conflict concerns the whole row, so
    // a change to another column of it is enough to refuse the save.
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
        // A second TDM reads the same settings and so opens the same database over its own
        // connection, like another running program.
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
        // Kept to prove that the refused edit is gone from A's dataset after the re-read.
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
    // then read again); a row added at one desk comes to the other by itself within 2 s (the
    // server's notification, the file's data version), keeping its current row; the row being
    // edited there is left as it is typed while the other rows come.
    void twoDesksFollowEachOther()
    {
        OpenDesk a;
        TDM b;
        QString error;
        b.OpenDB(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(b.changes().isActive());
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
        b.qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setValue(1); // saved only with a client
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
        QTRY_COMPARE_WITH_TIMEOUT(b.tbClnt.recordCount(), clients + 1, 2000);
        QCOMPARE(b.tbClnt.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Петров П.П."));
        QVERIFY(b.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Андреев А.А.")));
        QVERIFY(a.dm.tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Андреев А.А.")));
        QCOMPARE(a.dm.tbClnt.recordCount(), clients + 1); // its own change is not read twice

        b.tbBrnd.edit();
        b.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->setValue(QStringLiteral("Bosch (правка)"));
        a.dm.tbBrnd.append();
        a.dm.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->setValue(QStringLiteral("Makita"));
        a.dm.tbBrnd.post();
        QTRY_COMPARE_WITH_TIMEOUT(b.tbBrnd.recordCount(), 2, 2000);
        QCOMPARE(b.tbBrnd.state(), Dataset::State::Edit);
        QCOMPARE(b.tbBrnd.fieldByName(QStringLiteral("BrndNm"))->asString(),
                 QStringLiteral("Bosch (правка)"));
        b.tbBrnd.post();
        QCOMPARE(b.DB.scalar(QStringLiteral("SELECT count(*) FROM Brnd")).toInt(), 2);
        QCOMPARE(texts(b.tbBrnd, QStringLiteral("BrndNm")),
                 QStringList({QStringLiteral("Bosch (правка)"), QStringLiteral("Makita")}));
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
    // A save while another program holds the database: released within the wait, the save goes
    // through; held too long, the save is told and kept pending with what the user typed (nothing
    // was written and nobody changed the row), and the next save after the release writes it.
    void saveWhileAnotherProgramWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("holdMs");
        QTest::newRow("edit, released in time") << "edit" << 300;
        QTest::newRow("edit, held too long") << "edit" << 2000;
        QTest::newRow("new row, released in time") << "insert" << 300;
        QTest::newRow("new row, held too long") << "insert" << 2000;
    }

    void saveWhileAnotherProgramWrites()
    {
        QFETCH(QString, kind);
        QFETCH(int, holdMs);
        const bool editing = kind == QLatin1String("edit");
        OpenDesk d;
        d.dm.DB.setBusyTimeout(1000);
        const auto otherConnection = d.connect();
        SqlConnection& other = *otherConnection;
        other.beginWriteTransaction();
        other.exec(QStringLiteral("INSERT INTO Brnd (BrndNm) VALUES ('Makita')"));
        // A server locks rows and tables: the other desk holds the agreement's row, or the
        // types' table.
        if (onServer() && editing)
            other.scalar(QStringLiteral("SELECT N FROM RntAgr WHERE RntAgrID = 3 FOR UPDATE"));
        else if (onServer())
            other.exec(QStringLiteral("LOCK TABLE Tp IN EXCLUSIVE MODE"));
        std::thread release([&other, holdMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            other.commit();
        });
        Dataset& ds = editing ? static_cast<Dataset&>(d.dm.qrRntAgrLst) : static_cast<Dataset&>(d.dm.tbTp);
        const QString field = editing ? QStringLiteral("N") : QStringLiteral("TpNm");
        const QString value = editing ? QStringLiteral("A-2") : QStringLiteral("Отбойник");
        const QString stored =
            editing ? QStringLiteral("SELECT count(*) FROM RntAgr WHERE RntAgrID = 3 AND N = 'A-2'")
                    : QStringLiteral("SELECT count(*) FROM Tp WHERE TpNm = 'Отбойник'");
        if (editing) {
            QVERIFY(ds.locate(QStringLiteral("N"), QStringLiteral("A-1")));
            ds.edit();
        } else {
            ds.append();
        }
        ds.fieldByName(field)->setValue(value);
        if (editing)
            ds.fieldByName(QStringLiteral("Clnt"))->setValue(1); // saved only with a client
        bool kept = false;
        try {
            ds.post();
        } catch (const SilentAbort&) {
            kept = true;
        }
        release.join();
        QCOMPARE(d.dm.DB.scalar(QStringLiteral("SELECT count(*) FROM Brnd WHERE BrndNm = 'Makita'")).toInt(),
                 1);
        const bool inTime = holdMs < 1000;
        QCOMPARE(kept, !inTime);
        if (inTime) {
            QVERIFY(shownMessages().isEmpty());
        } else {
            QCOMPARE(shownMessages().size(), 1);
            QCOMPARE(shownMessages().first().text,
                     QStringLiteral("Не удалось сохранить изменения.\r%1: База данных занята другой "
                                    "программой. Повторите попытку позже. (%2)")
                         .arg(ds.name(), onServer()
                                             ? QStringLiteral("canceling statement due to lock timeout")
                                             : QStringLiteral("database is locked")));
            // Nothing written, and the edit pending as the user left it.
            QCOMPARE(d.dm.DB.scalar(stored).toInt(), 0);
            QCOMPARE(ds.state(), editing ? Dataset::State::Edit : Dataset::State::Insert);
            QCOMPARE(ds.fieldByName(field)->asString(), value);
            // OK again, now that the other program let go: saved.
            ds.post();
            QCOMPARE(shownMessages().size(), 1);
        }
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.fieldByName(field)->asString(), value);
        QCOMPARE(d.dm.DB.scalar(stored).toInt(), 1);
        QCOMPARE(ds.recordCount(), 3);
        if (editing)
            QCOMPARE(texts(ds, QStringLiteral("N")).last(), value);
        clearShownMessages();
    }

    // A delete refused by the database reads the rows again: the row stays current and shows
    // what another program changed in it meanwhile.
    void refusedDeleteShowsTheOtherProgramsChange()
    {
        OpenDesk d;
        Dataset& clients = d.dm.tbClnt;
        QVERIFY(clients.locate(QStringLiteral("Nm"), QStringLiteral("Петров П.П.")));
        const qint64 key = clients.fieldByName(QStringLiteral("ClntID"))->asInteger();
        d.exec(QStringLiteral("UPDATE Clnt SET Nm = 'Петров-Водкин П.П.' WHERE ClntID = %1").arg(key));
        clients.remove(); // on an agreement
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().type, MessageType::Warning);
        QCOMPARE(clients.state(), Dataset::State::Browse);
        QCOMPARE(clients.fieldByName(QStringLiteral("ClntID"))->asInteger(), key);
        QCOMPARE(clients.fieldByName(QStringLiteral("Nm"))->asString(), QStringLiteral("Петров-Водкин П.П."));
        QVERIFY(texts(clients, QStringLiteral("Nm")).contains(QStringLiteral("Петров-Водкин П.П.")));
        QVERIFY(!texts(clients, QStringLiteral("Nm")).contains(QStringLiteral("Петров П.П.")));
        clearShownMessages();
    }

    // The client's text has 52 + 18 + 116 + 105 characters and three separators of two, 297 in
    // all. The tool's text comes to 324. The limit of 255 applies to the stored fields and must
    // not cut the calculated ones.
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
            // The block closes this connection before the TDM opens the database and reads the
            // long texts.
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

    // SQLite writes its journal beside the database, so a folder that cannot be written blocks
    // changes just as a protected file does.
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
            // Rights are withheld only while the database is being opened. All the checks below
            // run with them restored, so they show that the read-only state is settled at opening
            // and then kept.
            WithoutWriteAccess denied(desk.path, WithoutWriteAccess::Deny(deny));
            dm.OpenDB(error);
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(dm.isReadOnly());
        // Editing is refused at the first step, before the user can type anything that could not
        // be saved.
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
        // A new TDM decides afresh, and the one opened earlier does not hold it back.
        writable.OpenDB(error);
        QVERIFY(!writable.isReadOnly());
        QVERIFY(writable.qrRntAgrLst.canModify());
    }
};

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestTDM)
#include "tst_tdm.moc"
