#pragma once

namespace arenda {

struct DbToolContext;

// arenda-db report income|tools|late|clients ФАЙЛ [--from ДАТА] [--to ДАТА] [--by day|week|month]
// [--idle-days N] [--csv ФАЙЛ]: a report of the desk for a period (the current month unless given;
// "late" is as of now), as a table on the output or as CSV in a file ("-": on the output).
int runReport(const DbToolContext& context);

} // namespace arenda
