#pragma once

#include <QString>

namespace arenda {

// Explicit write statements of a dataset. Parameters are named after the fields; a parameter
// named OLD_ + field name takes the value the field had before the edit.
struct UpdateSql
{
    QString insertSql;
    QString modifySql;
    QString deleteSql;
};

} // namespace arenda
