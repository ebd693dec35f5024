#pragma once

#include <QString>

namespace arenda {

// The settings of one column of a data grid: the field it shows, its title and width, and
// whether its cells may be edited. A column without a field name is unbound: it shows nothing
// and is never edited (an owner may draw into it).
struct GridColumn
{
    QString fieldName;
    QString title;         // empty: the field's display label
    int width = 0;         // pixels; 0: from the field's display width
    bool readOnly = false; // no cell editor in this column
};

} // namespace arenda
