#pragma once

#include "dbtool/PasswordInput.h"

#include <QStringList>
#include <QTextStream>

namespace arenda {

// Runs arenda-db with its arguments (without the program name): a subcommand and its file and
// options. Results go to `out`; an error is one Russian line on `err`. Returns the exit status:
// 0 success, 1 failure, 2 wrong arguments, 130 interrupted. Passwords that come neither from a
// file nor from the environment are asked through `prompt` (empty: on the terminal).
int runDbTool(const QStringList& arguments, QTextStream& out, QTextStream& err,
              const PasswordPrompt& prompt = {});

// The help text.
QString dbToolUsage();

} // namespace arenda
