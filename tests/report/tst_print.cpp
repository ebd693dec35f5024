// Printing an agreement: the value texts, the filled document read back from a real .docx, and
// the print command of the program with its messages, wait window and saved files.

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "data/RentalRules.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "report/AgreementFiller.h"
#include "report/AgreementTexts.h"
#include "report/NoDataError.h"
#include "report/TRDM.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/DocxFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

using namespace arenda;
using namespace reportfixture;
using docx::Document;

namespace {

// Money text written with a blank where the locale puts its group separator.
QString grouped(QString text)
{
    // Every blank is replaced, so pass money text alone. The separator comes from the default
    // locale at the time of the call, which must be the one that the expected text is meant for.
    return text.replace(QLatin1Char(' '), QLocale().groupSeparator());
}

// An empty string gives a null variant, the way a NULL column reaches the text functions.
QVariant at(const QString& storedText)
{
    return storedText.isEmpty() ? QVariant() : QVariant(dateTimeFromStorage(storedText));
}

// The wait window as the hooks see it.
struct WaitLog
{
    QStringList shown;
    int broughtToFront = 0;
    // One entry for each hide call, holding its nested flag.
    QList<bool> hides;
    bool visible = false;
};
// Global, since the hooks outlive the function that installs them; installWaitHooks() empties it
// for each Program.
WaitLog waitLog;

// Replaces the real wait window by three recorders: show, bring to front and hide. A nested hide
// is logged but leaves the window visible; the outermost one takes it away.
void installWaitHooks()
{
    waitLog = WaitLog();
    setWaitHooks({[](const QString& text) {
                      waitLog.shown << text;
                      waitLog.visible = true;
                  },
                  [] { ++waitLog.broughtToFront; },
                  [](bool nested) {
                      waitLog.hides << nested;
                      if (!nested)
                          waitLog.visible = false;
                  }});
}

// The program's data module and report module on the desk's database.
struct Program : Desk
{
    // Declared before rdm, so it is destroyed after it; the database of the base outlives both.
    TDM dm;
    TRDM rdm;
    QStringList opened;
    // Read at each call of the opener, so a test can change it after construction.
    bool openerResult = true;

