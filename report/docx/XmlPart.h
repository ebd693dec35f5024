#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace arenda::docx {

// Reading and writing one XML part of a package.
namespace xmlpart {

// Parses data into document, keeping the declaration, comments, processing instructions and
// whitespace-only text (a w:t holding a blank). Throws DocxError naming the part and the file.
void parse(pugi::xml_document& document, const QByteArray& data, const QString& partName,
           const QString& filePath);

// The document as UTF-8 bytes, unindented.
QByteArray serialize(const pugi::xml_document& document);

} // namespace xmlpart
} // namespace arenda::docx
