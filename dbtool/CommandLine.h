#pragma once

#include "base/CommandLineOptions.h"

#include <QStringList>

namespace arenda {

// The arguments that follow a subcommand: file names and options, read as the program reads
// its own (CommandLineOptions). A command line that cannot be read raises a ToolError with the
// exit status for wrong arguments.
class CommandLine
{
public:
    CommandLine(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flags);

    const QStringList& positional() const { return m_options.positional(); }
    bool has(const QString& option) const { return m_options.has(option); }
    QString value(const QString& option) const { return m_options.value(option); }

    // The single file name that the subcommand works on.
    QString path() const;

private:
    static CommandLineOptions read(const QStringList& arguments, const QStringList& valueOptions,
                                   const QStringList& flags);

    CommandLineOptions m_options;
};

} // namespace arenda