    // The settings are filled before OpenDB, which is given neither path nor password. The
    // pointers DM and RDM are set once the database is open.
    Program()
    {
        settings().DBPath = path;
        settings().DBPassword = DeskPassword;
        settings().AppDir = appDir;
        QString error;
        dm.OpenDB(error);
        if (!error.isEmpty())
            qFatal("OpenDB: %s", qPrintable(error));
        DM = &dm;
        RDM = &rdm;
        rdm.setDocumentsFolder(docsDir);
        // Notes the path instead of starting a word processor. Capturing this is sound because rdm
        // is a member and cannot outlive the object.
        rdm.setDocumentOpener([this](const QString& document) {
            opened << document;
            return openerResult;
        });
        // Done last, so that messages and wait windows from the opening are not counted as the
        // print's.
        clearShownMessages();
        installWaitHooks();
    }
    // The globals are cleared while the modules still exist; the members are destroyed after this
    // body.
    ~Program()
    {
        RDM = nullptr;
        DM = nullptr;
        setWaitHooks({});
    }
    // A failed QVERIFY marks the test as failed but returns from this helper alone; the caller
    // goes on.
    void select(int agreement) { QVERIFY(dm.qrRntAgrLst.locate(QStringLiteral("RntAgrID"), agreement)); }
    // The documents folder may not exist yet; the list is then empty, which is also the answer for
    // "nothing saved".
    QStringList savedFiles() const { return QDir(docsDir).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    // grouped() and the expected decimal commas need this locale even in tests that build no Desk.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Both texts are computed while the rows are built, so a single comparison serves all the
    // functions of AgreementTexts.
    void valueTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const QVariant noon = at(QStringLiteral("2019-12-06 12:05:09"));
        // 12345678900 ten-thousandths are 1234567.89.
        QTest::newRow("money grouped")
            << AgreementTexts::moneyText(QVariant::fromValue(Money::fromUnits(12345678900)))
            << grouped(QStringLiteral("1 234 567,89"));
        // 1005 units are 0.1005, which is cut to two decimals as 0,10.
        QTest::newRow("money rounded")
            << AgreementTexts::moneyText(QVariant::fromValue(Money::fromUnits(1005)))
            << QStringLiteral("0,10");
        // Missing money prints as zero, whereas a missing date prints as dashes.
        QTest::newRow("null money") << AgreementTexts::moneyText(QVariant()) << QStringLiteral("0,00");
        QTest::newRow("date") << AgreementTexts::dateText(noon) << QStringLiteral("06.12.2019");
        QTest::newRow("time") << AgreementTexts::timeText(noon) << formatTime(noon.toDateTime());
        // A time of exactly midnight counts as no time and is left off; any other is added after a
        // blank, as in the next row.
        QTest::newRow("date-time at midnight")
            << AgreementTexts::dateTimeText(at(QStringLiteral("2019-12-06 00:00:00")))
            << QStringLiteral("06.12.2019");
        QTest::newRow("date-time at 18:30")
            << AgreementTexts::dateTimeText(at(QStringLiteral("2019-12-06 18:30:00")))
            << QStringLiteral("06.12.2019 ") +
                   formatTime(dateTimeFromStorage(QStringLiteral("2019-12-06 18:30:00")));
        QTest::newRow("null date") << AgreementTexts::dateText(QVariant()) << QStringLiteral(" --- ");
        QTest::newRow("null time") << AgreementTexts::timeText(QVariant()) << QStringLiteral(" --- ");
        QTest::newRow("null date-time")
            << AgreementTexts::dateTimeText(QVariant()) << QStringLiteral(" --- ");
        // 30.12.1899 is day zero and stands for no date, and so does everything before it. The day
        // after is the first that prints.
        QTest::newRow("day zero") << AgreementTexts::dateText(at(QStringLiteral("1899-12-30 00:00:00")))
                                  << QStringLiteral(" --- ");
        QTest::newRow("before day zero")
            << AgreementTexts::timeText(at(QStringLiteral("1800-01-01 10:00:00"))) << QStringLiteral(" --- ");
        QTest::newRow("day one") << AgreementTexts::dateText(at(QStringLiteral("1899-12-31 00:00:00")))
                                 << QStringLiteral("31.12.1899");
        // The parts are joined by single blanks and the serial number goes into brackets. Empty
        // parts vanish together with their blank or brackets, as the next three rows show.
        QTest::newRow("description, all four")
            << AgreementTexts::positionDescription(QStringLiteral("Перфоратор"), QStringLiteral("Bosch"),
                                                   QStringLiteral("GBH 2-26"), QStringLiteral("0123"))
            << QStringLiteral("Перфоратор Bosch GBH 2-26 (SN: 0123)");
        QTest::newRow("description, brand and model empty")
            << AgreementTexts::positionDescription(QStringLiteral("Перфоратор"), QString(), QString(),
                                                   QStringLiteral("123"))
            << QStringLiteral("Перфоратор (SN: 123)");
        QTest::newRow("description, only model")
            << AgreementTexts::positionDescription(QString(), QString(), QStringLiteral("X1"), QString())
            << QStringLiteral("X1");
        QTest::newRow("description, nothing")
            << AgreementTexts::positionDescription(QString(), QString(), QString(), QString()) << QString();
        QTest::newRow("file name") << AgreementTexts::documentFileName(
                                          QStringLiteral("15"), at(QStringLiteral("2019-12-03 10:30:00")))
                                   << QStringLiteral("Договор № 15 от 03.12.2019.docx");
        // Slash, colon and quotes cannot be relied on in file names, so each becomes an
        // underscore: A/7:"x" turns into A_7__x_. Without a date the whole "от ..." part is
        // dropped.
        QTest::newRow("file name, unsafe number")
            << AgreementTexts::documentFileName(QStringLiteral("A/7:\"x\""), QVariant())
            << QStringLiteral("Договор № A_7__x_.docx");
    }

