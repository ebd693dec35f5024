#include "data/ImportTable.h"

namespace arenda {

ImportTable ImportTable::fromRows(std::vector<Row> rows, const QString& format, const QString& fileName)
{
    ImportTable table;
    table.format = format;
    const auto isEmpty = [](const Row& row) {
        if (!row.problem.isEmpty())
            return false;
        for (const QString& cell : row.cells)
            if (!cell.trimmed().isEmpty())
                return false;
        return true;
    };
    bool header = true;
    for (Row& row : rows) {
        if (isEmpty(row))
            continue;
        if (header) {
            table.headers = row.cells;
            table.headerLine = row.line;
            header = false;
            continue;
        }
        table.rows.push_back(std::move(row));
    }
    if (header)
        throw ImportError(
            QStringLiteral("Файл «%1» пуст: в нём нет ни заголовков столбцов, ни строк.").arg(fileName));
    return table;
}

} // namespace arenda
