#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace arenda {

// What an import brings into the database: clients (the clients book's rows) or tools (the
// tools page's rows).
enum class ImportKind
{
    Clients,
    Tools,
};

// The columns an import fills, and how the headers of a file are matched to them.
namespace ImportColumns {

enum class Value
{
    Text,  // at most 255 characters
    Money, // read as the program reads an amount typed in, never below zero
};

struct Column
{
    QString field; // the table's field (for the tools' type and manufacturer: their names)
    QString title; // the grid's title of the column
    Value value = Value::Text;
    QStringList variants; // other headers that name it, as matched (see normalized)
};

// The columns of the kind, in the order of the grid.
const std::vector<Column>& of(ImportKind kind);

// A header as headers are matched: lower case, "ё" as "е", only letters and digits.
QString normalized(const QString& header);

// For each column of the kind, the index of the header that names it (its title or one of its
// variants), or -1 when none does; each header names one column at most, the first it matches.
std::vector<int> match(ImportKind kind, const QStringList& headers);

} // namespace ImportColumns

} // namespace arenda
