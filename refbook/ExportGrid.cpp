#include "refbook/ExportGrid.h"

#include "base/CsvText.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QHeaderView>
#include <QSaveFile>
#include <stdexcept>
#include <vector>

namespace arenda {

namespace {

[[noreturn]] void fail(const QString& fileName, const QString& reason)
{
    const QString text =
        QStringLiteral("Не удалось записать файл «") + fileName + QStringLiteral("»: ") + reason;
    throw std::runtime_error(text.toStdString());
}

} // namespace

void ExportGrid(DBGrid* grid, const QString& fileName)
{
    Dataset* dataset = grid->dataset();
    const QHeaderView* titles = grid->horizontalHeader();

    // Field columns in the order they stand on the screen.
    std::vector<int> columns;
    for (int visual = 0; visual < grid->columnCount(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (column >= 0 && grid->columnField(column))
            columns.push_back(column);
    }

    QString text;
    auto endLine = [&text] { text += QStringLiteral("\r\n"); };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(';');
        text += csv::field(grid->gridModel()->columnTitle(columns[i]));
    }
    endLine();

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(fileName, file.errorString());
    file.write(csv::ByteOrderMark);
    if (dataset && dataset->isActive()) {
        std::vector<Field*> fields;
        for (int column : columns)
            fields.push_back(grid->columnField(column));
        const int rows = dataset->recordCount();
        for (int row = 0; row < rows; ++row) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    text += QLatin1Char(';');
                const QString cell = dataset->displayTextAt(row, *fields[i]);
                // Numbers and dates are written as they are; texts are made safe to open.
                text += csv::field(fields[i]->kind() == FieldKind::Text ? csv::spreadsheetText(cell) : cell);
            }
            endLine();
            if (text.size() > 1 << 16) {
                file.write(text.toUtf8());
                text.clear();
            }
        }
    }
    file.write(text.toUtf8());
    if (!file.commit())
        fail(fileName, file.errorString());
}

} // namespace arenda
