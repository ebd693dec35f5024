#pragma once

#include <QString>

namespace arenda {

class DBGrid;

// Writes the rows of the grid's dataset to a text file that spreadsheet programs open: UTF-8
// with a byte order mark, fields separated by ";", lines ended by CR LF, a field quoted (its
// quotes doubled) when it holds a separator, a quote or a line break. The first line holds the
// titles of the grid's field columns in the order the grid shows them; then one line per row of
// the dataset in its shown order. A text cell that a spreadsheet would run as a formula
// (beginning with "=", "@", a tab, a carriage return, or "+" or "-" unless it is a plain number
// or a telephone number) is written with a leading apostrophe; numbers, dates and telephone
// numbers are written as they are. The dataset's cursor does not move. The file is written beside
// its final place and takes that place only when complete; raises std::runtime_error with the
// user's text (UTF-8) when the file cannot be written, leaving an existing file as it was.
void ExportGrid(DBGrid* grid, const QString& fileName);

} // namespace arenda
