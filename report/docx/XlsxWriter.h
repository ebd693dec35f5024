#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace arenda::docx {

// Writes a spreadsheet workbook (.xlsx, Office Open XML) with the document engine's zip
// package: one or more sheets of rows, each cell a text, an exact decimal number (an amount of
// money among them, shown with two decimals and grouping) or a date and time. Texts are stored
// in the cells themselves (inline strings), so a spreadsheet never runs one as a formula; a
// text marked as quoted carries the spreadsheet's own quote prefix as well, which keeps it a
// text when the user edits the cell. A header row is bold and stays in view while the sheet
// scrolls.
class XlsxWriter
{
public:
    struct Cell
    {
        enum class Kind
        {
            Empty,
            Text,
            Number,   // text holds the number in decimal ("-1234.5")
            Money,    // the same, shown as money: "1 234,50"
            Date,     // dateTime's date only
            DateTime, // dateTime to the minute, as the program shows it
        };
        Kind kind = Kind::Empty;
        QString text;
        QDateTime dateTime;
        bool quoted = false; // a text that would read as a formula

        static Cell empty() { return {}; }
        static Cell fromText(const QString& text, bool quoted = false);
        static Cell number(const QString& decimal);
        static Cell money(const QString& decimal);
        static Cell date(const QDateTime& dateTime);
        static Cell moment(const QDateTime& dateTime);
    };

    XlsxWriter() = default;

    // Starts a new sheet; its name is shortened to the 31 characters a sheet name may have and
    // loses the characters a name may not hold ([]:*?/\). Rows go to the sheet started last
    // (a first sheet "Лист1" is started for them when none was).
    void addSheet(const QString& name);
    // The widths of the current sheet's columns, in characters, from the first column on.
    void setColumnWidths(const std::vector<int>& widths);
    // Appends a row to the current sheet; a header row is bold, and the rows above the first
    // row that is not a header stay in view.
    void addRow(const std::vector<Cell>& cells, bool header = false);
    // The rows written to the current sheet so far.
    int rowCount() const;

    // The workbook's zip bytes.
    QByteArray toZip() const;
    // Writes the workbook beside path and puts it in place when complete, so that an existing
    // file stays as it was on failure. Throws DocxError with the user's text.
    void write(const QString& path) const;

    // The column's letters in a cell reference: 0 is "A", 26 is "AA".
    static QString columnName(int column);

private:
    struct Sheet
    {
        QString name;
        std::vector<int> widths;
        QByteArray rows; // the <row> elements, UTF-8
        int rowCount = 0;
        int headerRows = 0;
        bool headerEnded = false;
        int columnCount = 0;
    };
    Sheet& current();
    QByteArray sheetXml(const Sheet& sheet) const;

    std::vector<Sheet> m_sheets;
};

} // namespace arenda::docx
