#pragma once

#include <QString>
#include <pugixml.hpp>

#include <vector>

namespace arenda::docx {

// A table of the document (w:tbl) with its rows indexed, so that reaching a row and adding rows
// below it cost no walk over the table.
class Table
{
public:
    explicit Table(pugi::xml_node table);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The number of grid columns (w:tblGrid/w:gridCol).
    int columnCount() const;
    // The number of cells in a row (1-based); 0 for a row out of range.
    int cellCount(int row) const;

    // The cell (1-based row; 1-based column counting the row's cells as a word processor does);
    // a null node when out of range.
    pugi::xml_node cell(int row, int column) const;

    // Adds a copy of the row (1-based) below it: row, cell, paragraph and run properties kept,
    // text and objects stripped. In a vertical merge the new cell continues the merge when the row
    // below also does, and stands alone otherwise. Bookmarks and comment ranges are not copied;
    // drawings get ids from nextDrawingId.
    void insertRowBelow(int row, unsigned& nextDrawingId);

    // Replaces the cell's content with text (sanitized): written into the first run of the first
    // paragraph, keeping that paragraph's and run's properties; other runs and paragraphs removed.
    static void setCellText(pugi::xml_node cell, const QString& text);

private:
    pugi::xml_node m_node;
    std::vector<pugi::xml_node> m_rows;
};

} // namespace arenda::docx
