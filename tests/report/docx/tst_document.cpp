#include "report/docx/Document.h"
#include "report/docx/Package.h"
#include "tests/support/DocxFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using arenda::docx::Document;
using arenda::docx::DocxError;

namespace {

QByteArray paragraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

QByteArray table(int rows, int columns)
{
    QByteArray xml = "<w:tbl><w:tblPr/><w:tblGrid>";
    for (int c = 0; c < columns; ++c)
        xml += "<w:gridCol w:w=\"1000\"/>";
    xml += "</w:tblGrid>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<w:tr>";
        for (int c = 1; c <= columns; ++c)
            xml += "<w:tc>" + paragraph(QByteArray::number(r) + "." + QByteArray::number(c)) + "</w:tc>";
        xml += "</w:tr>";
    }
    return xml + "</w:tbl>";
}

// The w:t elements' texts of a run, with w:tab as "\t" and w:br as "\n".
QString runContent(pugi::xml_node run)
{
    QString text;
    for (pugi::xml_node child : run.children()) {
        if (std::string_view(child.name()) == "w:t")
            text += QString::fromUtf8(child.text().get());
        else if (std::string_view(child.name()) == "w:tab")
            text += u'\t';
        else if (std::string_view(child.name()) == "w:br")
            text += u'\n';
    }
    return text;
}

// The vertical merge state of a cell: "restart", "continue" or "none".
QString mergeState(pugi::xml_node cell)
{
    pugi::xml_node merge = cell.child("w:tcPr").child("w:vMerge");
    if (!merge)
        return QStringLiteral("none");
    const QString value = QString::fromUtf8(merge.attribute("w:val").value());
    return value.isEmpty() ? QStringLiteral("continue") : value;
}

std::vector<pugi::xml_node> rowsOf(pugi::xml_node table)
{
    std::vector<pugi::xml_node> rows;
    for (pugi::xml_node row : table.children("w:tr"))
        rows.push_back(row);
    return rows;
}

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void replaceAll_data();
    void replaceAll();
    void replaceInOnePassActsAsSuccessiveCalls();
    void replaceSeesEditsMadeBetween();
    void replacementKeepsFormattingAndWritesMarkup();
    void textBoxesAreAnotherStory();

    void tableCounts_data();
    void tableCounts();
    void fillsTableAsTheReportDoes();
    void setCellTextReplacesTheWholeCell();
    void insertRowInVerticalMerge_data();
    void insertRowInVerticalMerge();
    void clonedRowsKeepIdsUnique();
    void outOfRangeCellsAreErrors();

    void fromTemplate_data();
    void fromTemplate();

    void badInput_data();
    void badInput();
    void failedSaveWritesNothing();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocument::replaceAll_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("one run") << paragraph("Клиент: [ClntNm].") << "[ClntNm]"
                             << "Иванов И. И." << 1 << "Клиент: Иванов И. И..";
    QTest::newRow("split over runs with spell-check marks and a bookmark")
        << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\">Клиент: [Cl</w:t></w:r>"
                      "<w:proofErr w:type=\"spellStart\"/><w:r w:rsidR=\"00A1B2C3\"><w:t>nt</w:t></w:r>"
                      "<w:bookmarkStart w:id=\"0\" w:name=\"Name\"/><w:r><w:t>Nm</w:t></w:r>"
                      "<w:bookmarkEnd w:id=\"0\"/><w:proofErr w:type=\"spellEnd\"/>"
                      "<w:r><w:t xml:space=\"preserve\">] и далее</w:t></w:r></w:p>")
        << "[ClntNm]"
        << "Петров" << 1 << "Клиент: Петров и далее";
    QTest::newRow("case ignored") << paragraph("[clntnm] и [CLNTNM]") << "[ClntNm]"
                                  << "X" << 2 << "X и X";
    QTest::newRow("Cyrillic case ignored") << paragraph("[ИмЯ]") << "[имя]"
                                           << "Анна" << 1 << "Анна";
    QTest::newRow("adjacent occurrences") << paragraph("[x][X][x]") << "[x]"
                                          << "1" << 3 << "111";
    QTest::newRow("paragraphs and table cells")
        << paragraph("[A]") + "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" +
               paragraph("в ячейке [a]") + "</w:tc></w:tr></w:tbl>" + paragraph("[A] и [A]")
        << "[A]"
        << "б" << 4 << "б\nв ячейке б\nб и б";
    QTest::newRow("inside a hyperlink and an insertion")
        << QByteArray("<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>[Cl</w:t></w:r></w:hyperlink>"
                      "<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>ntNm]!</w:t></w:r></w:ins></w:p>")
        << "[ClntNm]"
        << "Ок" << 1 << "Ок!";
    QTest::newRow("deleted text is not searched")
        << QByteArray(
               "<w:p><w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>[ClntNm]</w:delText></w:r></w:del>"
               "<w:r><w:t>есть</w:t></w:r></w:p>")
        << "[ClntNm]"
        << "Х" << 0 << "есть";
    QTest::newRow("a field stands between") << QByteArray("<w:p><w:r><w:t>[Clnt</w:t></w:r>"
                                                          "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                                          "<w:r><w:t>Nm]</w:t></w:r></w:p>")
                                            << "[ClntNm]"
                                            << "Х" << 0 << "[ClntNm]";
    QTest::newRow("XML special characters") << paragraph("[V]") << "[V]"
                                            << "A & B <c> \"d\" 'e'" << 1 << "A & B <c> \"d\" 'e'";
    QTest::newRow("tab and line breaks") << paragraph("(&lt;[V]&gt;)") << "[V]"
                                         << "a\tb\nc\r\nd\re" << 1 << "(<a\tb\nc\nd\ne>)";
    QTest::newRow("characters XML cannot hold")
        << paragraph("[V]") << "[V]"
        << QStringView(u"a\u0001b\u000Bc\uFFFFd").toString() + QChar(0xD800) + u'e' << 1 << "abcde";
    QTest::newRow("empty replacement") << paragraph("до [V] после") << "[V]"
                                       << "" << 1 << "до  после";
    QTest::newRow("not found") << paragraph("ничего") << "[V]"
                               << "x" << 0 << "ничего";
}

