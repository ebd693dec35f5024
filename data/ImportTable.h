#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace arenda {

// A file that cannot be imported as a whole (missing, unreadable, empty, of no known kind).
// The message is the user's text.
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The rows of a file to import, as read: the first row that is not empty holds the columns'
// headers, each later row that is not empty is a row of data with the line it starts on (its
// number in the sheet for a workbook), and what the file said of itself (its kind, encoding and
// separator) for the user.
struct ImportTable
{
    struct Row
    {
        int line = 0;
        QStringList cells;
        QString problem; // why the row could not be read whole; empty when it could
    };

    QString format; // "CSV, кодировка UTF-8, разделитель «;»"
    QStringList headers;
    int headerLine = 0;
    std::vector<Row> rows;

    // Takes the header and the data from rows read in order: empty rows are left out. Raises an
    // ImportError ("Файл … пуст.") when no row has a cell.
    static ImportTable fromRows(std::vector<Row> rows, const QString& format, const QString& fileName);
};

} // namespace arenda
