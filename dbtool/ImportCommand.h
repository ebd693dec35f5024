#pragma once

namespace arenda {

struct DbToolContext;

// arenda-db import: brings clients (--clients FILE) or tools (--tools FILE) from a CSV file or
// a workbook (.xlsx) into the database, in one transaction. Every refused row is printed with
// its line and reason; with any refused row nothing is imported unless --skip-bad is given.
// Duplicates are skipped and printed too. --report FILE saves the refused and skipped rows as a
// CSV file (an existing file is never overwritten).
int runImport(const DbToolContext& c);

// What follows "arenda-db import" in the usage line, and the options of the command.
extern const char* const ImportSynopsis;
extern const char* const ImportSummary;

} // namespace arenda
