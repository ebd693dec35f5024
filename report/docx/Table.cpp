/*
 * Edits a WordprocessingML table in place through pugixml handles. The constructor indexes the
 * rows once, and lookups then go by 1-based row number into that index. Adding a row clones the
 * source row in the tree, empties its cells, drops what must not be repeated, settles vertical
 * merges against the row below and finally enters the clone in the index, so that index and tree
 * keep the same order. The handles own nothing: the document must outlive the table object.
 */
#include "report/docx/Table.h"

#include "report/docx/WordXml.h"

#include <algorithm>
#include <string_view>

namespace arenda::docx {

using wordxml::is;

namespace {

struct GridCell
{
    int start; // first grid column the cell covers, 0-based
    pugi::xml_node cell;
};

// The row's cells with the grid column each one starts at.
std::vector<GridCell> gridCells(pugi::xml_node row)
{
    std::vector<GridCell> cells;
    // w:gridBefore is the number of grid columns skipped before the first cell. With a value of 1
    // and cells spanning 2 and 1 columns, the cells start at 1 and 3.
    int column = row.child("w:trPr").child("w:gridBefore").attribute("w:val").as_int(0);
    wordxml::forEachContentChild(row, "w:tc", [&](pugi::xml_node cell) {
        cells.push_back({column, cell});
        // A missing span counts as 1; the max keeps a zero or negative one from holding the column
        // still or moving it back.
        column += std::max(1, cell.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
    });
    return cells;
}

// Whether the cell continues a vertical merge from the cell above.
bool continuesMerge(pugi::xml_node cell)
{
    const pugi::xml_node merge = cell.child("w:tcPr").child("w:vMerge");
    if (!merge)
        return false;
    // A missing attribute reads as an empty string, and w:vMerge without w:val means "continue".
    // "restart" begins a merge and so gives false.
    const std::string_view value = merge.attribute("w:val").value();
    return value.empty() || value == "continue";
}

// Marks that belong to the original place only, and revision records that a new row must not
// repeat.
bool notCopied(std::string_view name)
{
    return name == "w:bookmarkStart" || name == "w:bookmarkEnd" || name == "w:commentRangeStart" ||
           name == "w:commentRangeEnd" || name == "w:permStart" || name == "w:permEnd" ||
           name.ends_with("RangeStart") || name.ends_with("RangeEnd") || name == "w:ins" || name == "w:del" ||
           name == "w:moveFrom" || name == "w:moveTo" || name.ends_with("PrChange") || name == "w:cellIns" ||
           name == "w:cellDel" || name == "w:cellMerge";
}

// Finds the first run in document order, even inside a wrapper such as a hyperlink, but not in
// deleted or moved-away text or in a text box. Null when there is none.
pugi::xml_node firstRun(pugi::xml_node paragraph)
{
    pugi::xml_node found;
    wordxml::walk(paragraph, [&](pugi::xml_node node) {
        if (found || node.type() != pugi::node_element)
            return false;
        if (is(node, "w:r")) {
            found = node;
            return false;
        }
        return !(is(node, "w:pPr") || is(node, "w:del") || is(node, "w:moveFrom") ||
                 is(node, "w:txbxContent"));
    });
    return found;
}

void removeChildrenExcept(pugi::xml_node parent, pugi::xml_node keep1, pugi::xml_node keep2)
{
    for (pugi::xml_node child = parent.first_child(); child;) {
        // Taken before the removal, which invalidates child.
        pugi::xml_node next = child.next_sibling();
        if (child != keep1 && child != keep2)
            parent.remove_child(child);
        child = next;
    }
}

} // namespace

Table::Table(pugi::xml_node table) : m_node(table)
{
    wordxml::forEachContentChild(table, "w:tr", [this](pugi::xml_node row) { m_rows.push_back(row); });
}

int Table::columnCount() const
{
    int count = 0;
    for (pugi::xml_node column : m_node.child("w:tblGrid").children("w:gridCol")) {
        (void)column;
        ++count;
    }
    return count;
}

// A cell spanning several grid columns counts once, so the result can be smaller than
// columnCount().
int Table::cellCount(int row) const
{
    if (row < 1 || row > rowCount())
        return 0;
    int count = 0;
    wordxml::forEachContentChild(m_rows[static_cast<size_t>(row - 1)], "w:tc",
                                 [&](pugi::xml_node) { ++count; });
    return count;
}

pugi::xml_node Table::cell(int row, int column) const
{
    if (row < 1 || row > rowCount() || column < 1)
        return {};
    return wordxml::contentChild(m_rows[static_cast<size_t>(row - 1)], "w:tc", column);
}

void Table::insertRowBelow(int row, unsigned& nextDrawingId)
{
    if (row < 1 || row > rowCount())
        return;
    const pugi::xml_node source = m_rows[static_cast<size_t>(row - 1)];
    const pugi::xml_node below = row < rowCount() ? m_rows[static_cast<size_t>(row)] : pugi::xml_node();
    pugi::xml_node clone = source.parent().insert_copy_after(source, source);

    // setCellText() keeps each cell and its w:tcPr, so these handles stay valid for the merge step
    // below.
    const std::vector<GridCell> cells = gridCells(clone);
    for (const GridCell& cell : cells)
        setCellText(cell.cell, QString());

    // Removal waits until the walk is over, because the walk needs the current node to find the
    // next one. A listed node is not entered, so nothing inside it is listed a second time.
    std::vector<pugi::xml_node> doomed;
    wordxml::walk(clone, [&](pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return false;
        if (notCopied(node.name())) {
            doomed.push_back(node);
            return false;
        }
        // These ids are optional but must be unique in the document, so the copy goes without
        // them.
        node.remove_attribute("w14:paraId");
        node.remove_attribute("w14:textId");
        if (std::string_view(wordxml::localName(node)) == "docPr")
            node.attribute("id").set_value(nextDrawingId++);
        return true;
    });
    for (pugi::xml_node node : doomed)
        node.parent().remove_child(node);

    std::vector<GridCell> belowCells;
    bool belowRead = false;
    for (const GridCell& cell : cells) {
        pugi::xml_node properties = cell.cell.child("w:tcPr");
        pugi::xml_node merge = properties.child("w:vMerge");
        if (!merge)
            continue;
        // Read once, at the first merged cell. Below the last row there is nothing, belowCells
        // stays empty and each merge is dropped.
        if (!belowRead && below)
            belowCells = gridCells(below);
        belowRead = true;
        bool continued = false;
        for (const GridCell& next : belowCells) {
            // Matched by grid column, not by position, since spans can differ between the two
            // rows.
            if (next.start == cell.start) {
                continued = continuesMerge(next.cell);
                break;
            }
        }
        // If the source cell is a "restart" that the row below continues, a copied "restart" would
        // split the merge, so the value goes.
        if (continued)
            merge.remove_attribute("w:val"); // "continue" is the default
        else
            properties.remove_child(merge);
    }

    // The 1-based row is also the 0-based slot behind it: for row 2 of 3 the clone gets index 2
    // and the old third row moves to 3.
    m_rows.insert(m_rows.begin() + row, clone);
}

void Table::setCellText(pugi::xml_node cell, const QString& text)
{
    const pugi::xml_node cellProperties = cell.child("w:tcPr");
    pugi::xml_node paragraph = cell.child("w:p");
    // A cell needs at least one paragraph, and w:tcPr has to stay in front of it.
    if (!paragraph)
        paragraph =
            cellProperties ? cell.insert_child_after("w:p", cellProperties) : cell.prepend_child("w:p");
    removeChildrenExcept(cell, cellProperties, paragraph);

    const pugi::xml_node paragraphProperties = paragraph.child("w:pPr");
    pugi::xml_node run = firstRun(paragraph);
    pugi::xml_node runProperties;
    if (run && run.parent() == paragraph) {
        // The first run is the paragraph's own: keep it and its properties, drop its content.
        runProperties = run.child("w:rPr");
        removeChildrenExcept(run, runProperties, pugi::xml_node());
    } else {
        // The first run sits in a hyperlink or the like, or there is none: a new run takes its
        // properties, or else those of the paragraph mark.
        const pugi::xml_node oldRun = run;
        run = paragraphProperties ? paragraph.insert_child_after("w:r", paragraphProperties)
                                  : paragraph.prepend_child("w:r");
        // The old run is still in the tree here; the cleanup below removes it with its wrapper, so
        // its properties are copied first.
        if (oldRun && oldRun.child("w:rPr"))
            runProperties = run.append_copy(oldRun.child("w:rPr"));
        else if (paragraphProperties.child("w:rPr"))
            runProperties = run.append_copy(paragraphProperties.child("w:rPr"));
    }
    if (runProperties)
        wordxml::stripRevisionMarks(runProperties);
    removeChildrenExcept(paragraph, paragraphProperties, run);

    wordxml::writeText(run, pugi::xml_node(), text);
}

} // namespace arenda::docx
