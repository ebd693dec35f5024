#pragma once

#include "data/ImportTable.h"

#include <QString>

namespace arenda {

// Reads a file to import: a workbook (.xlsx, its first sheet, read with the document engine:
// a zip archive, or a file named so) or a CSV text file (any other). An old binary workbook
// (.xls) is refused with what to do instead. Raises an ImportError with the user's text.
ImportTable readImportFile(const QString& path);

} // namespace arenda
