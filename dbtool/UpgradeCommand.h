#pragma once

#include <QString>

namespace arenda {

class DatabaseLocation;
class SqlConnection;
struct DbToolContext;

// arenda-db upgrade FILE|URI: brings a database made by an earlier version of the program up to
// the additions this one knows, a file after a verified backup beside it (as the program does
// when it opens one), a server in one transaction.
int runUpgrade(const DbToolContext& c);

// Refuses a database whose additions are not the program's, before a command reads it whole
// (copy, backup): older ones name the command that upgrades them, newer ones are refused as the
// program refuses them. Raises a ToolError.
void requireCurrentAdditions(SqlConnection& connection, const DatabaseLocation& location);

// The sentence for a database of older additions: what it is and the command that upgrades it.
QString olderAdditionsNotice(int additions, const DatabaseLocation& location);

} // namespace arenda
