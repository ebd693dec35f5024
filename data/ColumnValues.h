#pragma once

#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/SqlConnection.h"

#include <QDateTime>
#include <QString>

namespace arenda {

// A column of the statement's current row as the data layer reads it: null as an empty text, an
// invalid moment or no money.
inline QString textOf(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? QString() : statement.text(column);
}

inline QDateTime dateTimeOf(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? QDateTime() : dateTimeFromStorage(statement.text(column));
}

inline Money moneyOf(const SqlStatement& statement, int column)
{
    return statement.isNull(column) ? Money() : Money::fromUnits(statement.int64(column));
}

} // namespace arenda
