#pragma once

#include <QString>
#include <QStringView>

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

// The longest text a text field stores, in characters.
inline constexpr int MaxTextLength = 255;

// The number of characters of a text as the store counts them: code points, so that a pair of
// UTF-16 surrogates (an emoji, say) is one character.
inline qsizetype textLength(QStringView text)
{
    qsizetype length = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --length;
    return length;
}

// Reads the declared type of a database column ("INTEGER", "VARCHAR(255)", "MONEY", ...).
FieldKind fieldKindFromDeclType(const QString& declType, bool* known = nullptr);

} // namespace arenda
