#pragma once

#include "controls/DBGrid.h"

#include <QString>
#include <vector>

namespace arenda {

class DataSource;

// The main window's three grids as the first run shows them: their options and their columns,
// with each column's field, title, width in pixels and whether it is read-only. The user's own
// widths, kept between runs, are laid over these.
namespace MainWindowGrids {

// A column whose texts may be longer than its width: it grows to hold them in the grid's font.
enum class Fit
{
    Width,    // the width as given
    DateTime, // a whole date and time, bold too ("28.12.2026 20:58:58")
    ToolState // a tool's state with its date and time ("просрочен с 28.12.2026 20:58")
};

struct Column
{
    QString field;
    QString title;
    int width = 0;
    bool readOnly = false;
    Fit fit = Fit::Width;
};

struct Grid
{
    DBGrid::Options options;
    bool readOnly = false; // the whole grid
    std::vector<Column> columns;
};

// The agreements list (dbgRntAgrLst), the agreement's positions (dbgAgrObj), the tools
// (dbgObjLst) and the agreement's payments (dbgAgrPay).
const Grid& agreements();
const Grid& positions();
const Grid& tools();
const Grid& payments();

// Gives the grid its options, its data source and its columns.
void setUp(DBGrid& grid, const Grid& setup, DataSource* source);

} // namespace MainWindowGrids

} // namespace arenda
