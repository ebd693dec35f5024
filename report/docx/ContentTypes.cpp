/*
 * Looks up and changes the content types of package parts in an XML tree held in memory. The
 * constructor parses the tree from the package, typeOf and setOverride work on it, and changes
 * reach the package when store() writes it back. Part names are compared without regard to case,
 * with a leading slash added where it is missing.
 */
#include "report/docx/ContentTypes.h"

#include "report/docx/DocxError.h"
#include "report/docx/XmlPart.h"

namespace arenda::docx {

namespace {

// Both "word/document.xml" and "/word/document.xml" give "/word/document.xml", the form in which
// overrides name their parts.
QByteArray partUri(const QString& part)
{
    return (part.startsWith(u'/') ? part : u'/' + part).toUtf8();
}

} // namespace

ContentTypes::ContentTypes(const Package& package)
{
    const QString name = QString::fromLatin1(PartName);
    if (!package.contains(name))
        throw DocxError(QStringLiteral("В документе нет части %1: %2").arg(name, package.path()));
    xmlpart::parse(m_xml, package.part(name), name, package.path());
}

QString ContentTypes::typeOf(const QString& part) const
{
    const QByteArray uri = partUri(part).toLower();
    pugi::xml_node root = m_xml.document_element();
    for (pugi::xml_node node : root.children("Override")) {
        if (QByteArray(node.attribute("PartName").value()).toLower() == uri)
            return QString::fromUtf8(node.attribute("ContentType").value());
    }
    // For "/word/document.xml" the extension is "xml". Overrides have been tried by now, since an
    // entry for one part outranks the default of its extension.
    const qsizetype dot = uri.lastIndexOf('.');
    const QByteArray extension = dot < 0 ? QByteArray() : uri.mid(dot + 1);
    for (pugi::xml_node node : root.children("Default")) {
        if (QByteArray(node.attribute("Extension").value()).toLower() == extension)
            return QString::fromUtf8(node.attribute("ContentType").value());
    }
    return {};
}

void ContentTypes::setOverride(const QString& part, const QString& type)
{
    const QByteArray uri = partUri(part);
    const QByteArray lower = uri.toLower();
    pugi::xml_node root = m_xml.document_element();
    pugi::xml_node found;
    for (pugi::xml_node node : root.children("Override")) {
        if (QByteArray(node.attribute("PartName").value()).toLower() == lower) {
            found = node;
            break;
        }
    }
    // A new entry takes the caller's spelling of the name; an existing one keeps its own, and just
    // its type changes.
    if (!found) {
        found = root.append_child("Override");
        found.append_attribute("PartName").set_value(uri.constData());
    }
    pugi::xml_attribute attribute = found.attribute("ContentType");
    if (!attribute)
        attribute = found.append_attribute("ContentType");
    attribute.set_value(type.toUtf8().constData());
}

void ContentTypes::store(Package& package) const
{
    package.setPart(QString::fromLatin1(PartName), xmlpart::serialize(m_xml));
}

} // namespace arenda::docx
