#pragma once

#include <QString>

namespace arenda {

// What a field holds.
enum class FieldKind
{
    Integer,  // qint64
    Text,     // QString, at most 255 characters
    Money,    // arenda::Money
    DateTime, // QDateTime (wall-clock time, no time zone)
    Binary,   // QByteArray
};

// Where a field's value comes from.
enum class FieldRole
{
    Data,       // a column of the statement
    Calculated, // set by the dataset's calculated-fields handler
    Lookup,     // looked up in another dataset by a key field
};

inline constexpr int MaxTextLength = 255;

// Reads the declared type of a database column ("INTEGER", "VARCHAR(255)", "MONEY", ...).
FieldKind fieldKindFromDeclType(const QString& declType, bool* known = nullptr);

} // namespace arenda
