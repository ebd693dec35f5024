#pragma once

#include "report/docx/Package.h"

#include <QString>
#include <pugixml.hpp>

namespace arenda::docx {

// The relationships part of one source part ("word/_rels/document.xml.rels" for
// "word/document.xml", "_rels/.rels" for the package itself).
class Relationships
{
public:
    static constexpr const char* Namespace = "http://schemas.openxmlformats.org/package/2006/relationships";

    // Reads the source part's relationships from the package; a missing part gives none.
    // Throws DocxError when the part is not well-formed XML.
    Relationships(const Package& package, const QString& sourcePart);

    const QString& partName() const { return m_partName; }

    // The part named by the first internal relationship whose type ends with typeSuffix (for
    // example "/officeDocument"), as a package part name; empty when there is none.
    QString targetPart(const QString& typeSuffix) const;

    // Id of the first relationship whose type ends with typeSuffix; empty when there is none.
    QString idOf(const QString& typeSuffix) const;

    // Adds a relationship with a new unique id and returns that id.
    QString add(const QString& type, const QString& target, bool external);
    // Points the relationship with this id at target; false when there is no such id.
    bool setTarget(const QString& id, const QString& target, bool external);

    // Stores the relationships back into the package.
    void store(Package& package) const;

private:
    pugi::xml_node find(const QString& typeSuffix) const;

    QString m_sourcePart;
    QString m_partName;
    pugi::xml_document m_xml;
};

} // namespace arenda::docx
