#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace arenda {

// Writes a text file that spreadsheet programs open: UTF-8 with a byte order mark, fields
// separated by ";", lines ended by CR LF, a field quoted (its quotes doubled) when it holds a
// separator, a quote or a line break. The fields are written as given (SpreadsheetText makes a
// text safe to open). The file is written beside its final place and takes that place only on
// commit; an error raises std::runtime_error with the user's text (UTF-8), leaving an existing
// file as it was.
class CsvWriter
{
public:
    explicit CsvWriter(const QString& fileName);
    void addRow(const QStringList& fields);
    void commit();

    // A field as the file holds it: quoted when it must be.
    static QString field(const QString& text);

private:
    [[noreturn]] void fail(const QString& reason) const;
    void writePending();

    QString m_fileName;
    QSaveFile m_file;
    QString m_pending;
};

} // namespace arenda
