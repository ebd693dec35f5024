#pragma once

#include <QTextStream>

namespace arenda {

class CommandLine;
class PasswordInput;

// What a subcommand of arenda-db works with: its arguments, the source of passwords, and the
// two output streams (results on `out`; an error is one line on `err`, written by the caller
// from the ToolError or DatabaseError that the subcommand raises).
struct DbToolContext
{
    const CommandLine& line;
    const PasswordInput& passwords;
    QTextStream& out;
    QTextStream& err;
};

} // namespace arenda
