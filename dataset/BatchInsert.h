#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace arenda {

class SqlConnection;
class SqlStatement;

// Inserts rows into a table many rows a statement, as a server answers each statement over the
// network: at most 900 values a statement, which every SQLite takes. The rows go in the order
// they were given, inside the caller's transaction, if any.
class BatchInsert
{
public:
    BatchInsert(SqlConnection& target, const QString& table, const QStringList& columns);
    ~BatchInsert();
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // The next value of the row being given, in the order of the columns.
    void add(const QVariant& value) { m_pending.push_back(value); }
    // The row is complete; a full batch is written now.
    void endRow();
    // Writes the rows not written yet.
    void flush();
    // The rows given so far.
    qint64 rows() const { return m_rows; }

private:
    std::unique_ptr<SqlStatement> insertOf(int rows) const;

    SqlConnection& m_target;
    QString m_table;
    QStringList m_names;
    int m_columns = 0;
    int m_batch = 1;
    std::unique_ptr<SqlStatement> m_full;
    std::vector<QVariant> m_pending;
    qint64 m_rows = 0;
};

} // namespace arenda
