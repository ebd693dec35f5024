#include "report/docx/XlsxWriter.h"

#include "report/docx/Package.h"

#include <QDate>

#include <algorithm>

namespace arenda::docx {

namespace {

// The cell formats of styles.xml, by their index in cellXfs.
enum StyleIndex
{
    PlainStyle = 0,
    HeaderStyle = 1,
    QuotedStyle = 2,
    MoneyStyle = 3,
    DateStyle = 4,
    DateTimeStyle = 5,
};

const char* const ContentTypesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "%SHEETS%"
    "</Types>";

const char* const PackageRelsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Money with grouping and two decimals; dates as the program shows them.
const char* const StylesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\">"
    "<numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"dd\\.mm\\.yyyy\\ hh:mm\"/>"
    "</numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" quotePrefix=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

void appendEscaped(QByteArray& out, const QString& text, bool attribute)
{
    // The characters XML cannot hold are written as the format's own escapes (_x0001_), and an
    // underscore that would read as the start of one is escaped itself.
    const qsizetype n = text.size();
    QString escaped;
    escaped.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'&')
            escaped += QLatin1String("&amp;");
        else if (u == u'<')
            escaped += QLatin1String("&lt;");
        else if (u == u'>')
            escaped += QLatin1String("&gt;");
        else if (attribute && u == u'"')
            escaped += QLatin1String("&quot;");
        else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF ||
                 (c.isHighSurrogate() && (i + 1 >= n || !text.at(i + 1).isLowSurrogate())) ||
                 (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate())))
            escaped += QStringLiteral("_x%1_").arg(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
        else if (u == u'_' && i + 6 < n && text.at(i + 1) == u'x' && text.at(i + 6) == u'_')
            escaped += QLatin1String("_x005F_");
        else if (u == u'\r')
            escaped += QLatin1String("&#13;");
        else
            escaped += c;
    }
    out += escaped.toUtf8();
}

// The spreadsheet's day number: days since 30 December 1899, the time of day as the fraction.
QByteArray serialDay(const QDateTime& moment, bool withTime)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(moment.date());
    QByteArray text = QByteArray::number(days);
    if (withTime) {
        const int seconds = moment.time().msecsSinceStartOfDay() / 1000;
        if (seconds > 0) {
            QByteArray fraction = QByteArray::number(double(seconds) / 86400.0, 'f', 10);
            text += fraction.mid(fraction.indexOf('.'));
            while (text.endsWith('0'))
                text.chop(1);
        }
    }
    return text;
}

// A number as the cell keeps it: an optional minus, digits and a point.
bool isDecimal(const QString& text)
{
    if (text.isEmpty())
        return false;
    qsizetype i = text.front() == u'-' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 0x80)
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

QString sheetName(const QString& name, int number)
{
    QString cleaned;
    for (const QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            cleaned += c;
    cleaned = cleaned.trimmed().left(31);
    return cleaned.isEmpty() ? QStringLiteral("Лист%1").arg(number) : cleaned;
}

} // namespace

XlsxWriter::Cell XlsxWriter::Cell::fromText(const QString& text, bool quoted)
{
    Cell cell;
    cell.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    cell.text = text;
    cell.quoted = quoted;
    return cell;
}

XlsxWriter::Cell XlsxWriter::Cell::number(const QString& decimal)
{
    Cell cell;
    cell.kind = Kind::Number;
    cell.text = decimal;
    return cell;
}

XlsxWriter::Cell XlsxWriter::Cell::money(const QString& decimal)
{
    Cell cell = number(decimal);
    cell.kind = Kind::Money;
    return cell;
}

XlsxWriter::Cell XlsxWriter::Cell::date(const QDateTime& dateTime)
{
    Cell cell;
    cell.kind = dateTime.isValid() ? Kind::Date : Kind::Empty;
    cell.dateTime = dateTime;
    return cell;
}

XlsxWriter::Cell XlsxWriter::Cell::moment(const QDateTime& dateTime)
{
    Cell cell = date(dateTime);
    if (cell.kind == Kind::Date)
        cell.kind = Kind::DateTime;
    return cell;
}

QString XlsxWriter::columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

void XlsxWriter::addSheet(const QString& name)
{
    Sheet sheet;
    sheet.name = sheetName(name, int(m_sheets.size()) + 1);
    // Two sheets of one name would make a workbook a spreadsheet refuses.
    for (int n = 2;
         std::any_of(m_sheets.begin(), m_sheets.end(),
                     [&](const Sheet& s) { return s.name.compare(sheet.name, Qt::CaseInsensitive) == 0; });
         ++n)
        sheet.name = sheetName(name, 0).left(27) + QStringLiteral(" (%1)").arg(n);
    m_sheets.push_back(std::move(sheet));
}

XlsxWriter::Sheet& XlsxWriter::current()
{
    if (m_sheets.empty())
        addSheet(QString());
    return m_sheets.back();
}

void XlsxWriter::setColumnWidths(const std::vector<int>& widths)
{
    current().widths = widths;
}

int XlsxWriter::rowCount() const
{
    return m_sheets.empty() ? 0 : m_sheets.back().rowCount;
}