void TestDocument::replaceAll()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, count);
    QFETCH(QString, text);

    docxfixture::writePackage(path("in.docx"), body);
    Document document = Document::open(path("in.docx"));
    QCOMPARE(document.replaceAll(find, replacement), count);
    QCOMPARE(document.bodyText(), text);

    // The result survives writing and reading back.
    document.save(path("out.docx"));
    QCOMPARE(Document::open(path("out.docx")).bodyText(), text);
}

void TestDocument::replaceInOnePassActsAsSuccessiveCalls()
{
    // A value that holds a later placeholder is replaced again, as Word's successive passes do.
    const QByteArray body =
        paragraph("[A] и [b]") +
        "<w:p><w:r><w:t>[</w:t></w:r><w:proofErr w:type=\"spellStart\"/><w:r><w:rPr><w:i/>"
        "</w:rPr><w:t>B] [a]</w:t></w:r></w:p>" +
        paragraph("нет");
    const QList<std::pair<QString, QString>> pairs = {{"[a]", "<[B]>"}, {"[B]", "Б\tБ"}, {"[C]", "В"}};
    docxfixture::writePackage(path("in.docx"), body);

    Document successive = Document::open(path("in.docx"));
    QList<int> successiveCounts;
    for (const auto& [find, replacement] : pairs)
        successiveCounts.append(successive.replaceAll(find, replacement));
    successive.save(path("successive.docx"));

    Document onePass = Document::open(path("in.docx"));
    QCOMPARE(onePass.replaceAll(pairs), successiveCounts);
    QCOMPARE(successiveCounts, QList<int>({2, 4, 0}));
    onePass.save(path("onepass.docx"));
    QCOMPARE(onePass.bodyText(), QStringLiteral("<Б\tБ> и Б\tБ\nБ\tБ <Б\tБ>\nнет"));
    QCOMPARE(docxfixture::part(path("onepass.docx"), QStringLiteral("word/document.xml")),
             docxfixture::part(path("successive.docx"), QStringLiteral("word/document.xml")));
}

