#pragma once

#include "report/docx/Package.h"

#include <QString>
#include <pugixml.hpp>

namespace arenda::docx {

// The package's content types part, "[Content_Types].xml".
class ContentTypes
{
public:
    static constexpr const char* PartName = "[Content_Types].xml";

    // Reads the part; throws DocxError when it is missing or not well-formed XML.
    explicit ContentTypes(const Package& package);

    // The content type of a part ("word/document.xml"): its override, else the default of its
    // extension; empty when neither is given.
    QString typeOf(const QString& part) const;
    // Sets the part's override, adding one when there is none.
    void setOverride(const QString& part, const QString& type);

    void store(Package& package) const;

private:
    pugi::xml_document m_xml;
};

} // namespace arenda::docx
