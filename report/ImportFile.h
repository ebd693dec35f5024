#pragma once

#include "data/ImportTable.h"

#include <QString>

namespace arenda {

// Reads a file to import: a workbook (.xlsx, its first sheet, read with the document engine) or
// a CSV text file (any other name). Raises an ImportError with the user's text.
ImportTable readImportFile(const QString& path);

} // namespace arenda
