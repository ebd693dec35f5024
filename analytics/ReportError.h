#pragma once

#include <QString>
#include <stdexcept>

namespace arenda {

// A report that could not be made or written: the message is what the user sees.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace arenda
