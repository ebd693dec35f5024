#pragma once

#include "base/Secrets.h"

#include <QString>
#include <functional>

namespace arenda {

class CommandLine;

// Asks the user for a password and returns what was typed. Raises a ToolError when it cannot ask.
using PasswordPrompt = std::function<QString(const QString& prompt)>;

// Where the passwords of the database tool come from: a file named by an option, an environment
// variable, or the terminal (typed without echo). Never the command line itself.
class PasswordInput
{
public:
    // An empty prompt asks on the terminal.
    explicit PasswordInput(PasswordPrompt prompt = {});

    // The password of an existing file: --password-file, else ARENDA_DB_PASSWORD, else asked
    // once with `prompt`.
    QString existing(const CommandLine& line, const QString& prompt) const;
    // The same from another option and variable (a second database's password).
    QString existing(const CommandLine& line, const QString& fileOption, const char* variable,
                     const QString& prompt) const;
    // A password being chosen: `fileOption`, else the variable, else asked twice; the two entries
    // must agree.
    QString chosen(const CommandLine& line, const QString& fileOption, const char* variable,
                   const QString& prompt) const;

    // The password in a password file, read as the program reads it (readPasswordFile); a signal
    // ends a wait for the file.
    static QString readFile(const QString& fileName);
    // Reads one line from the controlling terminal with echo off.
    static QString askTerminal(const QString& prompt);

private:
    QString ask(const QString& prompt) const;
    static QString fromSources(const CommandLine& line, const QString& fileOption, const char* variable);

    PasswordPrompt m_prompt;
};

} // namespace arenda
