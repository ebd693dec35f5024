#include "report/docx/DocxError.h"
#include "report/docx/Package.h"
#include "report/docx/XlsxReader.h"
#include "report/docx/XlsxWriter.h"
#include "tests/support/DocxFixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <pugixml.hpp>

using namespace arenda::docx;

namespace {

using Cell = XlsxWriter::Cell;

QStringList cellsOf(const XlsxReader::Row& row)
{
    return row.cells;
}

// A workbook put together by hand as other spreadsheet programs write one: shared strings (one
// with runs of formatting), strings kept in the cell, formulas with their results, numbers
// written with an exponent, cells left out, and the parts where the package's relationships
// say they are rather than where they usually stand; the first sheet is not the first part.
void writeForeignWorkbook(const QString& path)
{
    docxfixture::Workbook book;
    book.workbookTarget = "/book/main.xml";
    book.sharedTarget = "text.xml";
    book.shared = "<si><t>Тип</t></si>"
                  "<si><r><rPr><b/></rPr><t>Сер.</t></r><r><t xml:space=\"preserve\">№ </t></r>"
                  "<rPh><t>ignored</t></rPh></si>"
                  "<si><t>Дрель &amp; «Бош»</t></si>"
                  "<si><t>строка_x000D_перенос</t></si>";
    book.sheets.push_back(
        {"Инструмент", "sheets/b.xml",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>GSB "
         "13</t></is></c><c r=\"C3\"><v>1.5E-3</v></c><c r=\"D3\" t=\"str\"><f>A3</f><v>итог</v></c>"
         "<c r=\"E3\" t=\"b\"><v>1</v></c><c r=\"F3\" t=\"e\"><v>#N/A</v></c></row>"
         "<row><c t=\"s\"><v>3</v></c><c><v>79161234567</v></c><c><v>1234.5599999999999</v></c>"
         "<c r=\"D4\"/></row>"
         "<row r=\"6\"><c r=\"B6\"/></row>"});
    book.sheets.push_back({"Второй", "sheets/a.xml",
                           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>не тот лист</t></is></c></row>"});
    docxfixture::writeWorkbook(path, book);
}

} // namespace

class TestXlsx : public QObject
{
    Q_OBJECT

private slots:
    // What the writer puts in a cell comes back from the reader as the same text.
    void writtenCellsReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.xlsx"));
        XlsxWriter writer;
        writer.addSheet(QStringLiteral("Инструмент: всё [1/2]"));
        writer.setColumnWidths({20, 10});
        writer.addRow({Cell::fromText(QStringLiteral("Тип")), Cell::fromText(QStringLiteral("Тариф"))}, true);
        const QString awkward = QStringLiteral("a\u0001b_x0041_c & <d> \"e\"\r\nf");
        writer.addRow({Cell::fromText(awkward), Cell::money(QStringLiteral("-1234.5"))});
        writer.addRow({Cell::fromText(QStringLiteral("=1+2"), true), Cell::number(QStringLiteral("7")),
                       Cell::empty(), Cell::fromText(QStringLiteral("  blanks  "))});
        writer.addRow({Cell::moment(QDateTime(QDate(2019, 12, 3), QTime(10, 30))),
                       Cell::date(QDateTime(QDate(1900, 3, 1), QTime()))});
        writer.write(path);

        const std::vector<XlsxReader::Row> rows = XlsxReader::readFirstSheet(path);
        QCOMPARE(int(rows.size()), 4);
        QCOMPARE(cellsOf(rows[0]), QStringList({QStringLiteral("Тип"), QStringLiteral("Тариф")}));
        QCOMPARE(cellsOf(rows[1]), QStringList({awkward, QStringLiteral("-1234.5")}));
        QCOMPARE(cellsOf(rows[2]), QStringList({QStringLiteral("=1+2"), QStringLiteral("7"), QString(),
                                                QStringLiteral("  blanks  ")}));
        // Days since 30 December 1899 and the time of day: 43802 + 10:30.
        QCOMPARE(cellsOf(rows[3]), QStringList({QStringLiteral("43802.4375"), QStringLiteral("61")}));

        // The parts a spreadsheet program reads: the sheet's name without what it may not hold,
        // the frozen heading, the money format and the quote prefix of a formula-like text.
        const Package package = Package::read(path);
        pugi::xml_document workbook;
        QVERIFY(workbook.load_string(package.part(QStringLiteral("xl/workbook.xml")).constData()));
        QCOMPARE(QString::fromUtf8(
                     workbook.document_element().child("sheets").child("sheet").attribute("name").value()),
                 QStringLiteral("Инструмент всё 12"));
        const QByteArray sheet = package.part(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains("state=\"frozen\""));
        QVERIFY(sheet.contains("<c r=\"B2\" s=\"3\"><v>-1234.5</v></c>"));
        QVERIFY(sheet.contains("<c r=\"A3\" t=\"inlineStr\" s=\"2\">"));
        const QByteArray styles = package.part(QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("quotePrefix=\"1\""));
    }

    void foreignWorkbook()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("foreign.xlsx"));
        writeForeignWorkbook(path);
        const std::vector<XlsxReader::Row> rows = XlsxReader::readFirstSheet(path);
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[0].number, 1);
        QCOMPARE(cellsOf(rows[0]), QStringList({QStringLiteral("Тип"), QString(), QStringLiteral("Сер.№ ")}));
        QCOMPARE(rows[1].number, 3);
        QCOMPARE(cellsOf(rows[1]), QStringList({QStringLiteral("Дрель & «Бош»"), QStringLiteral("GSB 13"),
                                                QStringLiteral("0.0015"), QStringLiteral("итог"),
                                                QStringLiteral("1"), QStringLiteral("#N/A")}));
        QCOMPARE(rows[2].number, 4);
        QCOMPARE(cellsOf(rows[2]), QStringList({QStringLiteral("строка\rперенос"),
                                                QStringLiteral("79161234567"), QStringLiteral("1234.56")}));
    }

    void plainNumbers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain");
        QTest::newRow("integer") << "42"
                                 << "42";
        QTest::newRow("binary noise") << "0.30000000000000004"
                                      << "0.3";
        QTest::newRow("small exponent") << "1.5E-3"
                                        << "0.0015";
        QTest::newRow("large exponent") << "1.2345E+20"
                                        << "123450000000000000000";
        QTest::newRow("negative") << "-2.5e1"
                                  << "-25";
        QTest::newRow("no number") << "abc"
                                   << "";
    }
    void plainNumbers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        QCOMPARE(XlsxReader::plainNumber(stored), plain);
    }

    void notWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << QByteArray("Тип;Модель\n") << "не является книгой Excel (не zip-архив)";
        Package word;
        word.setPart(QStringLiteral("word/document.xml"), "<w:document/>");
        QTest::newRow("word document") << word.toZip() << "не является книгой Excel: в нём нет списка листов";
    }
    void notWorkbooks()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            XlsxReader::readFirstSheet(path);
            QFAIL("read");
        } catch (const DocxError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
