#include "analytics/ReportExport.h"

#include "analytics/ReportError.h"
#include "base/CsvText.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/ProgramLocale.h"
#include "report/docx/DocxError.h"
#include "report/docx/Package.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace arenda::reportexport {

namespace {

[[noreturn]] void failWriting(const QString& fileName, const QString& reason)
{
    throw ReportError(QStringLiteral("Не удалось записать файл «") + fileName + QStringLiteral("»: ") +
                      reason);
}

QString csvText(const QVariant& value, ReportTable::Kind kind)
{
    if (value.isNull())
        return QString();
    switch (kind) {
    case ReportTable::Kind::Text:
        return csv::spreadsheetText(value.toString());
    case ReportTable::Kind::Money:
        return value.value<Money>().format(programLocale(), 2, false);
    case ReportTable::Kind::Integer:
        return QString::number(value.toLongLong());
    case ReportTable::Kind::Days:
    case ReportTable::Kind::Percent:
        return programLocale().toString(value.toDouble(), 'f', 1).remove(programLocale().groupSeparator());
    case ReportTable::Kind::Date:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case ReportTable::Kind::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    return value.toString();
}

// The money's exact decimal text: "-1234.5600".
QString decimalText(Money money)
{
    const qint64 units = money.units();
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    return (units < 0 ? QStringLiteral("-") : QString()) +
           QString::number(magnitude / quint64(Money::Scale)) + QLatin1Char('.') +
           QString::number(magnitude % quint64(Money::Scale)).rightJustified(4, QLatin1Char('0'));
}

// Characters that XML 1.0 cannot hold are left out.
QString xmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out += c;
    return out;
}

// "A", "B", … "Z", "AA", …
QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// A sheet's name: at most 31 characters, none of []:*?/\, unique in the workbook.
QString sheetName(const QString& title, int number, QStringList& taken)
{
    QString name = title;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        name.replace(c, QLatin1Char(' '));
    name = name.simplified().left(31);
    if (name.isEmpty())
        name = QStringLiteral("Лист %1").arg(number);
    while (taken.contains(name, Qt::CaseInsensitive))
        name = name.left(27) + QStringLiteral(" (%1)").arg(number++);
    taken << name;
    return name;
}

// Cell styles of styles.xml, in the order of cellXfs.
enum Style
{
    Plain,
    Heading,
    MoneyStyle,
    OneDecimal,
    WholeNumber,
    DateStyle,
    DateTimeStyle
};

Style styleOf(ReportTable::Kind kind)
{
    switch (kind) {
    case ReportTable::Kind::Money:
        return MoneyStyle;
    case ReportTable::Kind::Days:
    case ReportTable::Kind::Percent:
        return OneDecimal;
    case ReportTable::Kind::Integer:
        return WholeNumber;
    case ReportTable::Kind::Date:
        return DateStyle;
    case ReportTable::Kind::DateTime:
        return DateTimeStyle;
    case ReportTable::Kind::Text:
        break;
    }
    return Plain;
}

QByteArray xmlPart(const std::function<void(QXmlStreamWriter&)>& body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    body(xml);
    xml.writeEndDocument();
    return bytes;
}

const QString MainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString PackageRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

void writeTextCell(QXmlStreamWriter& xml, const QString& ref, const QString& text, Style style)
{
    xml.writeStartElement(QStringLiteral("c"));
    xml.writeAttribute(QStringLiteral("r"), ref);
    if (style != Plain)
        xml.writeAttribute(QStringLiteral("s"), QString::number(style));
    xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    xml.writeStartElement(QStringLiteral("is"));
    xml.writeStartElement(QStringLiteral("t"));
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    xml.writeCharacters(xmlText(text));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

void writeNumberCell(QXmlStreamWriter& xml, const QString& ref, const QString& number, Style style)
{
    xml.writeStartElement(QStringLiteral("c"));
    xml.writeAttribute(QStringLiteral("r"), ref);
    xml.writeAttribute(QStringLiteral("s"), QString::number(style));
    xml.writeTextElement(QStringLiteral("v"), number);
    xml.writeEndElement();
}

// A date-time as the spreadsheet's serial number: days since 1899-12-30 and the day's fraction.
QString serialOf(const QDateTime& value)
{
    static const QDateTime epoch = makeDateTime(QDate(1899, 12, 30));
    const qint64 seconds = epoch.secsTo(value);
    return QString::number(double(seconds) / 86400.0, 'f', 6);
}

QByteArray sheetXml(const ReportTable& table)
{
    return xmlPart([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("worksheet"));
        xml.writeDefaultNamespace(MainNs);
        xml.writeStartElement(QStringLiteral("sheetViews"));
        xml.writeStartElement(QStringLiteral("sheetView"));
        xml.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        xml.writeEmptyElement(QStringLiteral("pane"));
        xml.writeAttribute(QStringLiteral("ySplit"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("topLeftCell"), QStringLiteral("A2"));
        xml.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("cols"));
        for (int c = 0; c < table.columnCount(); ++c) {
            xml.writeEmptyElement(QStringLiteral("col"));
            xml.writeAttribute(QStringLiteral("min"), QString::number(c + 1));
            xml.writeAttribute(QStringLiteral("max"), QString::number(c + 1));
            const bool wide = table.columns[size_t(c)].kind == ReportTable::Kind::Text;
            xml.writeAttribute(QStringLiteral("width"), wide ? QStringLiteral("32") : QStringLiteral("16"));
            xml.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("sheetData"));
        xml.writeStartElement(QStringLiteral("row"));
        xml.writeAttribute(QStringLiteral("r"), QStringLiteral("1"));
        for (int c = 0; c < table.columnCount(); ++c)
            writeTextCell(xml, columnName(c) + QLatin1Char('1'), table.columns[size_t(c)].title, Heading);
        xml.writeEndElement();
        for (int r = 0; r < table.rowCount(); ++r) {
            const QString rowNumber = QString::number(r + 2);
            xml.writeStartElement(QStringLiteral("row"));
            xml.writeAttribute(QStringLiteral("r"), rowNumber);
            for (int c = 0; c < table.columnCount(); ++c) {
                const QVariant& value = table.rows[size_t(r)][size_t(c)];
                if (value.isNull())
                    continue;
                const ReportTable::Kind kind = table.columns[size_t(c)].kind;
                const QString ref = columnName(c) + rowNumber;
                switch (kind) {
                case ReportTable::Kind::Text:
                    writeTextCell(xml, ref, value.toString(), Plain);
                    break;
                case ReportTable::Kind::Money:
                    writeNumberCell(xml, ref, decimalText(value.value<Money>()), MoneyStyle);
                    break;
                case ReportTable::Kind::Integer:
                    writeNumberCell(xml, ref, QString::number(value.toLongLong()), WholeNumber);
                    break;
                case ReportTable::Kind::Days:
                case ReportTable::Kind::Percent:
                    writeNumberCell(xml, ref, QString::number(value.toDouble(), 'f', 4), OneDecimal);
                    break;
                case ReportTable::Kind::Date:
                case ReportTable::Kind::DateTime:
                    writeNumberCell(xml, ref, serialOf(value.toDateTime()), styleOf(kind));
                    break;
                }
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray stylesXml()
{
    return xmlPart([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("styleSheet"));
        xml.writeDefaultNamespace(MainNs);
        const std::pair<int, const char*> formats[] = {
            {164, "#,##0.00"}, {165, "0.0"}, {166, "dd.mm.yyyy"}, {167, "dd.mm.yyyy hh:mm"}};
        xml.writeStartElement(QStringLiteral("numFmts"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("4"));
        for (const auto& [id, code] : formats) {
            xml.writeEmptyElement(QStringLiteral("numFmt"));
            xml.writeAttribute(QStringLiteral("numFmtId"), QString::number(id));
            xml.writeAttribute(QStringLiteral("formatCode"), QLatin1String(code));
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("fonts"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
        for (bool bold : {false, true}) {
            xml.writeStartElement(QStringLiteral("font"));
            if (bold)
                xml.writeEmptyElement(QStringLiteral("b"));
            xml.writeEmptyElement(QStringLiteral("sz"));
            xml.writeAttribute(QStringLiteral("val"), QStringLiteral("11"));
            xml.writeEmptyElement(QStringLiteral("name"));
            xml.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("fills"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
        for (const char* pattern : {"none", "gray125"}) {
            xml.writeStartElement(QStringLiteral("fill"));
            xml.writeEmptyElement(QStringLiteral("patternFill"));
            xml.writeAttribute(QStringLiteral("patternType"), QLatin1String(pattern));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("borders"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        xml.writeEmptyElement(QStringLiteral("border"));
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("cellStyleXfs"));
        xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        xml.writeEmptyElement(QStringLiteral("xf"));
        xml.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        xml.writeEndElement();
        // In the order of Style: plain, heading, money, one decimal, whole number, date, date-time.
        const std::pair<int, int> xfs[] = {{0, 0}, {0, 1}, {164, 0}, {165, 0}, {1, 0}, {166, 0}, {167, 0}};
        xml.writeStartElement(QStringLiteral("cellXfs"));
        xml.writeAttribute(QStringLiteral("count"), QString::number(std::size(xfs)));
        for (const auto& [format, font] : xfs) {
            xml.writeEmptyElement(QStringLiteral("xf"));
            xml.writeAttribute(QStringLiteral("numFmtId"), QString::number(format));
            xml.writeAttribute(QStringLiteral("fontId"), QString::number(font));
            xml.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
            if (format != 0)
                xml.writeAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
            if (font != 0)
                xml.writeAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

void writeRelationship(QXmlStreamWriter& xml, const QString& id, const QString& type, const QString& target)
{
    xml.writeEmptyElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), id);
    xml.writeAttribute(QStringLiteral("Type"), type);
    xml.writeAttribute(QStringLiteral("Target"), target);
}

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        failWriting(fileName, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        failWriting(fileName, file.errorString());
}

} // namespace

QByteArray csvBytes(const ReportTable& table)
{
    QString text;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c > 0)
            text += QLatin1Char(';');
        text += csv::field(table.columns[size_t(c)].title);
    }
    text += QStringLiteral("\r\n");
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c > 0)
                text += QLatin1Char(';');
            text += csv::field(csvText(table.rows[size_t(r)][size_t(c)], table.columns[size_t(c)].kind));
        }
        text += QStringLiteral("\r\n");
    }
    return QByteArray(csv::ByteOrderMark) + text.toUtf8();
}

void writeCsv(const ReportTable& table, const QString& fileName)
{
    writeFile(fileName, csvBytes(table));
}

QByteArray xlsxBytes(const std::vector<ReportTable>& tables)
{
    docx::Package package;
    const QString sheetType =
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    package.setPart(
        QStringLiteral("[Content_Types].xml"), xmlPart([&](QXmlStreamWriter& xml) {
            xml.writeStartElement(QStringLiteral("Types"));
            xml.writeDefaultNamespace(
                QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
            const auto byDefault = [&](const char* extension, const char* type) {
                xml.writeEmptyElement(QStringLiteral("Default"));
                xml.writeAttribute(QStringLiteral("Extension"), QLatin1String(extension));
                xml.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
            };
            byDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
            byDefault("xml", "application/xml");
            const auto part = [&](const QString& name, const QString& type) {
                xml.writeEmptyElement(QStringLiteral("Override"));
                xml.writeAttribute(QStringLiteral("PartName"), name);
                xml.writeAttribute(QStringLiteral("ContentType"), type);
            };
            part(
                QStringLiteral("/xl/workbook.xml"),
                QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
            part(QStringLiteral("/xl/styles.xml"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
            for (size_t i = 0; i < tables.size(); ++i)
                part(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1), sheetType);
            xml.writeEndElement();
        }));
    package.setPart(QStringLiteral("_rels/.rels"), xmlPart([](QXmlStreamWriter& xml) {
                        xml.writeStartElement(QStringLiteral("Relationships"));
                        xml.writeDefaultNamespace(PackageRelNs);
                        writeRelationship(xml, QStringLiteral("rId1"),
                                          RelNs + QStringLiteral("/officeDocument"),
                                          QStringLiteral("xl/workbook.xml"));
                        xml.writeEndElement();
                    }));
    QStringList names;
    package.setPart(
        QStringLiteral("xl/workbook.xml"), xmlPart([&](QXmlStreamWriter& xml) {
            xml.writeStartElement(QStringLiteral("workbook"));
            xml.writeDefaultNamespace(MainNs);
            xml.writeNamespace(RelNs, QStringLiteral("r"));
            xml.writeStartElement(QStringLiteral("sheets"));
            for (size_t i = 0; i < tables.size(); ++i) {
                xml.writeEmptyElement(QStringLiteral("sheet"));
                xml.writeAttribute(QStringLiteral("name"), sheetName(tables[i].title, int(i + 1), names));
                xml.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
                xml.writeAttribute(RelNs, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }));
    package.setPart(QStringLiteral("xl/_rels/workbook.xml.rels"), xmlPart([&](QXmlStreamWriter& xml) {
                        xml.writeStartElement(QStringLiteral("Relationships"));
                        xml.writeDefaultNamespace(PackageRelNs);
                        for (size_t i = 0; i < tables.size(); ++i)
                            writeRelationship(xml, QStringLiteral("rId%1").arg(i + 1),
                                              RelNs + QStringLiteral("/worksheet"),
                                              QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
                        writeRelationship(xml, QStringLiteral("rId%1").arg(tables.size() + 1),
                                          RelNs + QStringLiteral("/styles"), QStringLiteral("styles.xml"));
                        xml.writeEndElement();
                    }));
    package.setPart(QStringLiteral("xl/styles.xml"), stylesXml());
    for (size_t i = 0; i < tables.size(); ++i)
        package.setPart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(tables[i]));
    return package.toZip();
}

void writeXlsx(const std::vector<ReportTable>& tables, const QString& fileName)
{
    QByteArray bytes;
    try {
        bytes = xlsxBytes(tables);
    } catch (const docx::DocxError& error) {
        failWriting(fileName, error.message());
    }
    writeFile(fileName, bytes);
}

} // namespace arenda::reportexport
