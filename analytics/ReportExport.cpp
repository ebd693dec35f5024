#include "analytics/ReportExport.h"

#include "analytics/ReportError.h"
#include "data/CsvWriter.h"
#include "data/SpreadsheetText.h"
#include "dataset/Money.h"
#include "dataset/ProgramLocale.h"
#include "report/docx/DocxError.h"
#include "report/docx/XlsxWriter.h"

#include <stdexcept>

namespace arenda::reportexport {

namespace {

using Cell = docx::XlsxWriter::Cell;

QString csvText(const QVariant& value, ReportTable::Kind kind)
{
    if (value.isNull())
        return QString();
    switch (kind) {
    case ReportTable::Kind::Text:
        return SpreadsheetText::safeText(value.toString());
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

QStringList titles(const ReportTable& table)
{
    QStringList fields;
    for (const ReportTable::Column& column : table.columns)
        fields << column.title;
    return fields;
}

QStringList csvFields(const ReportTable& table, int row)
{
    QStringList fields;
    for (int c = 0; c < table.columnCount(); ++c)
        fields << csvText(table.rows[size_t(row)][size_t(c)], table.columns[size_t(c)].kind);
    return fields;
}

// The money's exact decimal text: "-1234.56".
QString decimalText(Money money)
{
    return money.editText(QLocale::c());
}

Cell workbookCell(const QVariant& value, ReportTable::Kind kind)
{
    if (value.isNull())
        return Cell::empty();
    switch (kind) {
    case ReportTable::Kind::Text: {
        const QString text = value.toString();
        return Cell::fromText(text, SpreadsheetText::readsAsFormula(text));
    }
    case ReportTable::Kind::Money:
        return Cell::money(decimalText(value.value<Money>()));
    case ReportTable::Kind::Integer:
        return Cell::number(QString::number(value.toLongLong()));
    case ReportTable::Kind::Days:
    case ReportTable::Kind::Percent:
        return Cell::number(QString::number(value.toDouble(), 'f', 1));
    case ReportTable::Kind::Date:
        return Cell::date(value.toDateTime());
    case ReportTable::Kind::DateTime:
        return Cell::moment(value.toDateTime());
    }
    return Cell::fromText(value.toString());
}

// One sheet per table: the titles in bold, then the rows.
docx::XlsxWriter workbookOf(const std::vector<ReportTable>& tables)
{
    docx::XlsxWriter writer;
    for (const ReportTable& table : tables) {
        writer.addSheet(table.title);
        std::vector<int> widths;
        std::vector<Cell> header;
        for (const ReportTable::Column& column : table.columns) {
            widths.push_back(column.kind == ReportTable::Kind::Text ? 32 : 16);
            header.push_back(Cell::fromText(column.title));
        }
        writer.setColumnWidths(widths);
        writer.addRow(header, true);
        for (int r = 0; r < table.rowCount(); ++r) {
            std::vector<Cell> cells;
            for (int c = 0; c < table.columnCount(); ++c)
                cells.push_back(
                    workbookCell(table.rows[size_t(r)][size_t(c)], table.columns[size_t(c)].kind));
            writer.addRow(cells);
        }
    }
    return writer;
}

} // namespace

QByteArray csvBytes(const ReportTable& table)
{
    const auto line = [](const QStringList& fields) -> QString {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvWriter::field(field);
        return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    };
    QString text = line(titles(table));
    for (int r = 0; r < table.rowCount(); ++r)
        text += line(csvFields(table, r));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void writeCsv(const ReportTable& table, const QString& fileName)
{
    try {
        CsvWriter writer(fileName);
        writer.addRow(titles(table));
        for (int r = 0; r < table.rowCount(); ++r)
            writer.addRow(csvFields(table, r));
        writer.commit();
    } catch (const std::runtime_error& error) {
        throw ReportError(QString::fromUtf8(error.what()));
    }
}

QByteArray xlsxBytes(const std::vector<ReportTable>& tables)
{
    return workbookOf(tables).toZip();
}

void writeXlsx(const std::vector<ReportTable>& tables, const QString& fileName)
{
    try {
        workbookOf(tables).write(fileName);
    } catch (const docx::DocxError& error) {
        throw ReportError(error.message());
    }
}

} // namespace arenda::reportexport
