#pragma once

#include <QString>
#include <stdexcept>

namespace arenda {

// An error of the database tool: one line of text for the user and the exit status.
class ToolError : public std::runtime_error
{
public:
    static constexpr int Failure = 1;
    static constexpr int Usage = 2;
    static constexpr int Interrupted = 130;

    explicit ToolError(const QString& message, int exitCode = Failure)
        : std::runtime_error(message.toStdString()), m_message(message), m_exitCode(exitCode)
    {}
    const QString& message() const noexcept { return m_message; }
    int exitCode() const noexcept { return m_exitCode; }

private:
    QString m_message;
    int m_exitCode;
};

} // namespace arenda
