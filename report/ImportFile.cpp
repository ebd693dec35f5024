#include "report/ImportFile.h"

#include "data/CsvReader.h"
#include "report/docx/DocxError.h"
#include "report/docx/XlsxReader.h"

#include <QFileInfo>

namespace arenda {

ImportTable readImportFile(const QString& path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        return CsvReader::read(path);
    if (!QFileInfo(path).isFile())
        throw ImportError(QStringLiteral("Файл «%1» не найден.").arg(path));
    std::vector<docx::XlsxReader::Row> sheet;
    try {
        sheet = docx::XlsxReader::readFirstSheet(path);
    } catch (const docx::DocxError& error) {
        throw ImportError(error.message());
    }
    std::vector<ImportTable::Row> rows;
    rows.reserve(sheet.size());
    for (docx::XlsxReader::Row& row : sheet)
        rows.push_back({row.number, std::move(row.cells), QString()});
    return ImportTable::fromRows(std::move(rows), QStringLiteral("книга Excel (.xlsx), первый лист"), path);
}

} // namespace arenda
