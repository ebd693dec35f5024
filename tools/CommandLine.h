#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

namespace arenda {

// The arguments that follow a subcommand: file names and options. An option takes its value
// from the next argument or after "=" ("--scale 5", "--scale=5"); "--" ends the options.
// Anything else that starts with "-" is refused with a ToolError.
class CommandLine
{
public:
    CommandLine(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flags);

    const QStringList& positional() const { return m_positional; }
    bool has(const QString& option) const { return m_values.contains(option) || m_flags.contains(option); }
    QString value(const QString& option) const { return m_values.value(option); }

    // The single file name that the subcommand works on.
    QString path() const;

private:
    QStringList m_positional;
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
};

} // namespace arenda
