#pragma once

#include "data/ImportColumns.h"
#include "data/ImportTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace arenda {

class SqlConnection;

// An import of clients or tools from the rows of a file: which header fills which column, every
// row checked as a save would check it, duplicates found, and the good rows written in one
// transaction. Nothing here shows a window.
//
// A row is refused when a save would refuse it: a text longer than 255 characters, an amount
// that is no amount the program reads, beyond its range or below zero, a client without a name,
// a tool with neither a type nor a model (or a row the file could not give whole). A row is
// skipped as a duplicate when an earlier row of the file or a row of the database has the same
// passport (compared without regard to case, blanks and punctuation) or the same serial number
// (without regard to case and surrounding blanks). Values are taken without the blanks around
// them; an empty value is no value. Tools' types and manufacturers are found by name without
// regard to case, or created.
class Import
{
public:
    enum class Status
    {
        Good,
        Refused,
        Duplicate,
    };

    struct Row
    {
        int line = 0;
        QStringList values; // one per column of the kind, as they will be written
        Status status = Status::Good;
        QString reason;
    };

    struct Summary
    {
        int imported = 0;
        int typesCreated = 0;
        int brandsCreated = 0;
    };

    Import(ImportKind kind, ImportTable table);

    ImportKind kind() const { return m_kind; }
    const ImportTable& table() const { return m_table; }
    const std::vector<ImportColumns::Column>& columns() const { return ImportColumns::of(m_kind); }

    // For each column of the kind, the header that fills it (-1: none). Matched from the
    // headers at first.
    const std::vector<int>& mapping() const { return m_mapping; }
    void setMapping(std::vector<int> mapping);
    // Why nothing can be imported with the mapping ("Не выбран столбец «…»."); empty when it can.
    QString mappingProblem() const;

    // Checks every row against the rules and the database's rows as they are now.
    void check(SqlConnection& db);
    const std::vector<Row>& rows() const { return m_rows; }
    int count(Status status) const;
    // The types and manufacturers the good rows name that the database does not have.
    int newTypes() const { return m_newTypes; }
    int newBrands() const { return m_newBrands; }

    // Called now and then while rows are written, with the rows written so far and all that
    // will be.
    using Progress = std::function<void(int done, int total)>;
    // Writes the good rows, and the types and manufacturers they need, in one transaction: all
    // of them or, when anything fails, none. Duplicates are looked for again inside it, so that
    // a row another desk wrote meanwhile is skipped too. Raises the DatabaseError of a failure.
    Summary write(SqlConnection& db, const Progress& progress = {});

    // Writes the refused and skipped rows to a CSV file (as the program exports): the line, what
    // became of the row, why, and the row's cells as the file had them. Raises
    // std::runtime_error with the user's text.
    void writeReport(const QString& path) const;

    static QString statusText(Status status);

private:
    struct Existing
    {
        QHash<QString, QString> keys;  // a passport's or serial number's key -> who has it
        QHash<QString, qint64> types;  // a type's name as found -> its key
        QHash<QString, qint64> brands; // a manufacturer's name as found -> its key
    };
    Existing readExisting(SqlConnection& db) const;
    void validate();
    void markDuplicates(const Existing& existing);
    int column(const char* field) const;
    QString duplicateKey(const Row& row) const;

    ImportKind m_kind;
    ImportTable m_table;
    std::vector<int> m_mapping;
    std::vector<Row> m_rows;
    int m_newTypes = 0;
    int m_newBrands = 0;
};

} // namespace arenda
