#include "analytics/ReportError.h"
#include "analytics/ReportExport.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "report/docx/Package.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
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

struct Cell
{
    QString type;
    QString style;
    QString value; // <v> or the inline string
};

// The cells of a sheet by reference ("B2").
QHash<QString, Cell> cellsOf(const QByteArray& xml)
{
    QHash<QString, Cell> cells;
    QXmlStreamReader reader(xml);
    QString ref;
    Cell cell;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"c") {
            ref = reader.attributes().value(QStringLiteral("r")).toString();
            cell = Cell{reader.attributes().value(QStringLiteral("t")).toString(),
                        reader.attributes().value(QStringLiteral("s")).toString(),
                        {}};
        } else if (reader.isStartElement() && (reader.name() == u"v" || reader.name() == u"t")) {
            cell.value = reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == u"c") {
            cells.insert(ref, cell);
        }
    }
    if (reader.hasError())
        qWarning() << reader.errorString();
    return cells;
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

// The workbook is read back with the program's own zip reader: its parts, the sheet's name, texts
// as inline strings, money exact to the ten-thousandth, dates as serial numbers with a date
// format, nothing for a missing value.
void TestExport::xlsxReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("late.xlsx"));
    ReportTable buckets;
    buckets.title = QStringLiteral("Просрочки по срокам");
    buckets.addColumn(QStringLiteral("Просрочка"), ReportTable::Kind::Text);
    reportexport::writeXlsx({sample(), buckets}, file);
    const docx::Package package = docx::Package::read(file);
    for (const char* part :
         {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
          "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        QVERIFY2(package.contains(QLatin1String(part)), part);
    const QString workbook = QString::fromUtf8(package.part(QStringLiteral("xl/workbook.xml")));
    // A sheet's name holds none of []:*?/\.
    QVERIFY2(workbook.contains(QStringLiteral("name=\"Просроченные договоры 1 2\"")), qPrintable(workbook));
    QVERIFY(workbook.contains(QStringLiteral("name=\"Просрочки по срокам\"")));

    const QHash<QString, Cell> cells = cellsOf(package.part(QStringLiteral("xl/worksheets/sheet1.xml")));
    QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("Клиент"));
    QCOMPARE(cells.value(QStringLiteral("A1")).type, QStringLiteral("inlineStr"));
    QCOMPARE(cells.value(QStringLiteral("A2")).value, QStringLiteral("=HYPERLINK(\"x\")"));
    QCOMPARE(cells.value(QStringLiteral("A2")).type, QStringLiteral("inlineStr")); // a text, never a formula
    QCOMPARE(cells.value(QStringLiteral("B2")).value, QStringLiteral("1234.5678"));
    QVERIFY(cells.value(QStringLiteral("B2")).type.isEmpty());
    QCOMPARE(cells.value(QStringLiteral("B3")).value, QStringLiteral("-0.5000"));
    QCOMPARE(cells.value(QStringLiteral("C2")).value, QStringLiteral("9"));
    QCOMPARE(cells.value(QStringLiteral("D2")).value.toDouble(), 10.125);
    // 12.03.2026 09:00 is day 46093 of the spreadsheet's calendar and 9/24 of it.
    QCOMPARE(cells.value(QStringLiteral("E2")).value, QStringLiteral("46093.375000"));
    QVERIFY(!cells.contains(QStringLiteral("E3")));
    QVERIFY(!cells.contains(QStringLiteral("C4")));
    QCOMPARE(cells.value(QStringLiteral("A4")).value, QStringLiteral("+7 (903) 111-22-33"));
    // The money and the date-time carry formats of their own.
    const QString styles = QString::fromUtf8(package.part(QStringLiteral("xl/styles.xml")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"#,##0.00\"")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"dd.mm.yyyy hh:mm\"")));
    QVERIFY(cells.value(QStringLiteral("B2")).style != cells.value(QStringLiteral("E2")).style);
}

void TestExport::unwritableFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("missing/folder/late.xlsx"));
    try {
        reportexport::writeXlsx({sample()}, file);
        QFAIL("written");
    } catch (const ReportError& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Не удалось записать файл «") + file +
                                            QStringLiteral("»")),
                 qPrintable(error.message()));
    }
    QVERIFY_THROWS_EXCEPTION(ReportError, reportexport::writeCsv(sample(), file));
}

QTEST_GUILESS_MAIN(TestExport)

#include "tst_export.moc"
