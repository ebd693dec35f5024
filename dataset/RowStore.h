#pragma once

#include "dataset/FieldKind.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

namespace arenda {

class SqlStatement;

// The rows of a dataset in memory: one typed column per data field. Numbers, money and
// date-times are 64-bit integers; texts lie side by side in large blocks of UTF-16, so that a
// row costs a few bytes beyond its characters and reading a row allocates nothing. Rows are
// numbered from 0 in the order they were added and keep their number while the store lives; a
// deleted row is marked, not removed.
class RowStore
{
public:
    RowStore() = default;
    explicit RowStore(const std::vector<FieldKind>& kinds);
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    int columnCount() const { return int(m_columns.size()); }
    FieldKind kind(int column) const { return m_columns[std::size_t(column)].kind; }
    // Rows ever added, the deleted ones included.
    int rowCount() const { return m_rows; }
    // Adds a row whose every value is null; returns its number.
    int addRow();
    bool isDeleted(int row) const { return m_deleted[std::size_t(row)] != 0; }
    void markDeleted(int row) { m_deleted[std::size_t(row)] = 1; }

    bool isNull(int row, int column) const
    {
        return m_columns[std::size_t(column)].nulls[std::size_t(row)] != 0;
    }
    // The value as a field holds it: qint64, Money, QDateTime, QString or QByteArray; null
    // is an invalid QVariant.
    QVariant value(int row, int column) const;
    // Stores a value already converted to the column's kind.
    void setValue(int row, int column, const QVariant& value);
    // An integer, money (in units) or date-time (seconds since the epoch) column's value.
    qint64 number(int row, int column) const
    {
        return m_columns[std::size_t(column)].numbers[std::size_t(row)];
    }
    // A text column's value, valid until the store changes.
    QStringView text(int row, int column) const;

    // Adds a row from the statement's current row: column i of the store takes the statement's
    // column statementColumns[i]. A date-time that is not one reads as null.
    void appendFrom(const SqlStatement& statement, const std::vector<int>& statementColumns);

    // A value as the database stores it, for binding: money as its units, a date-time as its
    // text; others as they are.
    static QVariant toStorage(const QVariant& value);
    // The value of a statement's column read as a field of the kind holds it.
    static QVariant fromStatement(const SqlStatement& statement, int column, FieldKind kind);

private:
    // Where a text lies: a block and the place in it.
    struct Span
    {
        quint32 block = 0;
        quint32 offset = 0;
        quint32 size = 0;
    };
    struct Column
    {
        FieldKind kind = FieldKind::Text;
        std::vector<qint64> numbers;   // Integer, Money, DateTime
        std::vector<Span> spans;       // Text
        std::vector<QByteArray> blobs; // Binary
        std::vector<quint8> nulls;
    };

    Span storeText(QStringView text);
    Span storeUtf8(QByteArrayView utf8);
    char16_t* room(qsizetype size, Span& span);

    std::vector<Column> m_columns;
    std::vector<quint8> m_deleted;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::vector<qsizetype> m_blockSizes;
    qsizetype m_used = 0; // characters used in the last block
    int m_rows = 0;
};

} // namespace arenda
