#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace arenda {

// A command line that cannot be read: one Russian sentence for the user.
class CommandLineError : public std::runtime_error
{
public:
    explicit CommandLineError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The options and positional arguments of a command line, read with QCommandLineParser, the
// same way for the program and for arenda-db. Options are named with their dashes ("--db",
// "-o"); an option takes its value from the next argument or after "=" ("--db PATH",
// "--db=PATH"); "--" ends the options. A password on the command line (--password,
// --new-password, -p) is refused before anything else, and so are an unknown option, an option
// without its value or with an empty one, an option given twice and a value given to a flag.
class CommandLineOptions
{
public:
    // `arguments` without the program's name.
    CommandLineOptions(const QStringList& arguments, const QStringList& valueOptions,
                       const QStringList& flags);

    const QStringList& positional() const { return m_positional; }
    bool has(const QString& option) const;
    QString value(const QString& option) const;

private:
    QStringList m_positional;
    QStringList m_given;      // options present, with their dashes
    QStringList m_valueNames; // value options, with their dashes ...
    QStringList m_values;     // ... and their values, in the same order
};

} // namespace arenda
