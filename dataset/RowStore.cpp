/*
 * Fills and reads the column vectors and text blocks. A row starts with addRow, which lengthens
 * the columns with nulls; appendFrom then fills it from a statement, and setValue changes single
 * values later. Both place texts through room, which finds space in the last block, and a text is
 * read back through its span. toStorage and fromStatement touch no rows: they convert single
 * values between the forms of fields and of the database.
 */
#include "dataset/RowStore.h"

#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/SqlConnection.h"

#include <QDateTime>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace arenda {

namespace {

// Characters per block of texts: large enough that blocks are few, small enough that the room
// left unused in the last one does not count.
constexpr qsizetype BlockSize = 64 * 1024;

// Without Qt::UTC the result would be in the machine's local time: 86400 is 2 January 1970, 00:00,
// wherever the program runs.
QDateTime dateTimeOfSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

RowStore::RowStore(const std::vector<FieldKind>& kinds)
{
    m_columns.resize(kinds.size());
    for (std::size_t c = 0; c < kinds.size(); ++c)
        m_columns[c].kind = kinds[c];
}

int RowStore::addRow()
{
    const int row = m_rows++;
    // Only the vector of the column's kind grows, so a row number is a valid index in that vector
    // and in nulls, but not in the other two.
    for (Column& c : m_columns) {
        switch (c.kind) {
        case FieldKind::Text:
            c.spans.emplace_back();
            break;
        case FieldKind::Binary:
            c.blobs.emplace_back();
            break;
        default:
            c.numbers.push_back(0);
            break;
        }
        c.nulls.push_back(1);
    }
    m_deleted.push_back(0);
    return row;
}

QStringView RowStore::text(int row, int column) const
{
    const Span& span = m_columns[std::size_t(column)].spans[std::size_t(row)];
    // A null or empty text has no characters in a block, and m_blocks may still be empty, so the
    // span is not followed. Both give the same empty view; isNull tells them apart.
    if (span.size == 0)
        return QStringView(u"");
    return QStringView(m_blocks[span.block].get() + span.offset, qsizetype(span.size));
}

QVariant RowStore::value(int row, int column) const
{
    const Column& c = m_columns[std::size_t(column)];
    const auto r = std::size_t(row);
    if (c.nulls[r])
        return QVariant();
    switch (c.kind) {
    case FieldKind::Integer:
        return QVariant(c.numbers[r]);
    case FieldKind::Money:
        return QVariant::fromValue(Money::fromUnits(c.numbers[r]));
    case FieldKind::DateTime:
        return QVariant(dateTimeOfSeconds(c.numbers[r]));
    case FieldKind::Text:
        return QVariant(text(row, column).toString());
    case FieldKind::Binary:
        return QVariant(c.blobs[r]);
    }
    return QVariant();
}

void RowStore::setValue(int row, int column, const QVariant& value)
{
    Column& c = m_columns[std::size_t(column)];
    const auto r = std::size_t(row);
    // A number column keeps its old number under the null flag, so number() has a meaning only
    // while isNull is false.
    if (!value.isValid()) {
        c.nulls[r] = 1;
        if (c.kind == FieldKind::Text)
            c.spans[r] = Span();
        else if (c.kind == FieldKind::Binary)
            c.blobs[r].clear();
        return;
    }
    c.nulls[r] = 0;
    switch (c.kind) {
    case FieldKind::Integer:
        c.numbers[r] = value.toLongLong();
        break;
    case FieldKind::Money:
        c.numbers[r] = value.value<Money>().units();
        break;
    case FieldKind::DateTime:
        // Whole seconds are kept; milliseconds are dropped.
        c.numbers[r] = value.toDateTime().toSecsSinceEpoch();
        break;
    case FieldKind::Text:
        // The old characters stay where they are, unused, until the rows are read anew.
        c.spans[r] = storeText(value.toString());
        break;
    case FieldKind::Binary:
        c.blobs[r] = value.toByteArray();
        break;
    }
}

// Finds space for size characters and sets the span's block and offset, not its size. It does not
// advance m_used: the caller does that by the characters it really wrote, before the next call.
// With 65000 of 65536 used, a text of 600 does not fit the 536 left and opens a new block.
char16_t* RowStore::room(qsizetype size, Span& span)
{
    if (m_blocks.empty() || m_blockSizes.back() - m_used < size) {
        // A text longer than BlockSize gets a block of exactly its length: 100000 characters fill
        // theirs, and the next text opens another.
        const qsizetype capacity = std::max(BlockSize, size);
        m_blocks.push_back(std::make_unique<char16_t[]>(std::size_t(capacity)));
        m_blockSizes.push_back(capacity);
        m_used = 0;
    }
    span.block = quint32(m_blocks.size() - 1);
    span.offset = quint32(m_used);
    return m_blocks.back().get() + m_used;
}

RowStore::Span RowStore::storeText(QStringView text)
{
    Span span;
    if (text.isEmpty())
        return span;
    char16_t* at = room(text.size(), span);
    std::memcpy(at, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    span.size = quint32(text.size());
    m_used += text.size();
    return span;
}

RowStore::Span RowStore::storeUtf8(QByteArrayView utf8)
{
    Span span;
    if (utf8.isEmpty())
        return span;
    // UTF-8 never takes fewer bytes than UTF-16 takes code units.
    char16_t* at = room(utf8.size(), span);
    // Stateless, as each value is a complete text; ConvertInitialBom keeps a leading byte order
    // mark as a character instead of dropping it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(at), utf8);
    span.size = quint32(reinterpret_cast<const char16_t*>(end) - at);
    // Only the units written are taken: six Cyrillic letters reserve 12 for their 12 bytes but use
    // 6, and the next text starts right after them.
    m_used += span.size;
    return span;
}

void RowStore::appendFrom(const SqlStatement& statement, const std::vector<int>& statementColumns)
{
    // The new row is all null, so each continue below leaves a null behind. statementColumns needs
    // an entry for every column of the store: with {2, 0}, store column 0 takes the statement's
    // column 2.
    const int row = addRow();
    const auto r = std::size_t(row);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        Column& column = m_columns[c];
        const int sc = statementColumns[c];
        if (statement.isNull(sc))
            continue;
        switch (column.kind) {
        case FieldKind::Integer:
        case FieldKind::Money:
            column.numbers[r] = statement.int64(sc);
            break;
        case FieldKind::DateTime: {
            qint64 seconds = 0;
            // The UTF-8 bytes are tried first as they need no copy; a QString is made only when
            // secondsFromStorage returns false.
            if (secondsFromStorage(statement.utf8(sc), seconds))
                column.numbers[r] = seconds;
            else if (const QDateTime dt = dateTimeFromStorage(statement.text(sc)); dt.isValid())
                column.numbers[r] = dt.toSecsSinceEpoch();
            else
                continue; // not a date-time: null
            break;
        }
        case FieldKind::Text:
            column.spans[r] = storeUtf8(statement.utf8(sc));
            break;
        case FieldKind::Binary:
            column.blobs[r] = statement.blob(sc);
            break;
        }
        column.nulls[r] = 0;
    }
}

// Goes by the type of the value, not by a column's kind, so it also serves values that come from
// no store, such as a dataset's parameters.
QVariant RowStore::toStorage(const QVariant& value)
{
    if (!value.isValid())
        return QVariant();
    if (value.typeId() == qMetaTypeId<Money>())
        return QVariant(value.value<Money>().units());
    if (value.typeId() == QMetaType::QDateTime)
        return QVariant(dateTimeToStorage(value.toDateTime()));
    return value;
}

QVariant RowStore::fromStatement(const SqlStatement& statement, int column, FieldKind kind)
{
    if (statement.isNull(column))
        return QVariant();
    switch (kind) {
    case FieldKind::Integer:
        return QVariant(statement.int64(column));
    case FieldKind::Money:
        return QVariant::fromValue(Money::fromUnits(statement.int64(column)));
    case FieldKind::DateTime: {
        const QDateTime dt = dateTimeFromStorage(statement.text(column));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldKind::Binary:
        return QVariant(statement.blob(column));
    case FieldKind::Text:
        return QVariant(statement.text(column));
    }
    return QVariant();
}

} // namespace arenda
