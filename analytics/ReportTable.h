#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace arenda {

// A report's table as it is shown, exported and printed: titled columns of one kind each, and
// rows of values. A value is kept as what it is (a text, a whole number, money as Money, a
// number of days with one decimal as a double, a date-time as QDateTime), so that a spreadsheet
// gets numbers and dates, and text() gives the Russian form the window and the CSV show.
struct ReportTable
{
    enum class Kind
    {
        Text,
        Integer,
        Money,
        Days, // a number of days with one decimal
        Percent,
        Date,
        DateTime
    };
    struct Column
    {
        QString title;
        Kind kind = Kind::Text;
    };

    QString title;
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows;

    void addColumn(const QString& columnTitle, Kind kind) { columns.push_back({columnTitle, kind}); }
    int columnCount() const { return int(columns.size()); }
    int rowCount() const { return int(rows.size()); }

    // The value as the window and the CSV show it: money with two decimals and groups, days and
    // percents with one decimal, dates dd.MM.yyyy; empty for a null value.
    static QString text(const QVariant& value, Kind kind);
    QString text(int row, int column) const
    {
        return text(rows[size_t(row)][size_t(column)], columns[size_t(column)].kind);
    }
};

} // namespace arenda
