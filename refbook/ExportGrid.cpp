#include "refbook/ExportGrid.h"

#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>
#include <vector>

namespace arenda {

namespace {

QString csvField(const QString& text)
{
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A text a spreadsheet reads as it is: digits with an optional sign, group blanks and decimals,
// or a telephone number (digits, blanks, parentheses and dashes, perhaps after a "+").
bool isPlainNumberOrTelephone(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?[0-9][0-9 \\x{00A0}\\x{202F}]*([.,][0-9]+)?$"));
    static const QRegularExpression telephone(QStringLiteral("^\\+?[0-9 ()\\-]*[0-9][0-9 ()\\-]*$"));
    return number.match(text).hasMatch() || telephone.match(text).hasMatch();
}

// A text cell that a spreadsheet would take for a formula gets a leading apostrophe, so that it
// is shown as the text it is and never run: one that begins with "=", "@", a tab or a carriage
// return, or with "+" or "-" unless the whole cell is a plain number or a telephone number.
QString spreadsheetText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool formula =
        first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t') ||
        first == QLatin1Char('\r') ||
        ((first == QLatin1Char('+') || first == QLatin1Char('-')) && !isPlainNumberOrTelephone(text));
    return formula ? QLatin1Char('\'') + text : text;
}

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
        text += csvField(grid->gridModel()->columnTitle(columns[i]));
    }
    endLine();

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(fileName, file.errorString());
    file.write("\xEF\xBB\xBF");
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
                text += csvField(fields[i]->kind() == FieldKind::Text ? spreadsheetText(cell) : cell);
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
