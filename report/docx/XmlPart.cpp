/*
 * Turns the bytes of an XML part into a pugixml tree and back, all in memory. Loading reports
 * failure by exception, so a caller that gets past parse() has a root element. Saving writes UTF-8
 * whatever encoding was read.
 */
#include "report/docx/XmlPart.h"

#include "report/docx/DocxError.h"

namespace arenda::docx::xmlpart {

namespace {

struct ByteArrayWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

} // namespace

void parse(pugi::xml_document& document, const QByteArray& data, const QString& partName,
           const QString& filePath)
{
    // The last flag keeps blank text only where it is its parent's sole child, so a blank w:t
    // survives while indentation between elements is dropped.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = document.load_buffer(
        data.constData(), static_cast<size_t>(data.size()), options, pugi::encoding_auto);
    if (!result) {
        throw DocxError(QStringLiteral("Повреждён XML в части %1 файла %2: %3 (позиция %4)")
                            .arg(partName, filePath, QString::fromUtf8(result.description()))
                            .arg(result.offset));
    }
    if (!document.document_element()) {
        throw DocxError(QStringLiteral("Повреждён XML в части %1 файла %2: нет корневого элемента")
                            .arg(partName, filePath));
    }
    // The text is held as UTF-8 from now on; the declaration must say so.
    pugi::xml_node declaration = document.first_child();
    if (declaration.type() == pugi::node_declaration && declaration.attribute("encoding"))
        declaration.attribute("encoding").set_value("UTF-8");
}

QByteArray serialize(const pugi::xml_document& document)
{
    ByteArrayWriter writer;
    // Raw format adds no line breaks or indentation. Without a declaration in the tree, pugixml
    // writes a default one.
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

} // namespace arenda::docx::xmlpart
