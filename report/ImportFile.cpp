#include "report/ImportFile.h"

#include "data/CsvReader.h"
#include "report/docx/DocxError.h"
#include "report/docx/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace arenda {

namespace {

// The first bytes of the file: a zip archive's, an old binary workbook's, or neither.
QByteArray firstBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

} // namespace

ImportTable readImportFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw ImportError(QStringLiteral("Файл «%1» не найден.").arg(path));
    // What the file is, by its bytes more than by its name.
    const QByteArray start = firstBytes(path);
    if (start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw ImportError(
            QStringLiteral("Файл «%1» — книга Excel старого формата (.xls): сохраните её в Excel как "
                           "«Книга Excel (.xlsx)» или «CSV» и импортируйте тот файл.")
                .arg(path));
    const bool workbook = start.startsWith("PK\x03\x04") ||
                          QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (!workbook)
        return CsvReader::read(path);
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
