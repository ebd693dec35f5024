// The return receipt: ret.dotx as built, filled for a return and read back from the saved .docx,
// and saved by the report module like a printed agreement.

#include "base/Settings.h"
#include "data/AgreementReturn.h"
#include "data/Settlement.h"
#include "report/ReceiptFiller.h"
#include "report/TRDM.h"
#include "report/docx/Document.h"
#include "tests/support/DeskFile.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

using namespace arenda;
using namespace testsupport;
using docx::Document;

namespace {

// Agreement № 7 of 01.03.2026, handed out on the 2nd at 10:00 for two days, a perforator at
// 500 руб./сут. and a generator at 300, a deposit of 5 000; late days at 1,5 times the rate and
// 100 руб.
const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Tel) VALUES ('Петров Пётр Петрович', '4510 123456', '555-12-34');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Генератор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc) VALUES (1, 1, 'GBH 2-26', '0123', 5000000), (2, NULL, 'DY6500L', NULL, 3000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES
  ('2026-03-01 18:00:00', '7', 1, '2026-03-02 10:00:00', '2026-03-04 10:00:00', 50000000);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0), (1, 2, 3000000, 0);
UPDATE CalcRule SET LateK = 15000, LateFine = 1000000;
)");

const QDateTime Moment(QDate(2026, 3, 6), QTime(10, 30));

QString plain(QString text)
{
    return text.replace(QChar(0xa0), QLatin1Char(' '));
}

struct Desk : DeskFile
{
    QString appDir;
    QString docsDir;
    AgreementReturn ret;
    AgreementReturn::Totals totals;

    // The perforator comes back four days after the hand-out, damaged; 1 000 paid, the rest
    // from the deposit.
    Desk() : DeskFile(Rows)
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        appDir = dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
        docsDir = dir.filePath(QStringLiteral("Документы/Договоры"));
        QDir().mkpath(appDir);
        if (!QFile::copy(QStringLiteral(ARENDA_RECEIPT_TEMPLATE), appDir + QStringLiteral("ret.dotx")))
            qFatal("cannot copy the receipt template %s", ARENDA_RECEIPT_TEMPLATE);
        const auto db = connect();
        ret.read(*db, readRentalRules(*db), 1, Moment);
        ret.setReturning(1, false);
        ret.setOtherCharge(Money::fromWhole(1500), QStringLiteral("сломан патрон"));
        ret.setPayment(Money::fromWhole(1000));
        ret.setKeepFromDeposit(true);
        totals = ret.totals();
        ret.write(*db, QStringLiteral("касса 1"));
    }
};

} // namespace

class TestReceipt : public QObject
{
    Q_OBJECT

private slots:
    void filledReceiptReadBack();
    void printedLikeAnAgreement();
    void receiptTexts_data();
    void receiptTexts();
};

void TestReceipt::filledReceiptReadBack()
{
    Desk desk;
    const QString out = desk.dir.filePath(QStringLiteral("receipt.docx"));
    ReceiptFiller(desk.ret, desk.totals).fill(QStringLiteral(ARENDA_RECEIPT_TEMPLATE)).save(out);
    if (qEnvironmentVariableIsSet("ARENDA_KEEP_RECEIPT"))
        QFile::copy(out, qEnvironmentVariable("ARENDA_KEEP_RECEIPT"));
    const Document doc = Document::open(out);
    // The tool returned: 4 days, 2 of them late.
    QCOMPARE(doc.rowCount(1), 2);
    const QStringList returned = {
        "1", "Перфоратор Bosch GBH 2-26 (SN: 0123)", "4", "500,00", "1 000,00", "2", "1 700,00"};
    for (int c = 1; c <= 7; ++c)
        QCOMPARE(plain(doc.cellText(1, 2, c)), returned[c - 1]);
    // What was taken: 1 000 of the rent in cash; the late fee and the damage from the deposit.
    const QList<QStringList> payments = {{"1", "Аренда", "1 000,00", ""},
                                         {"2", "Просрочка", "1 700,00", "из залога"},
                                         {"3", "Ущерб и прочее", "1 500,00", "из залога"},
                                         {"4", "Залог удержан", "3 200,00", ""}};
    QCOMPARE(doc.rowCount(2), 1 + int(payments.size()));
    for (int r = 0; r < payments.size(); ++r)
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(plain(doc.cellText(2, r + 2, c)), payments[r][c - 1]);
    const QString text = plain(doc.bodyText());
    QVERIFY2(!text.contains(QLatin1Char('[')), qPrintable(text));
    for (const char* line :
         {"Квитанция о возврате инструмента\nпо договору аренды № 7 от 01.03.2026\n",
          "Арендатор: Петров Пётр Петрович", "Возвращено: 06.03.2026 10:30:00.",
          "начатые сутки длиннее 1 ч — полные, не менее 1 сут.; сутки просрочки: тариф × 1,50 + 100,00 руб.",
          "Ущерб и прочее: сломан патрон\t1 500,00 руб.", "Принято от клиента:\t1 000,00 руб.",
          "Залог на руках до возврата:\t5 000,00 руб.", "Удержано из залога:\t3 200,00 руб.",
          "Возвращено клиенту:\t0,00 руб.", "Остаётся к оплате:\t0,00 руб.",
          "У Арендатора остаётся инструмент по договору: 1 поз."})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);
}

// Saved in the documents folder, readable by the user only, never over another file.
void TestReceipt::printedLikeAnAgreement()
{
    Desk desk;
    settings().AppDir = desk.appDir;
    TRDM rdm;
    rdm.setDocumentsFolder(desk.docsDir);
    QStringList opened;
    rdm.setDocumentOpener([&opened](const QString& path) {
        opened << path;
        return true;
    });
    rdm.PrintReceipt(desk.ret, desk.totals);
    rdm.PrintReceipt(desk.ret, desk.totals);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(QFileInfo(opened[0]).fileName(), QStringLiteral("Квитанция № 7 от 06.03.2026 10-30.docx"));
    QCOMPARE(QFileInfo(opened[1]).fileName(), QStringLiteral("Квитанция № 7 от 06.03.2026 10-30 (2).docx"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(opened[0]).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QVERIFY(plain(Document::open(opened[1]).bodyText()).contains(QStringLiteral("Петров Пётр Петрович")));
}

void TestReceipt::receiptTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    RentalRules rules;
    rules.graceMinutes = 90;
    rules.minimumDays = 2;
    QTest::newRow("rules") << plain(ReceiptFiller::rulesText(rules))
                           << QStringLiteral(
                                  "сутки по 24 ч от выдачи, начатые сутки длиннее 1 ч 30 мин — полные, "
                                  "не менее 2 сут.; сутки просрочки: тариф × 1,00 + 0,00 руб.");
    QTest::newRow("file name without a number")
        << ReceiptFiller::fileName(QString(), Moment) << QStringLiteral("Квитанция от 06.03.2026 10-30.docx");
}

void TestReceipt::receiptTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestReceipt)
#include "tst_receipt.moc"
