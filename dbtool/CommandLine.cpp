#include "dbtool/CommandLine.h"

#include "dbtool/ToolError.h"

namespace arenda {

CommandLine::CommandLine(const QStringList& arguments, const QStringList& valueOptions,
                         const QStringList& flags)
    : m_options(read(arguments, valueOptions, flags))
{}

CommandLineOptions CommandLine::read(const QStringList& arguments, const QStringList& valueOptions,
                                     const QStringList& flags)
{
    try {
        return CommandLineOptions(arguments, valueOptions, flags);
    } catch (const CommandLineError& error) {
        throw ToolError(error.message(), ToolError::Usage);
    }
}

QString CommandLine::path() const
{
    const QStringList& files = positional();
    if (files.isEmpty())
        throw ToolError(QStringLiteral("Не указан файл базы данных."), ToolError::Usage);
    if (files.size() > 1)
        throw ToolError(QStringLiteral("Лишний аргумент: %1").arg(files.at(1)), ToolError::Usage);
    return files.first();
}

} // namespace arenda
