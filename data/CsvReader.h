#pragma once

#include "data/ImportTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace arenda {

// Reads a text file of values separated by commas or semicolons (or tabs), as spreadsheet
// programs save one: UTF-8 with or without a byte order mark, UTF-16 with one, or else
// Windows-1251; fields in double quotes may hold separators, line breaks and doubled quotes.
// The encoding and the separator are found from the bytes: a file that is valid UTF-8 is UTF-8,
// and the separator is the one of the three that splits the header into the most fields.
class CsvReader
{
public:
    // Raises an ImportError when the file cannot be read or holds nothing.
    static ImportTable read(const QString& path);
    static ImportTable parse(const QByteArray& bytes, const QString& fileName);

    // The text of Windows-1251 bytes.
    static QString fromWindows1251(QByteArrayView bytes);
};

} // namespace arenda