void TestDocument::replaceSeesEditsMadeBetween()
{
    docxfixture::writePackage(path("in.docx"), paragraph("[X]") + table(1, 2) + paragraph("[x]"));
    Document document = Document::open(path("in.docx"));
    QCOMPARE(document.replaceAll(QStringLiteral("[x]"), QStringLiteral("[Y]")), 2);
    QCOMPARE(document.replaceAll(QStringLiteral("[x]"), QStringLiteral("-")), 0);
    document.setCellText(1, 1, 2, QStringLiteral("в ячейке [X]"));
    QCOMPARE(document.replaceAll(QStringLiteral("[x]"), QStringLiteral("1")), 1);
    document.insertRowBelow(1, 1);
    document.setCellText(1, 2, 1, QStringLiteral("[X] [y]"));
    QCOMPARE(document.replaceAll(QStringLiteral("[x]"), QStringLiteral("2")), 1);
    QCOMPARE(document.replaceAll(QStringLiteral("[y]"), QStringLiteral("3")), 3);
    QCOMPARE(document.bodyText(), QStringLiteral("3\n1.1\nв ячейке 1\n2 3\n\n3"));
}

void TestDocument::replacementKeepsFormattingAndWritesMarkup()
{
    docxfixture::writePackage(
        path("in.docx"), "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>До [Cl</w:t></w:r>"
                         "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">ntNm] после</w:t></w:r></w:p>"
                         "<w:p><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>[V]</w:t></w:r></w:p>");
    Document document = Document::open(path("in.docx"));
    QCOMPARE(document.replaceAll(QStringLiteral("[ClntNm]"), QStringLiteral("Сидоров & <Ко>")), 1);
    QCOMPARE(document.replaceAll(QStringLiteral("[V]"), QStringLiteral("a\tb\nc")), 1);
    document.save(path("out.docx"));

    const QByteArray xml = docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml"));
    QVERIFY(xml.contains("Сидоров &amp; &lt;Ко&gt;"));
    pugi::xml_document tree;
    docxfixture::load(tree, xml);
    const pugi::xml_node body = tree.child("w:document").child("w:body");
    std::vector<pugi::xml_node> runs;
    for (pugi::xml_node run : body.first_child().children("w:r"))
        runs.push_back(run);
    QCOMPARE(runs.size(), size_t(2));
    // The bold run held the first character: it takes the value.
    QVERIFY(runs[0].child("w:rPr").child("w:b"));
    QCOMPARE(runContent(runs[0]), QStringLiteral("До Сидоров & <Ко>"));
    QCOMPARE(QString::fromUtf8(runs[0].child("w:t").attribute("xml:space").value()),
             QStringLiteral("preserve"));
    QVERIFY(runs[1].child("w:rPr").child("w:i"));
    QCOMPARE(runContent(runs[1]), QStringLiteral(" после"));

    const pugi::xml_node second = body.first_child().next_sibling().child("w:r");
    QVERIFY(second.child("w:rPr").child("w:u"));
    QStringList names;
    for (pugi::xml_node child : second.children())
        names.append(QString::fromUtf8(child.name()));
    QCOMPARE(names, QStringList({"w:rPr", "w:t", "w:tab", "w:t", "w:br", "w:t"}));
    QCOMPARE(runContent(second), QStringLiteral("a\tb\nc"));
}

