#include "report/docx/XlsxReader.h"

#include "report/docx/DocxError.h"
#include "report/docx/Package.h"
#include "report/docx/XmlPart.h"

#include <cmath>
#include <cstring>

namespace arenda::docx {

namespace {

const QString Kind = QStringLiteral("книгой Excel");

QString text(const pugi::char_t* utf8)
{
    return QString::fromUtf8(utf8);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The format's escapes of characters XML cannot hold ("_x000D_") read back as the characters.
QString unescaped(const QString& stored)
{
    if (!stored.contains(QLatin1String("_x")))
        return stored;
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored.at(i) == u'_' && i + 6 < stored.size() && stored.at(i + 1) == u'x' &&
            stored.at(i + 6) == u'_' && isHex(stored.at(i + 2)) && isHex(stored.at(i + 3)) &&
            isHex(stored.at(i + 4)) && isHex(stored.at(i + 5))) {
            out += QChar(char16_t(stored.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
            continue;
        }
        out += stored.at(i);
    }
    return out;
}

// The text of a string item (a shared string or a cell's own): its text, or its runs' texts in
// order; the phonetic hints of East Asian texts are no part of it.
QString itemText(const pugi::xml_node& item)
{
    QString out;
    for (pugi::xml_node child : item.children()) {
        if (std::strcmp(child.name(), "t") == 0)
            out += text(child.child_value());
        else if (std::strcmp(child.name(), "r") == 0)
            out += text(child.child("t").child_value());
    }
    return unescaped(out);
}

// The target of the first relationship of the type in a relationships part, as a part name
// beside `base` (a folder ending in "/", or empty for the package's root).
QString relationshipTarget(const Package& package, const QString& relsPart, const QString& base,
                           const char* typeSuffix, const QString& id = QString())
{
    const QByteArray data = package.part(relsPart);
    if (data.isEmpty())
        return QString();
    pugi::xml_document xml;
    xmlpart::parse(xml, data, relsPart, package.path());
    for (pugi::xml_node rel : xml.document_element().children("Relationship")) {
        const QString type = text(rel.attribute("Type").value());
        if (!id.isEmpty() ? text(rel.attribute("Id").value()) != id
                          : !type.endsWith(QLatin1String(typeSuffix)))
            continue;
        QString target = text(rel.attribute("Target").value());
        if (target.startsWith(u'/'))
            return target.mid(1);
        QString path = base + target;
        // "worksheets/../sheet.xml" and the like.
        QStringList parts;
        for (const QString& part : path.split(u'/')) {
            if (part == QLatin1String(".."))
                parts.isEmpty() ? void() : parts.removeLast();
            else if (part != QLatin1String("."))
                parts << part;
        }
        return parts.join(u'/');
    }
    return QString();
}

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

[[noreturn]] void notWorkbook(const QString& path, const QString& why)
{
    throw DocxError(QStringLiteral("Файл %1 не является книгой Excel: %2").arg(path, why));
}

} // namespace

int XlsxReader::columnOf(const QString& reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const QChar c = reference.at(i).toUpper();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

QString XlsxReader::plainNumber(const QString& stored)
{
    bool ok = false;
    const double value = stored.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return QString();
    QString shown = QString::number(value, 'g', 15);
    const qsizetype e = shown.indexOf(u'e');
    if (e < 0)
        return shown;
    // Mantissa and exponent: the point moved by the exponent in the mantissa's own digits.
    QString mantissa = shown.left(e);
    const int exponent = shown.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    qsizetype point = mantissa.indexOf(u'.');
    if (point < 0)
        point = mantissa.size();
    QString digits = mantissa;
    digits.remove(u'.');
    qsizetype newPoint = point + exponent;
    if (newPoint <= 0) {
        digits.prepend(QString(-newPoint, u'0'));
        newPoint = 0;
    } else if (newPoint > digits.size()) {
        digits.append(QString(newPoint - digits.size(), u'0'));
    }
    QString whole = digits.left(newPoint);
    QString fraction = digits.mid(newPoint);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + whole +
           (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

std::vector<XlsxReader::Row> XlsxReader::readFirstSheet(const QString& path)
{
    const Package package = Package::read(path, Kind);
    QString workbook =
        relationshipTarget(package, QStringLiteral("_rels/.rels"), QString(), "/officeDocument");
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const QByteArray workbookData = package.part(workbook);
    if (workbookData.isEmpty())
        notWorkbook(path, QStringLiteral("в нём нет списка листов (%1)").arg(workbook));
    pugi::xml_document workbookXml;
    xmlpart::parse(workbookXml, workbookData, workbook, path);
    const pugi::xml_node firstSheet = workbookXml.document_element().child("sheets").child("sheet");
    if (!firstSheet)
        notWorkbook(path, QStringLiteral("в книге нет ни одного листа"));
    const QString rels = relsOf(workbook);
    QString sheetPart = relationshipTarget(package, rels, folderOf(workbook), "/worksheet",
                                           text(firstSheet.attribute("r:id").value()));
    if (sheetPart.isEmpty())
        sheetPart = folderOf(workbook) + QStringLiteral("worksheets/sheet1.xml");
    const QByteArray sheetData = package.part(sheetPart);
    if (sheetData.isEmpty())
        notWorkbook(path, QStringLiteral("нет первого листа (%1)").arg(sheetPart));

    QStringList shared;
    QString sharedPart = relationshipTarget(package, rels, folderOf(workbook), "/sharedStrings");
    if (sharedPart.isEmpty())
        sharedPart = folderOf(workbook) + QStringLiteral("sharedStrings.xml");
    const QByteArray sharedData = package.part(sharedPart);
    if (!sharedData.isEmpty()) {
        pugi::xml_document sharedXml;
        xmlpart::parse(sharedXml, sharedData, sharedPart, path);
        for (pugi::xml_node item : sharedXml.document_element().children("si"))
            shared << itemText(item);
    }

    pugi::xml_document sheetXml;
    xmlpart::parse(sheetXml, sheetData, sheetPart, path);
    std::vector<Row> rows;
    int lastRow = 0;
    for (pugi::xml_node rowNode : sheetXml.document_element().child("sheetData").children("row")) {
        Row row;
        const int number = rowNode.attribute("r").as_int(0);
        row.number = number > 0 ? number : lastRow + 1;
        lastRow = row.number;
        int nextColumn = 0;
        for (pugi::xml_node cell : rowNode.children("c")) {
            int column = columnOf(text(cell.attribute("r").value()));
            if (column < 0)
                column = nextColumn;
            nextColumn = column + 1;
            const QString type = text(cell.attribute("t").value());
            const QString stored = text(cell.child("v").child_value());
            QString value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = stored.toInt(&ok);
                if (!ok || index < 0 || index >= shared.size())
                    notWorkbook(path, QStringLiteral("ячейка %1 ссылается на строку, которой нет")
                                          .arg(text(cell.attribute("r").value())));
                value = shared.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                value = itemText(cell.child("is"));
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = unescaped(stored);
            } else if (type == QLatin1String("b")) {
                value = stored.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
            } else if (!stored.isEmpty()) {
                value = plainNumber(stored);
                if (value.isEmpty())
                    value = stored;
            }
            if (value.isEmpty())
                continue;
            while (row.cells.size() < column)
                row.cells << QString();
            if (row.cells.size() == column)
                row.cells << value;
            else
                row.cells[column] = value;
        }
        if (!row.cells.isEmpty())
            rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace arenda::docx
