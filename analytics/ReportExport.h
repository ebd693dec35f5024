#pragma once

#include "analytics/ReportTable.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace arenda {

// A report's tables as files for spreadsheet programs. Both are written beside their final place
// and take it only when complete; a file that cannot be written raises a ReportError naming it,
// and an existing file is left as it was.
namespace reportexport {

// CSV as the lists export it (data's CsvWriter and SpreadsheetText): a header line with the
// titles, then one line per row. Money with two decimals and no groups ("1234,50"), days and percents with
// one decimal, dates dd.MM.yyyy, date-times dd.MM.yyyy HH:mm:ss; text cells safe from being run as formulas.
QByteArray csvBytes(const ReportTable& table);
void writeCsv(const ReportTable& table, const QString& fileName);

// An Excel workbook (.xlsx, the document engine's XlsxWriter) with one sheet per table: the
// titles in bold, then the rows; money, days, percents and counts as numbers, dates as dates,
// texts as texts (never as formulas).
QByteArray xlsxBytes(const std::vector<ReportTable>& tables);
void writeXlsx(const std::vector<ReportTable>& tables, const QString& fileName);

} // namespace reportexport

} // namespace arenda