void TestDocument::textBoxesAreAnotherStory()
{
    const QByteArray textBox = "<w:txbxContent>" + paragraph("[ClntNm]") + "</w:txbxContent>";
    const QByteArray body =
        "<w:p><w:r><w:t xml:space=\"preserve\">Тело [ClntNm] </w:t></w:r><w:r><mc:AlternateContent>"
        "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:docPr id=\"1\" name=\"Надпись 1\"/>"
        "<a:graphic><a:graphicData><wps:wsp><wps:txbx>" +
        textBox +
        "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict><v:shape><v:textbox>" +
        textBox + "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    const QByteArray footer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
        paragraph("[ClntNm]") + "</w:ftr>";
    docxfixture::Options options;
    options.extraParts.insert(QStringLiteral("word/footer1.xml"), footer);
    docxfixture::writePackage(path("in.docx"), body, options);

    Document document = Document::open(path("in.docx"));
    QCOMPARE(document.replaceAll(QStringLiteral("[clntnm]"), QStringLiteral("Иванов")), 1);
    QCOMPARE(document.bodyText(), QStringLiteral("Тело Иванов "));
    document.save(path("out.docx"));

    const QByteArray xml = docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml"));
    QCOMPARE(xml.count("<w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">[ClntNm]</w:t>"), 2);
    QCOMPARE(docxfixture::part(path("out.docx"), QStringLiteral("word/footer1.xml")), footer);
}

void TestDocument::tableCounts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("columns");

    QTest::newRow("no table") << paragraph("текст") << QList<int>() << QList<int>();
    QTest::newRow("3 x 3") << paragraph("до") + table(3, 3) + paragraph("после") << QList<int>{3}
                           << QList<int>{3};
    QByteArray nested = table(2, 2);
    nested.replace(paragraph("1.1"), QByteArray(table(4, 4) + paragraph("1.1")));
    QTest::newRow("nested tables are not counted")
        << nested + paragraph("") + table(1, 5) << QList<int>{2, 1} << QList<int>{2, 5};
    QTest::newRow("table inside a content control")
        << "<w:sdt><w:sdtPr/><w:sdtContent>" + table(2, 3) + "</w:sdtContent></w:sdt>" + paragraph("")
        << QList<int>{2} << QList<int>{3};
}

void TestDocument::tableCounts()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, columns);

    docxfixture::writePackage(path("in.docx"), body);
    const Document document = Document::open(path("in.docx"));
    QCOMPARE(document.tableCount(), rows.size());
    for (int t = 1; t <= rows.size(); ++t) {
        QCOMPARE(document.rowCount(t), rows[t - 1]);
        QCOMPARE(document.columnCount(t), columns[t - 1]);
        QCOMPARE(document.cellText(t, rows[t - 1], 1), QString::number(rows[t - 1]) + QStringLiteral(".1"));
    }
}

