#pragma once

#include "data/DatabaseCopy.h"

#include <QTextStream>
#include <vector>

namespace arenda {

// Prints each table compared after a copy (copy, backup, restore): its rows and checksum, and
// "совпадает" or what the source has instead. Returns whether every table matches.
bool reportTables(QTextStream& out, const std::vector<DatabaseCopy::TableResult>& results);

} // namespace arenda