    void valueTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The planned days by the desk's rules (a grace of an hour, at least a day); the old
    // rounding to the nearest day printed 0 for 12 hours and 2 for 2 days 3 hours.
    void daysCount_data()
    {
        QTest::addColumn<QString>("handedOut");
        QTest::addColumn<QString>("returnDue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("d 10:00 to d+3 09:00") << "2019-12-03 10:00:00"
                                              << "2019-12-06 09:00:00"
                                              << "3";
        QTest::newRow("12 hours: a started day") << "2019-12-03 10:00:00"
                                                 << "2019-12-03 22:00:00"
                                                 << "1";
        QTest::newRow("24 hours and the grace") << "2019-12-03 10:00:00"
                                                << "2019-12-04 11:00:00"
                                                << "1";
        QTest::newRow("a minute past the grace") << "2019-12-03 10:00:00"
                                                 << "2019-12-04 11:01:00"
                                                 << "2";
        QTest::newRow("2 days 3 hours") << "2019-12-03 10:00:00"
                                        << "2019-12-05 13:00:00"
                                        << "3";
        QTest::newRow("one second: the minimum") << "2019-12-03 00:00:00"
                                                 << "2019-12-03 00:00:01"
                                                 << "1";
        QTest::newRow("same moment") << "2019-12-03 10:00:00"
                                     << "2019-12-03 10:00:00"
                                     << " --- ";
        QTest::newRow("return before hand-out") << "2019-12-06 10:00:00"
                                                << "2019-12-03 10:00:00"
                                                << " --- ";
        QTest::newRow("no return date") << "2019-12-03 10:00:00"
                                        << ""
                                        << " --- ";
        QTest::newRow("no hand-out date") << ""
                                          << "1900-01-09 00:00:00"
                                          << " --- ";
    }

    void daysCount()
    {
        QFETCH(QString, handedOut);
        QFETCH(QString, returnDue);
        QFETCH(QString, expected);
        QCOMPARE(AgreementTexts::daysCountText(RentalRules(), at(handedOut), at(returnDue)), expected);
    }

    void graceTexts_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringLiteral("0 мин");
        QTest::newRow("an hour") << 60 << QStringLiteral("1 ч");
        QTest::newRow("half an hour") << 30 << QStringLiteral("30 мин");
        QTest::newRow("an hour and a half") << 90 << QStringLiteral("1 ч 30 мин");
    }

    void graceTexts()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(AgreementTexts::graceText(minutes), text);
    }

    // The printed agreement counts its days by the desk's rules as the database keeps them.
    void daysCountPrinted_data()
    {
        QTest::addColumn<QString>("returnDue");
        QTest::addColumn<int>("grace");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12 hours") << "2019-12-03 22:00:00" << 60 << "1";
        QTest::newRow("24 hours and the grace") << "2019-12-04 11:00:00" << 60 << "1";
        QTest::newRow("24 hours and the grace, no grace kept") << "2019-12-04 11:00:00" << 0 << "2";
        QTest::newRow("2 days 3 hours") << "2019-12-05 13:00:00" << 60 << "3";
        QTest::newRow("2 days 3 hours, a grace of 3 hours") << "2019-12-05 13:00:00" << 180 << "2";
    }

    void daysCountPrinted()
    {
        QFETCH(QString, returnDue);
        QFETCH(int, grace);
        QFETCH(QString, expected);
        Desk desk;
        desk.exec(QStringLiteral("UPDATE RntAgr SET RtnDt = '%1' WHERE RntAgrID = 1;"
                                 "UPDATE CalcRule SET GraceMin = %2;")
                      .arg(returnDue)
                      .arg(grace));
        const QString templatePath = desk.dir.filePath(QStringLiteral("days.dotx"));
        docxfixture::Options options;
        options.isTemplate = true;
        docxfixture::writePackage(templatePath,
                                  "<w:p><w:r><w:t>[DaysCnt]|[GraceTm]</w:t></w:r></w:p><w:sectPr/>", options);
        const auto db = desk.connect();
        AgreementFiller filler(*db);
        filler.read(1);
        QCOMPARE(filler.fill(templatePath).bodyText().trimmed(),
                 expected + QLatin1Char('|') + AgreementTexts::graceText(grace));
    }

