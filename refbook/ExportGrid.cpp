#include "refbook/ExportGrid.h"

#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "data/CsvWriter.h"
#include "data/SpreadsheetText.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"
#include "report/docx/DocxError.h"
#include "report/docx/XlsxWriter.h"

#include <QFileInfo>
#include <QHeaderView>
#include <stdexcept>
#include <vector>

namespace arenda {

namespace {

using Cell = docx::XlsxWriter::Cell;

Cell workbookCell(Dataset& dataset, int row, Field& field)
{
    const QVariant value = dataset.valueAt(row, field);
    if (!value.isValid())
        return Cell::empty();
    switch (field.kind()) {
    case FieldKind::Money:
        return Cell::money(value.value<Money>().editText(QLocale::c()));
    case FieldKind::Integer:
        return Cell::number(QString::number(value.toLongLong()));
    case FieldKind::DateTime:
        return Cell::moment(value.toDateTime());
    case FieldKind::Text: {
        const QString text = dataset.displayTextAt(row, field);
        return Cell::fromText(text, SpreadsheetText::readsAsFormula(text));
    }
    case FieldKind::Binary:
        break;
    }
    return Cell::fromText(dataset.displayTextAt(row, field));
}

} // namespace

bool isWorkbookName(const QString& fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
}

QString exportFileFilter()
{
    return QStringLiteral("CSV text file|*.csv|Книга Excel|*.xlsx");
}

void ExportGrid(DBGrid* grid, const QString& fileName)
{
    Dataset* dataset = grid->dataset();
    const QHeaderView* titles = grid->horizontalHeader();

    // Field columns in the order they stand on the screen.
    std::vector<int> columns;
    for (int visual = 0; visual < grid->columnCount(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (column >= 0 && grid->columnField(column))
            columns.push_back(column);
    }
    QStringList header;
    for (int column : columns)
        header << grid->gridModel()->columnTitle(column);
    std::vector<Field*> fields;
    const bool rows = dataset && dataset->isActive();
    if (rows)
        for (int column : columns)
            fields.push_back(grid->columnField(column));
    const int count = rows ? dataset->recordCount() : 0;

    if (!isWorkbookName(fileName)) {
        CsvWriter file(fileName);
        file.addRow(header);
        for (int row = 0; row < count; ++row) {
            QStringList cells;
            for (Field* field : fields) {
                const QString cell = dataset->displayTextAt(row, *field);
                // Numbers and dates are written as they are; texts are made safe to open.
                cells << (field->kind() == FieldKind::Text ? SpreadsheetText::safeText(cell) : cell);
            }
            file.addRow(cells);
        }
        file.commit();
        return;
    }

    docx::XlsxWriter book;
    book.addSheet(grid->window()->windowTitle());
    std::vector<int> widths;
    std::vector<Cell> cells;
    const int charWidth = std::max(1, grid->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths.push_back(std::max(6, titles->sectionSize(columns[i]) / charWidth + 1));
        cells.push_back(Cell::fromText(header.at(qsizetype(i))));
    }
    book.setColumnWidths(widths);
    book.addRow(cells, true);
    for (int row = 0; row < count; ++row) {
        cells.clear();
        for (Field* field : fields)
            cells.push_back(workbookCell(*dataset, row, *field));
        book.addRow(cells);
    }
    try {
        book.write(fileName);
    } catch (const docx::DocxError& error) {
        throw std::runtime_error(error.message().toStdString());
    }
}

} // namespace arenda
