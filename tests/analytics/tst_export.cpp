#include "analytics/ReportError.h"
#include "analytics/ReportExport.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "report/docx/Package.h"
#include "report/docx/XlsxReader.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;

namespace {

// A table of every kind of value, with texts a spreadsheet would run and a missing value.
ReportTable sample()
{
    ReportTable t;
    t.title = QStringLiteral("Просроченные: договоры [1/2]");
    t.addColumn(QStringLiteral("Клиент"), ReportTable::Kind::Text);
    t.addColumn(QStringLiteral("Долг"), ReportTable::Kind::Money);
    t.addColumn(QStringLiteral("Дней"), ReportTable::Kind::Integer);
    t.addColumn(QStringLiteral("Дней в аренде"), ReportTable::Kind::Days);
    t.addColumn(QStringLiteral("Вернуть до"), ReportTable::Kind::DateTime);
    t.rows.push_back({QStringLiteral("=HYPERLINK(\"x\")"), QVariant::fromValue(Money::fromUnits(12345678)),
                      qint64(9), 10.125, makeDateTime(QDate(2026, 3, 12), QTime(9, 0))});
    t.rows.push_back({QStringLiteral("ООО \"Монолит\"; склад"), QVariant::fromValue(Money::fromUnits(-5000)),
                      qint64(0), 0.0, QVariant()});
    t.rows.push_back({QStringLiteral("+7 (903) 111-22-33"), QVariant::fromValue(Money()), QVariant(), 1.0,
                      makeDateTime(QDate(2026, 1, 1))});
    return t;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void csvReadBack();
    void xlsxReadBack();
    void unwritableFile();
};

// One header line, one line per row; texts that would run as formulas are kept as texts.
void TestExport::csvReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("late.csv"));
    reportexport::writeCsv(sample(), file);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5); // four lines and the empty rest after the last line break
    QCOMPARE(lines[0], QStringLiteral("Клиент;Долг;Дней;Дней в аренде;Вернуть до"));
    QCOMPARE(lines[1], QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\";1234,57;9;10,1;12.03.2026 09:00:00"));
    QCOMPARE(lines[2], QStringLiteral("\"ООО \"\"Монолит\"\"; склад\";-0,50;0;0,0;"));
    QCOMPARE(lines[3], QStringLiteral("+7 (903) 111-22-33;0,00;;1,0;01.01.2026 00:00:00"));
    QCOMPARE(lines[4], QString());
}

// The workbook is read back with the program's own readers: its sheets' names, texts as texts
// (a formula's text too), money exact, numbers and dates as the sheet shows them, nothing for a
// missing value.
void TestExport::xlsxReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("late.xlsx"));
    ReportTable buckets;
    buckets.title = QStringLiteral("Просрочки по срокам");
    buckets.addColumn(QStringLiteral("Просрочка"), ReportTable::Kind::Text);
    reportexport::writeXlsx({sample(), buckets}, file);
    const docx::Package package = docx::Package::read(file);
    QVERIFY(package.contains(QStringLiteral("xl/worksheets/sheet2.xml")));
    const QString workbook = QString::fromUtf8(package.part(QStringLiteral("xl/workbook.xml")));
    // A sheet's name holds none of []:*?/\.
    QVERIFY2(workbook.contains(QStringLiteral("name=\"Просроченные договоры 12\"")), qPrintable(workbook));
    QVERIFY(workbook.contains(QStringLiteral("name=\"Просрочки по срокам\"")));

    const std::vector<docx::XlsxReader::Row> rows = docx::XlsxReader::readFirstSheet(file);
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[0].cells, (QStringList{"Клиент", "Долг", "Дней", "Дней в аренде", "Вернуть до"}));
    QCOMPARE(rows[1].cells.at(0), QStringLiteral("=HYPERLINK(\"x\")"));
    QCOMPARE(rows[1].cells.at(1), QStringLiteral("1234.5678"));
    QCOMPARE(rows[1].cells.at(2), QStringLiteral("9"));
    QCOMPARE(rows[1].cells.at(3), QStringLiteral("10.1"));
    // 12.03.2026 09:00 is day 46093 of the spreadsheet's calendar and 9/24 of it.
    QCOMPARE(rows[1].cells.at(4), QStringLiteral("46093.375"));
    QCOMPARE(rows[2].cells.at(0), QStringLiteral("ООО \"Монолит\"; склад"));
    QCOMPARE(rows[2].cells.at(1), QStringLiteral("-0.5"));
    QCOMPARE(rows[2].cells.value(4), QString());
    QCOMPARE(rows[3].cells.at(0), QStringLiteral("+7 (903) 111-22-33"));
    QCOMPARE(rows[3].cells.at(2), QString());
    // The formula's text is kept a text: in the cell itself, never as a formula.
    const QString sheet = QString::fromUtf8(package.part(QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(!sheet.contains(QStringLiteral("<f>")));
}

void TestExport::unwritableFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("missing/folder/late.xlsx"));
    try {
        reportexport::writeXlsx({sample()}, file);
        QFAIL("written");
    } catch (const ReportError& error) {
        // The document engine's sentence names the file.
        QVERIFY2(error.message().startsWith(QStringLiteral("Не удалось записать файл")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(file), qPrintable(error.message()));
    }
    QVERIFY_THROWS_EXCEPTION(ReportError, reportexport::writeCsv(sample(), file));
}

QTEST_GUILESS_MAIN(TestExport)

#include "tst_export.moc"