    // Takes the filler through its full course: read() loads the agreement, fill() returns a
    // document built from the template, and save() writes it. The checks run on the file opened
    // again, not on the document in memory.
    void fillsTheAgreement()
    {
        Desk desk;
        const auto db = desk.connect();
        AgreementFiller filler(*db);
        filler.read(1);
        QCOMPARE(filler.number(), QStringLiteral("15"));
        const QString path = desk.dir.filePath(QStringLiteral("out.docx"));
        filler.fill(desk.appDir + QStringLiteral("agr.dotx")).save(path);
        // The filler's two queries must be closed after a fill, so that they do not hold the
        // database.
        QVERIFY(!filler.qrRpt1_1.isActive() && !filler.qrRpt1_2.isActive());

        const Document doc = Document::open(path);
        QCOMPARE(doc.rowCount(1), 4);
        const QStringList numbers{doc.cellText(1, 2, 1), doc.cellText(1, 3, 1), doc.cellText(1, 4, 1)};
        QCOMPARE(numbers, QStringList({"1", "2", "3"}));
        QCOMPARE(doc.cellText(1, 2, 2), QStringLiteral("Перфоратор Bosch GBH 2-26 (SN: 0123)"));
        QCOMPARE(doc.cellText(1, 3, 2), QStringLiteral("Перфоратор (SN: 123)"));
        // The third tool has nothing to describe, yet it keeps its row and number.
        QCOMPARE(doc.cellText(1, 4, 2), QString());
        // Rate, paid, market value.
        QCOMPARE(doc.cellText(1, 2, 3), grouped(QStringLiteral("1 500,50")));
        QCOMPARE(doc.cellText(1, 2, 4), grouped(QStringLiteral("1 000,00")));
        QCOMPARE(doc.cellText(1, 2, 5), grouped(QStringLiteral("120 000,00")));
        // From here on the stored NULLs: position 2 has no payment and position 3 no rate. The
        // market value of position 3 is 1000000 units, so 100,00.
        QCOMPARE(doc.cellText(1, 3, 4), QStringLiteral("0,00"));
        QCOMPARE(doc.cellText(1, 4, 3), QStringLiteral("0,00"));
        QCOMPARE(doc.cellText(1, 4, 5), QStringLiteral("100,00"));

        const QString body = doc.bodyText();
        QVERIFY2(!body.contains(QLatin1Char('[')), qPrintable(body));
        const QDateTime returned = dateTimeFromStorage(QStringLiteral("2019-12-06 18:30:00"));
        // 1 750,50 is the sum of the rates 1500.50 and 250.00, the missing third counting as zero.
        // The last text is the actual return, date and time together.
        for (const QString& expected :
             QStringList{QStringLiteral("Иванов Иван Иванович"), QStringLiteral("4510 123456"),
                         QStringLiteral("555-12-34"), QStringLiteral("г. Москва, ул. Ленина, д. 1"),
                         grouped(QStringLiteral("1 750,50")), QStringLiteral("03.12.2019"),
                         formatTime(dateTimeFromStorage(QStringLiteral("2019-12-03 10:30:00"))),
                         formatTime(dateTimeFromStorage(QStringLiteral("2019-12-06 09:00:00"))),
                         QStringLiteral("06.12.2019 ") + formatTime(returned)})
            QVERIFY2(body.contains(expected), qPrintable(expected + QStringLiteral(" in ") + body));
    }

    // "Итого тариф в сутки" adds the positions' rates within the range money holds; a total
    // beyond it stops the printing with a message, never printing a number wrapped round.
    void dailyTariffTotalStaysInRange_data()
    {
        QTest::addColumn<qint64>("first"); // the rates of the first two positions, in units
        QTest::addColumn<qint64>("second");
        QTest::addColumn<QString>("total"); // printed; empty when refused
        constexpr qint64 max = Money::MaxUnits;
        QTest::newRow("up to the limit")
            << max - 1 << qint64(1) << grouped(QStringLiteral("922 337 203 685 477,58"));
        QTest::newRow("down to the negative limit")
            << -max + 1 << qint64(-1) << grouped(QStringLiteral("-922 337 203 685 477,58"));
        QTest::newRow("two large rates") << max / 2 + 1 << max / 2 + 1 << QString();
        QTest::newRow("a rate past the negative limit") << -max << qint64(-1) << QString();
    }