void XlsxWriter::addRow(const std::vector<Cell>& cells, bool header)
{
    Sheet& sheet = current();
    const int row = ++sheet.rowCount;
    if (header && !sheet.headerEnded)
        sheet.headerRows = row;
    else
        sheet.headerEnded = true;
    sheet.columnCount = std::max(sheet.columnCount, int(cells.size()));
    QByteArray& out = sheet.rows;
    const QByteArray rowNumber = QByteArray::number(row);
    out += "<row r=\"" + rowNumber + "\">";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const Cell& cell = cells[c];
        if (cell.kind == Cell::Kind::Empty)
            continue;
        const QByteArray ref = columnName(int(c)).toLatin1() + rowNumber;
        switch (cell.kind) {
        case Cell::Kind::Empty:
            break;
        case Cell::Kind::Text: {
            const int style = header ? HeaderStyle : cell.quoted ? QuotedStyle : PlainStyle;
            out += "<c r=\"" + ref + "\" t=\"inlineStr\"";
            if (style != PlainStyle)
                out += " s=\"" + QByteArray::number(style) + "\"";
            out += "><is><t";
            if (cell.text.front().isSpace() || cell.text.back().isSpace())
                out += " xml:space=\"preserve\"";
            out += ">";
            appendEscaped(out, cell.text, false);
            out += "</t></is></c>";
            break;
        }
        case Cell::Kind::Number:
        case Cell::Kind::Money:
            if (!isDecimal(cell.text)) {
                // Not a number after all: kept as its text.
                out += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>";
                appendEscaped(out, cell.text, false);
                out += "</t></is></c>";
                break;
            }
            out += "<c r=\"" + ref + "\"";
            if (cell.kind == Cell::Kind::Money)
                out += " s=\"" + QByteArray::number(MoneyStyle) + "\"";
            out += "><v>" + cell.text.toLatin1() + "</v></c>";
            break;
        case Cell::Kind::Date:
        case Cell::Kind::DateTime: {
            const bool withTime = cell.kind == Cell::Kind::DateTime;
            out += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(withTime ? DateTimeStyle : DateStyle) +
                   "\"><v>" + serialDay(cell.dateTime, withTime) + "</v></c>";
            break;
        }
        }
    }
    out += "</row>";
}

QByteArray XlsxWriter::sheetXml(const Sheet& sheet) const
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (sheet.rowCount > 0 && sheet.columnCount > 0)
        xml += "<dimension ref=\"A1:" + columnName(sheet.columnCount - 1).toLatin1() +
               QByteArray::number(sheet.rowCount) + "\"/>";
    if (sheet.headerRows > 0) {
        const QByteArray below = "A" + QByteArray::number(sheet.headerRows + 1);
        xml += "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"" +
               QByteArray::number(sheet.headerRows) + "\" topLeftCell=\"" + below +
               "\" activePane=\"bottomLeft\" state=\"frozen\"/>"
               "<selection pane=\"bottomLeft\" activeCell=\"" +
               below + "\" sqref=\"" + below + "\"/></sheetView></sheetViews>";
    }
    if (!sheet.widths.empty()) {
        xml += "<cols>";
        for (std::size_t c = 0; c < sheet.widths.size(); ++c) {
            const QByteArray n = QByteArray::number(qulonglong(c + 1));
            xml += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" +
                   QByteArray::number(std::clamp(sheet.widths[c], 1, 255)) + "\" customWidth=\"1\"/>";
        }
        xml += "</cols>";
    }
    xml += "<sheetData>";
    xml += sheet.rows;
    xml += "</sheetData></worksheet>";
    return xml;
}

QByteArray XlsxWriter::toZip() const
{
    std::vector<Sheet> sheets = m_sheets;
    if (sheets.empty())
        sheets.push_back(Sheet{QStringLiteral("Лист1"), {}, {}, 0, 0, false, 0});
    QByteArray overrides;
    QByteArray workbookSheets;
    QByteArray workbookRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                              "<Relationships "
                              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    Package package;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        overrides += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                     "spreadsheetml.worksheet+xml\"/>";
        workbookSheets += "<sheet name=\"";
        appendEscaped(workbookSheets, sheets[i].name, true);
        workbookSheets += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels += "<Relationship Id=\"rId" + n +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "worksheet\" Target=\"worksheets/sheet" +
                        n + ".xml\"/>";
    }
    const QByteArray stylesId = "rId" + QByteArray::number(qulonglong(sheets.size() + 1));
    workbookRels += "<Relationship Id=\"" + stylesId +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets>" +
        workbookSheets + "</sheets></workbook>";

    package.setPart(QStringLiteral("[Content_Types].xml"),
                    QByteArray(ContentTypesXml).replace("%SHEETS%", overrides));
    package.setPart(QStringLiteral("_rels/.rels"), PackageRelsXml);
    package.setPart(QStringLiteral("xl/workbook.xml"), workbook);
    package.setPart(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels);
    package.setPart(QStringLiteral("xl/styles.xml"), StylesXml);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        package.setPart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(sheets[i]));
    return package.toZip();
}

void XlsxWriter::write(const QString& path) const
{
    Package::writeBytes(toZip(), path);
}

} // namespace arenda::docx
