#pragma once

#include <QString>
#include <stdexcept>

namespace arenda::docx {

// An error of the document engine. The message is what the user sees: a Russian sentence that
// names the file or the part at fault.
class DocxError : public std::runtime_error
{
public:
    explicit DocxError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace arenda::docx
