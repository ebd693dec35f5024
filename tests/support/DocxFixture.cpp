#include "tests/support/DocxFixture.h"

#include "report/docx/Package.h"

#include <QTest>

namespace docxfixture {

// The leading space matters because the string is appended directly after "<w:document".
// mc:Ignorable lets a reader that does not know w14 skip its attributes, such as the w14:paraId in
// toolsTable, and it needs both the mc and w14 prefixes declared here.
const char* const DocumentNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " mc:Ignorable=\"w14\"";

// bodyXml goes in unescaped, so it must be well-formed and use only prefixes from
// DocumentNamespaces or ones it declares itself.
void writePackage(const QString& path, const QByteArray& bodyXml, const Options& options)
{
    const QByteArray mainType =
        options.isTemplate
            ? "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"
            : "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                       mainType + "\"/>";
    // withSettings is tested three times, for the content type, the relationship and the part
    // itself. The three must agree, or the package would declare a part it does not hold.
    if (options.withSettings)
        types +=
            "<Override PartName=\"/word/settings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
    types += "</Types>";

    // Without settings this stays an empty Relationships element. With them rId1 is taken, so a
    // body that refers to other ids needs relationships supplied separately.
    QByteArray documentRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    if (options.withSettings)
        documentRels +=
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
            "Target=\"settings.xml\"/>";
    documentRels += "</Relationships>";

    arenda::docx::Package package;
    package.setPart(QStringLiteral("[Content_Types].xml"), types);
    package.setPart(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    package.setPart(QStringLiteral("word/document.xml"),
                    QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document") +
                        DocumentNamespaces + "><w:body>" + bodyXml + "</w:body></w:document>");
    package.setPart(QStringLiteral("word/_rels/document.xml.rels"), documentRels);
    if (options.withSettings)
        package.setPart(
            QStringLiteral("word/settings.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
                options.settingsBody + "</w:settings>");
    // Extra parts are added last and get no Override or relationship of their own; one ending in
    // .xml falls under the default type application/xml.
    for (auto it = options.extraParts.cbegin(); it != options.extraParts.cend(); ++it)
        package.setPart(it.key(), it.value());
    package.write(path);
}

QByteArray part(const QString& path, const QString& name)
{
    return arenda::docx::Package::read(path).part(name);
}

void load(pugi::xml_document& document, const QByteArray& xml)
{
    // parse_ws_pcdata_single keeps whitespace that is an element's only content, so <w:t> </w:t>
    // keeps its space while indentation between elements is dropped.
    const pugi::xml_parse_result result = document.load_buffer(
        xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    // On failure QVERIFY2 returns from this function only; the calling test continues with
    // whatever document holds.
    QVERIFY2(result, result.description());
}

// One loop builds both rows, so each heading and the empty cell under it share a column index.
QByteArray toolsTable()
{
    QByteArray heading;
    QByteArray empty;
    const char* const titles[] = {"№", "Инструмент", "Тариф (руб./сут.)", "Оплачено", "Рын. стоимость"};
    for (int c = 0; c < 5; ++c) {
        heading += QByteArray("<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr>"
                              "<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>") +
                   titles[c] + "</w:t></w:r></w:p></w:tc>";
        // Columns 0 and 1 align left, 2 to 4 right.
        const QByteArray align = c >= 2 ? "right" : "left";
        // The id is seven zeros plus one digit, 00000001 for c = 0 up to 00000005 for c = 4. A
        // tenth column would make it nine digits long, and two such tables in one body repeat the
        // ids. The empty run keeps its own formatting, ready for text.
        empty += "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/><w:shd w:val=\"clear\" "
                 "w:fill=\"EEEEEE\"/></w:tcPr>"
                 "<w:p w14:paraId=\"0000000" +
                 QByteArray::number(c + 1) + "\"><w:pPr><w:jc w:val=\"" + align +
                 "\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t></w:t></w:r></w:p></w:tc>";
    }
    // The grid must match the loop: five columns of 1000 make the table width of 5000.
    return "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid>"
           "<w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/>"
           "<w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
           "<w:tr><w:trPr><w:tblHeader/></w:trPr>" +
           heading + "</w:tr><w:tr><w:trPr><w:cantSplit/></w:trPr>" + empty + "</w:tr></w:tbl>";
}

void writeWorkbook(const QString& path, const Workbook& book)
{
    const QByteArray relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QString workbookPart = QString::fromUtf8(book.workbookTarget);
    if (workbookPart.startsWith(u'/'))
        workbookPart.remove(0, 1);
    const qsizetype slash = workbookPart.lastIndexOf(u'/');
    const QString folder = workbookPart.left(slash + 1);
    const QString relsPart =
        folder + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) + QStringLiteral(".rels");

    arenda::docx::Package package;
    package.setPart(QStringLiteral("[Content_Types].xml"),
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    package.setPart(QStringLiteral("_rels/.rels"),
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" +
                        relationship + "officeDocument\" Target=\"" + book.workbookTarget +
                        "\"/></Relationships>");
    QByteArray sheets;
    QByteArray rels;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const QByteArray id = "rIdS" + QByteArray::number(qulonglong(i + 1));
        sheets += "<sheet name=\"" + book.sheets[i].name + "\" sheetId=\"" +
                  QByteArray::number(qulonglong(i + 1)) + "\" r:id=\"" + id + "\"/>";
        rels.prepend("<Relationship Id=\"" + id + "\" Type=\"" + relationship + "worksheet\" Target=\"" +
                     book.sheets[i].target + "\"/>");
        package.setPart(
            folder + QString::fromUtf8(book.sheets[i].target),
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                book.sheets[i].rows + "</sheetData></worksheet>");
    }
    package.setPart(workbookPart,
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<sheets>" +
                        sheets + "</sheets></workbook>");
    if (!book.shared.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + relationship + "sharedStrings\" Target=\"" +
                book.sharedTarget + "\"/>";
        package.setPart(folder + QString::fromUtf8(book.sharedTarget),
                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                            book.shared + "</sst>");
    }
    package.setPart(relsPart,
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                        rels + "</Relationships>");
    package.write(path);
}

} // namespace docxfixture
