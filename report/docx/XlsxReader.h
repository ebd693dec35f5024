#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace arenda::docx {

// Reads the first sheet of a spreadsheet workbook (.xlsx) with the document engine's zip
// package: each row that has a cell, with its number as the spreadsheet shows it and its cells'
// texts by column (a column without a cell is an empty text). Shared strings, strings kept in
// the cell and formulas' text results are read as texts; a number as the spreadsheet shows it
// with its fifteen significant digits, in plain decimals ("1234.5", "0.0015", "79161234567");
// a truth value as "1" or "0"; an error value by its code ("#N/A").
class XlsxReader
{
public:
    struct Row
    {
        int number = 0;
        QStringList cells;
    };

    // Throws DocxError (in the user's words, naming the file) when the file is no workbook.
    static std::vector<Row> readFirstSheet(const QString& path);

    // The number's text in plain decimals, to fifteen significant digits: "1.5E-3" is "0.0015".
    // Empty when it is no number.
    static QString plainNumber(const QString& stored);
    // The column of a cell reference: "A7" is 0, "AB12" is 27; -1 when it has no letters.
    static int columnOf(const QString& reference);
};

} // namespace arenda::docx