    void dailyTariffTotalStaysInRange()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        QFETCH(QString, total);
        Desk desk;
        const auto db = desk.connect();
        db->exec(QStringLiteral("UPDATE ArgObj SET RntPrc = %1 WHERE Agr = 1 AND Obj = 1; "
                                "UPDATE ArgObj SET RntPrc = %2 WHERE Agr = 1 AND Obj = 2")
                     .arg(first)
                     .arg(second));
        AgreementFiller filler(*db);
        filler.read(1);
        const QString path = desk.dir.filePath(QStringLiteral("out.docx"));
        if (total.isEmpty()) {
            try {
                filler.fill(desk.appDir + QStringLiteral("agr.dotx"));
                QFAIL("a total beyond the range was printed");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.message(), QStringLiteral("Сумма в поле «Итого тариф в сутки» слишком велика."));
            }
            QVERIFY(!filler.qrRpt1_1.isActive() && !filler.qrRpt1_2.isActive());
            return;
        }
        filler.fill(desk.appDir + QStringLiteral("agr.dotx")).save(path);
        const QString body = Document::open(path).bodyText();
        QVERIFY2(body.contains(QStringLiteral("Итого тариф в сутки: ") + total), qPrintable(body));
    }

    // The heading of our template carries the agreement's number; " --- " when it has none.
    void agreementNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("heading");
        QTest::newRow("number") << "15"
                                << "Договор аренды № 15 от 03.12.2019";
        QTest::newRow("letters") << "А-15/2019"
                                 << "Договор аренды № А-15/2019 от 03.12.2019";
        // The dashes bring a blank on either side and the template has its own, which makes two
        // blanks before and after.
        QTest::newRow("none") << ""
                              << "Договор аренды №  ---  от 03.12.2019";
    }
    void agreementNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, heading);
        Desk desk;
        const auto db = desk.connect();
        const auto update = db->prepare(QStringLiteral("UPDATE RntAgr SET N = :n WHERE RntAgrID = 1"));
        // An empty number is stored as NULL, the case in which the heading shows dashes.
        update->bind(QStringLiteral("n"), number.isEmpty() ? QVariant() : QVariant(number));
        update->exec();
        AgreementFiller filler(*db);
        filler.read(1);
        const Document doc = filler.fill(desk.appDir + QStringLiteral("agr.dotx"));
        // The heading is the first paragraph, thus the text before the first line break.
        QCOMPARE(doc.bodyText().section(QLatin1Char('\n'), 0, 0), heading);
    }

    void aLongNumberIsCutInTheFileNameOnly_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("255 Cyrillic letters") << QString(255, QChar(u'Ж'));
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x94\xA8").repeated(200);
        QTest::newRow("blanks where it is cut") << QStringLiteral("А-") + QString(80, QChar(u'Ж')) +
                                                       QString(100, QLatin1Char(' ')) +
                                                       QStringLiteral("конец");
    }

    // A number as long as the store allows makes a file name no file system takes: the name
    // holds its beginning and "…", the document the whole number; printing it twice gives " (2)".
    void aLongNumberIsCutInTheFileNameOnly()
    {
        QFETCH(QString, number);
        Program p;
        const auto db = p.connect();
        const auto update = db->prepare(QStringLiteral("UPDATE RntAgr SET N = :n WHERE RntAgrID = 1"));
        update->bind(QStringLiteral("n"), QVariant(number));
        update->exec();
        p.dm.qrRntAgrLst.refresh();
        p.select(1);
        p.rdm.PrintAgreement();
        p.rdm.PrintAgreement();
        QCOMPARE(shownMessages().size(), 0);
        QCOMPARE(p.opened.size(), 2);
        const QString name = QFileInfo(p.opened.first()).fileName();
        QVERIFY2(name.toUtf8().size() <= AgreementTexts::MaxDocumentFileNameBytes, qPrintable(name));
        QVERIFY2(name.endsWith(QStringLiteral("… от 03.12.2019.docx")), qPrintable(name));
        const QString kept = name.section(QStringLiteral(" № "), 1).section(QStringLiteral("…"), 0, 0);
        QVERIFY2(kept.size() > 50 && number.startsWith(kept), qPrintable(name)); // no character split
        QVERIFY(!kept.endsWith(QLatin1Char(' ')));
        QCOMPARE(QFileInfo(p.opened.last()).fileName(), name.chopped(5) + QStringLiteral(" (2).docx"));
        QCOMPARE(Document::open(p.opened.first()).bodyText().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Договор аренды № ") + number + QStringLiteral(" от 03.12.2019"));
    }

    // A client without passport, address or telephone leaves no dangling ", " in our template.
    void partiesWithoutParticulars_data()
    {
        // Each row is the SET part of an UPDATE on the client.
        QTest::addColumn<QString>("update");
        QTest::newRow("no telephone") << "Tel = NULL";
        QTest::newRow("no address") << "Adr = NULL";
        QTest::newRow("neither") << "Tel = NULL, Adr = NULL";
        QTest::newRow("nothing but the name") << "Tel = NULL, Adr = NULL, Psprt = NULL";
    }
    void partiesWithoutParticulars()
    {
        QFETCH(QString, update);
        Desk desk;
        desk.exec(QStringLiteral("UPDATE Clnt SET ") + update);
        const auto db = desk.connect();
        AgreementFiller filler(*db);
        filler.read(1);
        const QString body = filler.fill(desk.appDir + QStringLiteral("agr.dotx")).bodyText();
        // Looks for a comma, colon or semicolon followed, across blanks at most, by another mark,
        // and for a comma at the end of a line. A text like "тел.: , " is caught by the first
        // part. MultilineOption makes $ match at each line end, not just at the end of the body.
        const QRegularExpression dangling(QStringLiteral("[,:;]\\s*[,.;]|,\\s*$"),
                                          QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = dangling.match(body);
        // Shows 120 characters, starting 60 before the match. Without a match capturedStart() is
        // -1, and the maximum keeps the start from going below 0.
        QVERIFY2(!m.hasMatch(), qPrintable(body.mid(std::max<qsizetype>(0, m.capturedStart() - 60), 120)));
        // When particulars are missing, the name must be followed directly by the words that close
        // the party's description.
        QVERIFY(
            body.contains(QStringLiteral("Иванов Иван Иванович, именуемый(ая) в дальнейшем «Арендатор»")));
    }

    // The placeholder texts end up where the template puts them; checked on a template of our
    // own so that each value stands alone.
    void templateShapes_data()
    {
        // The tools table is recognised by its shape, 5 columns by 2 rows. With three positions it
        // grows to 4 rows: the heading and one for each position.
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("tariff");
        QTest::newRow("5 x 2 table is filled") << docxfixture::toolsTable() << 4 << "1 750,50";
        // Without a table that can be filled the tariff prints as 0,00, although the positions
        // have rates; the sum appears together with the filled rows.
        QTest::newRow("no table") << QByteArray() << 0 << "0,00";
        QByteArray threeRows = docxfixture::toolsTable();
        // Copies the text from the start of the last row up to the closing table tag and inserts
        // it before that tag, so the table has three rows.
        const qsizetype lastRow = threeRows.lastIndexOf("<w:tr>");
        threeRows.insert(threeRows.lastIndexOf("</w:tbl>"),
                         threeRows.mid(lastRow, threeRows.lastIndexOf("</w:tbl>") - lastRow));
        QTest::newRow("5 x 3 table is left alone") << threeRows << 3 << "0,00";
    }

    void templateShapes()
    {
        QFETCH(QByteArray, table);
        QFETCH(int, rowsAfter);
        QFETCH(QString, tariff);
        Desk desk;
        const QString templatePath = desk.dir.filePath(QStringLiteral("own.dotx"));
        docxfixture::Options options;
        options.isTemplate = true;
        docxfixture::writePackage(
            templatePath,
            "<w:p><w:r><w:t>[ClntNm]|[AgrTrf]|[AgrDpst]|[AgrDt]|[AgrTime]|[IssDt]|"
            "[IssTime]|[RtnDt]|[RtnTime]|[FactRtnDt]|[DaysCnt]|[clntTEL]</w:t></w:r></w:p>" +
                table + "<w:sectPr/>",
            options);
        const auto db = desk.connect();
        AgreementFiller filler(*db);
        filler.read(1);
        const Document doc = filler.fill(templatePath);
        // Without a table there is no table 1 to ask for its rows, so 0 is used instead.
        QCOMPARE(doc.tableCount() > 0 ? doc.rowCount(1) : 0, rowsAfter);
        const QString time1030 = formatTime(dateTimeFromStorage(QStringLiteral("2019-12-03 10:30:00")));
        const QString time1000 = formatTime(dateTimeFromStorage(QStringLiteral("2019-12-03 10:00:00")));
        const QString time0900 = formatTime(dateTimeFromStorage(QStringLiteral("2019-12-06 09:00:00")));
        const QString time1830 = formatTime(dateTimeFromStorage(QStringLiteral("2019-12-06 18:30:00")));
        const QString expected = QStringList{QStringLiteral("Иванов Иван Иванович"),
                                             grouped(tariff),
                                             QStringLiteral("0,00"),
                                             QStringLiteral("03.12.2019"),
                                             time1030,
                                             QStringLiteral("03.12.2019"),
                                             time1000,
                                             QStringLiteral("06.12.2019"),
                                             time0900,
                                             QStringLiteral("06.12.2019 ") + time1830,
                                             QStringLiteral("3"),
                                             QStringLiteral("555-12-34")}
                                     .join(QLatin1Char('|'));
        // The placeholder paragraph comes before the table, so it is the first line of the body.
        QCOMPARE(doc.bodyText().section(QLatin1Char('\n'), 0, 0), expected);
    }

    // Agreement 2 has a position but no client, and agreement 3 a client but no positions: either
    // lack alone is enough for a refusal. A null key is what an empty list would supply.
    void readRefusesAgreementsWithoutData_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::newRow("no key") << QVariant();
        QTest::newRow("no such agreement") << QVariant(99);
        QTest::newRow("no client") << QVariant(2);
        QTest::newRow("no positions") << QVariant(3);
    }

    void readRefusesAgreementsWithoutData()
    {
        QFETCH(QVariant, key);
        Desk desk;
        const auto db = desk.connect();
        AgreementFiller filler(*db);
        try {
            filler.read(key);
            QFAIL("no error raised");
        } catch (const NoDataError& error) {
            QCOMPARE(error.message(), QStringLiteral("Нет данных для вывода в договор."));
        }
        // A refused read closes its queries too, and the filler does not keep half an agreement.
        QVERIFY(!filler.qrRpt1_1.isActive() && !filler.qrRpt1_2.isActive());
    }

    void printSavesAndOpensNewDocuments()
    {
        Program p;
        p.select(1);
        QCOMPARE(p.rdm.documentsFolder(), p.docsDir);
        p.rdm.PrintAgreement();
        QCOMPARE(shownMessages().size(), 0);
        // The documents folder did not exist before, so the print has created it.
        QCOMPARE(p.savedFiles(), QStringList{QStringLiteral("Договор № 15 от 03.12.2019.docx")});
        QCOMPARE(p.opened,
                 QStringList{QDir(p.docsDir).filePath(QStringLiteral("Договор № 15 от 03.12.2019.docx"))});
        QCOMPARE(p.rdm.lastDocumentPath(), p.opened.first());
        // One print shows one wait window, brings it to the front once and ends with it hidden; no
        // hide was a nested one.
        QCOMPARE(waitLog.shown, QStringList{QStringLiteral("Ждите, выполняется заполнение документа....")});
        QCOMPARE(waitLog.broughtToFront, 1);
        QVERIFY(!waitLog.visible);
        QVERIFY(!waitLog.hides.contains(true));
        QCOMPARE(Document::open(p.opened.first()).cellText(1, 4, 1), QStringLiteral("3"));

        // A second print never overwrites the first document.
        p.rdm.PrintAgreement();
        p.rdm.PrintAgreement();
        QCOMPARE(p.opened.size(), 3);
        // A taken name gets a number before the extension, starting at (2) and going on to the
        // next free one.
        QCOMPARE(QFileInfo(p.opened.at(1)).fileName(), QStringLiteral("Договор № 15 от 03.12.2019 (2).docx"));
        QCOMPARE(QFileInfo(p.opened.at(2)).fileName(), QStringLiteral("Договор № 15 от 03.12.2019 (3).docx"));
        QCOMPARE(p.savedFiles().size(), 3);
        QVERIFY(!waitLog.visible);

        // Without the documents folder set, the user's documents folder is used.
        p.rdm.setDocumentsFolder(QString());
        // Without a folder set, the end of the path alone is compared, since the rest depends on
        // the user's account.
        QVERIFY(p.rdm.documentsFolder().endsWith(QStringLiteral("/Договоры")));
    }

    // A printed agreement holds passport data: it is the user's alone, whatever the umask.
    void printedDocumentIsTheUsersOnly_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("folder created") << false;
        QTest::newRow("folder there") << true;
    }
    void printedDocumentIsTheUsersOnly()
    {
        QFETCH(bool, folderExists);
        Program p;
        // With the mask 022 an ordinary new file would get mode 0644, readable by everybody. The
        // expected 0600 can therefore come only from the program. umask returns the previous mask,
        // kept for restoring.
        const mode_t userMask = ::umask(022);
        if (folderExists)
            QVERIFY(QDir().mkpath(p.docsDir));
        p.select(1);
        p.rdm.PrintAgreement();
        ::umask(userMask);
        QCOMPARE(shownMessages().size(), 0);
        QCOMPARE(p.opened.size(), 1);
        // Qt reports the rights of the owner and of the current user separately. The test owns the
        // file, so both sets of flags are present and both belong in the comparison.
        const QFile::Permissions owner =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFileInfo(p.opened.first()).permissions(), owner);
        const QFile::Permissions folder = QFileInfo(p.docsDir).permissions();
        // A folder made beforehand under mask 022 has mode 0755 and stays readable for others. One
        // that the print creates gets 0700, the owner's rights plus the right to enter it.
        if (folderExists)
            QVERIFY(folder & QFile::ReadOther); // a folder the user made is left as it is
        else
            QCOMPARE(folder, owner | QFile::ExeOwner | QFile::ExeUser);
        // Nothing else was created with the narrow mask: the umask is the user's again.
        const mode_t now = ::umask(userMask);
        QCOMPARE(now, userMask);
    }

    void printedValuesAreRussianWhateverTheLocale_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US";
    }
    void printedValuesAreRussianWhateverTheLocale()
    {
        QFETCH(QString, machine);
        // Set before the Program is built, so that the modules are constructed under the foreign
        // locale as well.
        QLocale::setDefault(QLocale(machine));
        Program p;
        QLocale::setDefault(QLocale(machine)); // the fixture sets Russian for itself
        p.select(1);
        p.rdm.PrintAgreement();
        // Put back before the checks: grouped() takes its separator from the default locale, and a
        // failing check must not leave the foreign one to later tests.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(p.opened.size(), 1);
        const Document doc = Document::open(p.opened.first());
        QCOMPARE(doc.cellText(1, 2, 3), grouped(QStringLiteral("1 500,50")));
        QCOMPARE(doc.cellText(1, 2, 5), grouped(QStringLiteral("120 000,00")));
        const QString body = doc.bodyText();
        // These times are literals, not results of formatTime, so a format taken from the
        // machine's locale would show up here.
        for (const QString& expected : {QStringLiteral("03.12.2019"), QStringLiteral("06.12.2019 18:30:00"),
                                        QStringLiteral("10:30:00"), grouped(QStringLiteral("1 750,50"))})
            QVERIFY2(body.contains(expected), qPrintable(expected + QStringLiteral(" in ") + body));
    }

    void printWithoutAnOpenerKeepsTheDocument()
    {
        Program p;
        // The opener is still called but reports failure. The saved document has to stay, since
        // the message tells the user where to find it.
        p.openerResult = false;
        p.select(1);
        p.rdm.PrintAgreement();
        QCOMPARE(p.opened.size(), 1);
        QVERIFY(QFileInfo::exists(p.opened.first()));
        const QList<ShownMessage> messages = shownMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().type, MessageType::Error);
        QCOMPARE(messages.first().text,
                 QStringLiteral("Не удалось открыть документ в текстовом редакторе.\n\r"
                                "Документ сохранён: ") +
                     QDir::toNativeSeparators(p.opened.first()));
        // The wait window must be gone on this path too, or it would remain beside the error
        // message.
        QVERIFY(!waitLog.visible);
    }

    void printFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("type");
        // For a warning this is the whole text; for an error it is the beginning, with details of
        // the cause after it.
        QTest::addColumn<QString>("textStart");
        const QString noData = QStringLiteral("Нет данных для вывода в договор.");
        QTest::newRow("no client") << "agreement 2" << int(MessageType::Warning) << noData;
        QTest::newRow("no positions") << "agreement 3" << int(MessageType::Warning) << noData;
        QTest::newRow("empty list") << "empty list" << int(MessageType::Warning) << noData;
        QTest::newRow("template missing") << "no template" << int(MessageType::Error) << rstr::rs020();
        QTest::newRow("template not a zip") << "bad template" << int(MessageType::Error) << rstr::rs020();
    }

    void printFailures()
    {
        QFETCH(QString, situation);
        QFETCH(int, type);
        QFETCH(QString, textStart);
        Program p;
        const QString templatePath = p.appDir + QStringLiteral("agr.dotx");
        // Agreement 1 can be printed, so in the two template cases the template is the one thing
        // that is wrong. The other cases change the selection or empty the list.
        p.select(1);
        if (situation == QLatin1String("agreement 2")) {
            p.select(2);
        } else if (situation == QLatin1String("agreement 3")) {
            p.select(3);
        } else if (situation == QLatin1String("empty list")) {
            // No agreement has the key -1, so the filter leaves the list without a current record.
            p.dm.qrRntAgrLst.setFilter(QStringLiteral("RntAgrID = -1"));
            p.dm.qrRntAgrLst.setFiltered(true);
            QVERIFY(p.dm.qrRntAgrLst.isEmpty());
        } else if (situation == QLatin1String("no template")) {
            QVERIFY(QFile::remove(templatePath));
        } else {
            // The template exists but is not a zip package. The file is closed at the end of this
            // block, before the print reads it.
            QFile file(templatePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a package");
        }
        p.rdm.PrintAgreement();

        const QList<ShownMessage> messages = shownMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(int(messages.first().type), type);
        QVERIFY2(messages.first().text.startsWith(textStart), qPrintable(messages.first().text));
        // An error must say more than its fixed beginning, while a warning must match to the
        // letter.
        if (type == int(MessageType::Error)) // the engine's message follows
            QVERIFY(messages.first().text.size() > textStart.size());
        else
            QCOMPARE(messages.first().text, textStart);
        // A failed print leaves no document behind and does not call the opener.
        QVERIFY(p.opened.isEmpty());
        QVERIFY(p.savedFiles().isEmpty());
        // The window had already been shown when the failure came, so each failing path has to
        // hide it again.
        QCOMPARE(waitLog.shown.size(), 1);
        QVERIFY(!waitLog.hides.isEmpty());
        QVERIFY(!waitLog.visible);
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
