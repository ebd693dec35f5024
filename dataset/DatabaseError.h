#pragma once

#include <QString>
#include <stdexcept>

namespace arenda {

// An error of the database layer. The message is what the user sees: the engine's own text for
// engine errors, a clear Russian sentence for the layer's own checks.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Raised by an event handler to cancel the running operation without any message
// (a declined confirmation, for example).
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

} // namespace arenda
