#pragma once

#include <QString>

namespace arenda {

class DBGrid;

// Writes the rows of the grid's dataset to a file that spreadsheet programs open, its kind
// chosen by the name: a workbook (.xlsx) or else a CSV text file (data's CsvWriter: UTF-8 with
// a byte order mark, ";" between fields, CR LF). The first row holds the titles of the grid's
// field columns in the order the grid shows them; then one row per row of the dataset in its
// shown order (a filtered dataset's rows only). A text cell that a spreadsheet would run as a
// formula (SpreadsheetText) is written with a leading apostrophe in a CSV file and with the
// spreadsheet's quote prefix in a workbook, where texts are never formulas anyway; numbers,
// dates and telephone numbers are written as they are: in a workbook money is a number shown
// with two decimals and dates are dates. The dataset's cursor does not move. The file is
// written beside its final place and takes that place only when complete; raises
// std::runtime_error with the user's text (UTF-8) when the file cannot be written, leaving an
// existing file as it was.
void ExportGrid(DBGrid* grid, const QString& fileName);

// Whether the name is a workbook's (.xlsx).
bool isWorkbookName(const QString& fileName);

// The save dialog's filter of the export: CSV text, or a workbook.
QString exportFileFilter();

} // namespace arenda