void TestDocument::fillsTableAsTheReportDoes()
{
    docxfixture::writePackage(path("in.docx"),
                              paragraph("Договор") + docxfixture::toolsTable() + paragraph("Итого"));
    Document document = Document::open(path("in.docx"));
    QCOMPARE(document.rowCount(1), 2);
    QCOMPARE(document.columnCount(1), 5);

    const QStringList tools = {"Дрель", "Перфоратор", "Пила"};
    for (int i = 0; i < tools.size(); ++i) {
        if (document.rowCount(1) < i + 2)
            document.insertRowBelow(1, document.rowCount(1));
        const int row = document.rowCount(1);
        document.setCellText(1, row, 2, tools[i]);
        document.setCellText(1, row, 3, QStringLiteral("%1,00").arg(100 * (i + 1)));
        document.setCellText(1, row, 4, QStringLiteral("0,00"));
        document.setCellText(1, row, 5, QStringLiteral("5 000,00"));
        document.setCellText(1, row, 1, QString::number(i + 1));
    }
    QCOMPARE(document.rowCount(1), 4);
    QCOMPARE(document.cellText(1, 1, 3), QStringLiteral("Тариф (руб./сут.)"));
    for (int i = 0; i < tools.size(); ++i) {
        QCOMPARE(document.cellText(1, i + 2, 1), QString::number(i + 1));
        QCOMPARE(document.cellText(1, i + 2, 2), tools[i]);
    }
    QCOMPARE(document.cellText(1, 4, 3), QStringLiteral("300,00"));
    document.save(path("out.docx"));

    // Every position row carries the properties of the template's empty row.
    pugi::xml_document tree;
    docxfixture::load(tree, docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml")));
    const std::vector<pugi::xml_node> rows = rowsOf(tree.child("w:document").child("w:body").child("w:tbl"));
    QCOMPARE(rows.size(), size_t(4));
    QVERIFY(rows[0].child("w:trPr").child("w:tblHeader"));
    QSet<QString> paraIds;
    for (size_t r = 1; r < rows.size(); ++r) {
        QVERIFY(rows[r].child("w:trPr").child("w:cantSplit"));
        QVERIFY(!rows[r].child("w:trPr").child("w:tblHeader"));
        int column = 0;
        for (pugi::xml_node cell : rows[r].children("w:tc")) {
            ++column;
            QVERIFY(cell.child("w:tcPr").child("w:shd"));
            const pugi::xml_node p = cell.child("w:p");
            QCOMPARE(QString::fromUtf8(p.child("w:pPr").child("w:jc").attribute("w:val").value()),
                     column >= 3 ? QStringLiteral("right") : QStringLiteral("left"));
            QCOMPARE(
                QString::fromUtf8(p.child("w:r").child("w:rPr").child("w:sz").attribute("w:val").value()),
                QStringLiteral("20"));
            const QString paraId = QString::fromUtf8(p.attribute("w14:paraId").value());
            if (!paraId.isEmpty()) {
                QVERIFY2(!paraIds.contains(paraId), qPrintable(paraId));
                paraIds.insert(paraId);
            }
        }
        QCOMPARE(column, 5);
    }
}

void TestDocument::setCellTextReplacesTheWholeCell()
{
    const QByteArray body =
        "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
        "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>"
        "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:rPr><w:i/></w:rPr><w:t>старый</w:t></w:r>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t> текст</w:t></w:r></w:p>" +
        table(1, 1) + paragraph("второй абзац") +
        "</w:tc>"
        "<w:tc><w:p><w:pPr><w:rPr><w:b/><w:ins w:id=\"3\" w:author=\"a\"/></w:rPr></w:pPr></w:p></w:tc>"
        "</w:tr></w:tbl>" +
        paragraph("");
    docxfixture::writePackage(path("in.docx"), body);
    Document document = Document::open(path("in.docx"));
    document.setCellText(1, 1, 1, QStringLiteral("новый\tтекст\nстрока"));
    document.setCellText(1, 1, 2, QStringLiteral("жирный"));
    QCOMPARE(document.cellText(1, 1, 1), QStringLiteral("новый\tтекст\nстрока"));
    QCOMPARE(document.cellText(1, 1, 2), QStringLiteral("жирный"));
    document.save(path("out.docx"));

    pugi::xml_document tree;
    docxfixture::load(tree, docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml")));
    const pugi::xml_node row = tree.child("w:document").child("w:body").child("w:tbl").child("w:tr");
    const pugi::xml_node first = row.child("w:tc");
    QVERIFY(first.child("w:tcPr").child("w:tcW"));
    int blocks = 0;
    for (pugi::xml_node child : first.children())
        blocks += std::string_view(child.name()) != "w:tcPr";
    QCOMPARE(blocks, 1); // one paragraph left: the nested table and the second paragraph are gone
    const pugi::xml_node p = first.child("w:p");
    QCOMPARE(QString::fromUtf8(p.child("w:pPr").child("w:jc").attribute("w:val").value()),
             QStringLiteral("right"));
    int runs = 0;
    for (pugi::xml_node run : p.children("w:r")) {
        ++runs;
        QVERIFY(run.child("w:rPr").child("w:i"));
        QVERIFY(!run.child("w:rPr").child("w:b"));
    }
    QCOMPARE(runs, 1);

    // A cell without a run takes the paragraph mark's formatting, without its revision mark.
    const pugi::xml_node second = first.next_sibling("w:tc").child("w:p").child("w:r");
    QVERIFY(second.child("w:rPr").child("w:b"));
    QVERIFY(!second.child("w:rPr").child("w:ins"));
    QCOMPARE(runContent(second), QStringLiteral("жирный"));
}

void TestDocument::insertRowInVerticalMerge_data()
{
    QTest::addColumn<int>("below");
    QTest::addColumn<QString>("cloneState");

    // Column 1: rows 1-2 merged (restart, continue), row 3 a merge of its own (restart alone).
    QTest::newRow("inside the merge, below its first row") << 1 << "continue";
    QTest::newRow("below the last row of the merge") << 2 << "none";
    QTest::newRow("below a one-row merge at the end") << 3 << "none";
}

void TestDocument::insertRowInVerticalMerge()
{
    QFETCH(int, below);
    QFETCH(QString, cloneState);

    auto row = [](const QByteArray& merge, const QByteArray& text) -> QByteArray {
        return "<w:tr><w:tc><w:tcPr>" + merge + "</w:tcPr>" + paragraph(text) + "</w:tc><w:tc>" +
               paragraph(text) + "</w:tc></w:tr>";
    };
    const QByteArray body = "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>" +
                            row("<w:vMerge w:val=\"restart\"/>", "a") + row("<w:vMerge/>", "b") +
                            row("<w:vMerge w:val=\"restart\"/>", "c") + "</w:tbl>" + paragraph("");
    docxfixture::writePackage(path("in.docx"), body);
    Document document = Document::open(path("in.docx"));
    document.insertRowBelow(1, below);
    QCOMPARE(document.rowCount(1), 4);
    QCOMPARE(document.cellText(1, below + 1, 2), QString());
    document.save(path("out.docx"));

    pugi::xml_document tree;
    docxfixture::load(tree, docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml")));
    const std::vector<pugi::xml_node> rows = rowsOf(tree.child("w:document").child("w:body").child("w:tbl"));
    QStringList states;
    for (pugi::xml_node r : rows)
        states.append(mergeState(r.child("w:tc")));
    QStringList expected = {"restart", "continue", "restart"};
    expected.insert(below, cloneState);
    QCOMPARE(states, expected);
}

void TestDocument::clonedRowsKeepIdsUnique()
{
    const QByteArray body =
        "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
        "<w:tc><w:p w14:paraId=\"1A2B3C4D\"><w:bookmarkStart w:id=\"7\" w:name=\"Место\"/>"
        "<w:r><w:t>с картинкой</w:t></w:r><w:r><w:drawing><wp:inline><wp:docPr id=\"5\" name=\"Рисунок 5\"/>"
        "</wp:inline></w:drawing></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"7\"/></w:p></w:tc>"
        "</w:tr></w:tbl>"
        "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"9\" name=\"Рисунок "
        "9\"/></wp:inline></w:drawing></w:r></w:p>";
    docxfixture::writePackage(path("in.docx"), body);
    Document document = Document::open(path("in.docx"));
    document.insertRowBelow(1, 1);
    document.insertRowBelow(1, 1);
    QCOMPARE(document.rowCount(1), 3);
    document.save(path("out.docx"));

    pugi::xml_document tree;
    docxfixture::load(tree, docxfixture::part(path("out.docx"), QStringLiteral("word/document.xml")));
    QMap<QString, int> drawingIds;
    QMap<QString, int> bookmarkStarts;
    QMap<QString, int> bookmarkEnds;
    QMap<QString, int> paraIds;
    std::function<void(pugi::xml_node)> visit = [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (name == "wp:docPr")
            ++drawingIds[QString::fromUtf8(node.attribute("id").value())];
        if (name == "w:bookmarkStart")
            ++bookmarkStarts[QString::fromUtf8(node.attribute("w:id").value())];
        if (name == "w:bookmarkEnd")
            ++bookmarkEnds[QString::fromUtf8(node.attribute("w:id").value())];
        if (node.attribute("w14:paraId"))
            ++paraIds[QString::fromUtf8(node.attribute("w14:paraId").value())];
        for (pugi::xml_node child : node.children())
            visit(child);
    };
    visit(tree.document_element());
    for (const QMap<QString, int>* ids : {&drawingIds, &bookmarkStarts, &bookmarkEnds, &paraIds}) {
        for (auto it = ids->cbegin(); it != ids->cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
    QCOMPARE(bookmarkStarts.keys(), bookmarkEnds.keys());
    QCOMPARE(drawingIds.keys(), QStringList({"5", "9"}));
}

void TestDocument::outOfRangeCellsAreErrors()
{
    docxfixture::writePackage(path("in.docx"), table(2, 3) + paragraph(""));
    Document document = Document::open(path("in.docx"));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.rowCount(2));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.setCellText(1, 3, 1, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.cellText(1, 1, 4));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.insertRowBelow(1, 0));
    QCOMPARE(document.rowCount(1), 2);
}

void TestDocument::fromTemplate_data()
{
    QTest::addColumn<bool>("withSettings");
    QTest::newRow("template with settings") << true;
    QTest::newRow("template without settings") << false;
}

void TestDocument::fromTemplate()
{
    QFETCH(bool, withSettings);

    docxfixture::Options options;
    options.isTemplate = true;
    options.withSettings = withSettings;
    options.settingsBody = "<w:zoom w:percent=\"100\"/><w:proofState w:spelling=\"clean\"/>"
                           "<w:defaultTabStop w:val=\"708\"/><w:compat/>";
    // A name with a blank and Cyrillic letters, as a desk's folder may have.
    const QString templatePath = path(QStringLiteral("шаблон договора.dotx"));
    docxfixture::writePackage(templatePath, paragraph("Клиент: [ClntNm]"), options);
    QFile templateFile(templatePath);
    QVERIFY(templateFile.open(QIODevice::ReadOnly));
    const QByteArray templateBytes = templateFile.readAll();
    templateFile.close();

    Document document = Document::fromTemplate(templatePath);
    QCOMPARE(document.replaceAll(QStringLiteral("[ClntNm]"), QStringLiteral("Иванов")), 1);
    document.save(path("out.docx"));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.save(templatePath));

    QVERIFY(templateFile.open(QIODevice::ReadOnly));
    QCOMPARE(templateFile.readAll(), templateBytes);
    templateFile.close();

    const QString out = path("out.docx");
    QVERIFY(docxfixture::part(out, QStringLiteral("[Content_Types].xml"))
                .contains("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"));
    QVERIFY(!docxfixture::part(out, QStringLiteral("[Content_Types].xml")).contains("template.main"));

    pugi::xml_document settings;
    docxfixture::load(settings, docxfixture::part(out, QStringLiteral("word/settings.xml")));
    const pugi::xml_node root = settings.child("w:settings");
    QCOMPARE(QString::fromUtf8(root.attribute("xmlns:r").value()),
             QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"));
    const pugi::xml_node attached = root.child("w:attachedTemplate");
    QVERIFY(attached);
    if (withSettings) {
        // In the order the schema sets: after w:proofState, before w:defaultTabStop.
        QCOMPARE(QString::fromUtf8(attached.previous_sibling().name()), QStringLiteral("w:proofState"));
        QCOMPARE(QString::fromUtf8(attached.next_sibling().name()), QStringLiteral("w:defaultTabStop"));
    }
    const QByteArray id = attached.attribute("r:id").value();
    QVERIFY(!id.isEmpty());

    pugi::xml_document relationships;
    docxfixture::load(relationships, docxfixture::part(out, QStringLiteral("word/_rels/settings.xml.rels")));
    pugi::xml_node relationship;
    for (pugi::xml_node node : relationships.child("Relationships").children("Relationship")) {
        if (QByteArray(node.attribute("Id").value()) == id)
            relationship = node;
    }
    QVERIFY(relationship);
    QCOMPARE(QString::fromUtf8(relationship.attribute("Type").value()),
             QStringLiteral(
                 "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate"));
    QCOMPARE(QString::fromUtf8(relationship.attribute("TargetMode").value()), QStringLiteral("External"));
    const QUrl target(QString::fromUtf8(relationship.attribute("Target").value()));
    QVERIFY(target.isLocalFile());
    QCOMPARE(target.toLocalFile(), QFileInfo(templatePath).absoluteFilePath());

    if (!withSettings) {
        QVERIFY(docxfixture::part(out, QStringLiteral("word/_rels/document.xml.rels"))
                    .contains("relationships/settings\" Target=\"settings.xml\""));
        QVERIFY(docxfixture::part(out, QStringLiteral("[Content_Types].xml")).contains("/word/settings.xml"));
    }
    QCOMPARE(Document::open(out).bodyText(), QStringLiteral("Клиент: Иванов"));
}

void TestDocument::badInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asTemplate");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing template") << "missing" << true << "Файл шаблона не найден: ";
    QTest::newRow("missing document") << "missing" << false << "Файл документа не найден: ";
    QTest::newRow("not a zip") << "text" << true << "Файл не является документом Word (не zip-архив): ";
    QTest::newRow("empty file") << "empty" << true << "Файл не является документом Word (не zip-архив): ";
    QTest::newRow("truncated zip") << "truncated" << true
                                   << "Файл не является документом Word (не zip-архив): ";
    QTest::newRow("zip without a main document") << "nomain" << true << "В документе нет основной части: ";
    QTest::newRow("malformed main document")
        << "malformed" << true << "Повреждён XML в части word/document.xml файла ";
    QTest::newRow("malformed content types")
        << "badtypes" << true << "Повреждён XML в части [Content_Types].xml файла ";
    QTest::newRow("not a Word document") << "notword" << false << "не является документом Word";
}

void TestDocument::badInput()
{
    QFETCH(QString, kind);
    QFETCH(bool, asTemplate);
    QFETCH(QString, message);

    const QString input = path(QStringLiteral("вход.dotx"));
    if (kind == u"text" || kind == u"empty") {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"text")
            file.write("Это не документ, а просто текст.\n");
    } else if (kind == u"truncated") {
        docxfixture::writePackage(input, paragraph("текст"));
        QFile file(input);
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == u"nomain") {
        arenda::docx::Package package;
        package.setPart(QStringLiteral("[Content_Types].xml"), "<Types/>");
        package.setPart(QStringLiteral("readme.txt"), "текст");
        package.write(input);
    } else if (kind == u"malformed") {
        arenda::docx::Package package;
        package.setPart(QStringLiteral("word/document.xml"), "<w:document><w:body><w:p></w:body>");
        package.write(input);
    } else if (kind == u"badtypes") {
        docxfixture::Options options;
        options.extraParts.insert(QStringLiteral("[Content_Types].xml"), "<Types><Default");
        docxfixture::writePackage(input, paragraph("x"), options);
    } else if (kind == u"notword") {
        arenda::docx::Package package;
        package.setPart(QStringLiteral("word/document.xml"), "<html><body/></html>");
        package.write(input);
    }

    try {
        Document document = asTemplate ? Document::fromTemplate(input) : Document::open(input);
        document.save(path("out.docx"));
        QFAIL("no error");
    } catch (const DocxError& error) {
        QVERIFY2(error.message().startsWith(message) || error.message().contains(message),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(input), qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(path("out.docx")));
}

void TestDocument::failedSaveWritesNothing()
{
    docxfixture::writePackage(path("in.docx"), paragraph("текст"));
    const Document document = Document::open(path("in.docx"));
    const QString target = path(QStringLiteral("нет такой папки/out.docx"));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.save(target));
    QVERIFY(!QFileInfo::exists(target));

    // A target that cannot be replaced (a folder) is left as it was, with no temporary file beside it.
    const QString folder = path("folder.docx");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY_THROWS_EXCEPTION(DocxError, document.save(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"folder.docx", "in.docx"}));
}

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
