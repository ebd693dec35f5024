/*
 * Holds the relationships of one source part as an XML tree, for lookup and editing. The
 * constructor derives the name of the relationships part and either parses it or builds an empty
 * tree, so later calls have a root element to work on. Lookups take the first match in document
 * order, and edits stay in this object until store() is called.
 */
#include "report/docx/Relationships.h"

#include "report/docx/XmlPart.h"

#include <QSet>

namespace arenda::docx {

namespace {

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// Resolves a relative target against the source part's folder and removes "." and "..".
QString resolve(const QString& sourcePart, const QString& target)
{
    QString path = target;
    // A target with a leading slash counts from the package root. Otherwise,
    // "../customXml/item1.xml" seen from "word/document.xml" becomes "word/../customXml/item1.xml"
    // and ends as "customXml/item1.xml".
    if (!path.startsWith(u'/')) {
        const QString folder = folderOf(sourcePart);
        path = folder.isEmpty() ? path : folder + u'/' + path;
    }
    QStringList parts;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            // A ".." with nothing left to remove is dropped, so the result cannot climb above the
            // package root.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(u'/');
}

} // namespace

Relationships::Relationships(const Package& package, const QString& sourcePart) : m_sourcePart(sourcePart)
{
    // Without a slash the position is -1, so the file name starts at 0. An empty source part,
    // meaning the package itself, thus gives "_rels/.rels".
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : sourcePart.left(slash + 1);
    const QString file = sourcePart.mid(slash + 1);
    m_partName = folder + QStringLiteral("_rels/") + file + QStringLiteral(".rels");

    if (package.contains(m_partName)) {
        xmlpart::parse(m_xml, package.part(m_partName), m_partName, package.path());
    } else {
        // add() appends to the root element, so an absent part needs this skeleton first.
        pugi::xml_node declaration = m_xml.append_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value("1.0");
        declaration.append_attribute("encoding").set_value("UTF-8");
        declaration.append_attribute("standalone").set_value("yes");
        m_xml.append_child("Relationships").append_attribute("xmlns").set_value(Namespace);
    }
}

pugi::xml_node Relationships::find(const QString& typeSuffix) const
{
    const QByteArray suffix = typeSuffix.toUtf8();
    for (pugi::xml_node node : m_xml.document_element().children("Relationship")) {
        // Comparing only the end accepts types whose URIs begin differently; case matters.
        if (QByteArray(node.attribute("Type").value()).endsWith(suffix))
            return node;
    }
    return {};
}

QString Relationships::targetPart(const QString& typeSuffix) const
{
    const QByteArray suffix = typeSuffix.toUtf8();
    for (pugi::xml_node node : m_xml.document_element().children("Relationship")) {
        // Walks the list itself instead of calling find(), which could stop at an external
        // relationship and hide an internal one of the same type further on.
        if (!QByteArray(node.attribute("Type").value()).endsWith(suffix))
            continue;
        if (QByteArray(node.attribute("TargetMode").value()) == "External")
            continue;
        return resolve(m_sourcePart, QString::fromUtf8(node.attribute("Target").value()));
    }
    return {};
}

QString Relationships::idOf(const QString& typeSuffix) const
{
    // When nothing is found, the null node yields an empty string, so no separate check is needed.
    return QString::fromUtf8(find(typeSuffix).attribute("Id").value());
}

QString Relationships::add(const QString& type, const QString& target, bool external)
{
    QSet<QString> ids;
    pugi::xml_node root = m_xml.document_element();
    for (pugi::xml_node node : root.children("Relationship"))
        ids.insert(QString::fromUtf8(node.attribute("Id").value()));
    // Starting past the count usually hits a free number at once. With rId1 and rId3 present it
    // tries rId3, finds it taken and settles on rId4.
    int number = static_cast<int>(ids.size()) + 1;
    QString id;
    do {
        id = QStringLiteral("rId%1").arg(number++);
    } while (ids.contains(id));

    pugi::xml_node node = root.append_child("Relationship");
    node.append_attribute("Id").set_value(id.toUtf8().constData());
    node.append_attribute("Type").set_value(type.toUtf8().constData());
    node.append_attribute("Target").set_value(target.toUtf8().constData());
    // Leaving the attribute out means an internal target.
    if (external)
        node.append_attribute("TargetMode").set_value("External");
    return id;
}

bool Relationships::setTarget(const QString& id, const QString& target, bool external)
{
    const QByteArray wanted = id.toUtf8();
    for (pugi::xml_node node : m_xml.document_element().children("Relationship")) {
        if (QByteArray(node.attribute("Id").value()) != wanted)
            continue;
        pugi::xml_attribute targetAttribute = node.attribute("Target");
        // Setting a value on a null attribute does nothing in pugixml, so a missing one is created
        // first.
        if (!targetAttribute)
            targetAttribute = node.append_attribute("Target");
        targetAttribute.set_value(target.toUtf8().constData());
        // Removed in either case, so a link turned internal loses its old mode and an external one
        // does not get the attribute twice.
        node.remove_attribute("TargetMode");
        if (external)
            node.append_attribute("TargetMode").set_value("External");
        return true;
    }
    return false;
}

// Replaces the part in the package, or adds it if the package had none.
void Relationships::store(Package& package) const
{
    package.setPart(m_partName, xmlpart::serialize(m_xml));
}

} // namespace arenda::docx
