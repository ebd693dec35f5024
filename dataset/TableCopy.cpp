#include "dataset/TableCopy.h"

#include "dataset/BatchInsert.h"
#include "dataset/DatabaseError.h"
#include "dataset/Money.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QCryptographicHash>
#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

namespace arenda {

namespace {

constexpr qint64 ProgressEvery = 10000;

} // namespace

qint64 TableCopy::copyRows(SqlConnection& source, SqlConnection& target, const QString& table,
                           const Progress& progress)
{
    const SqlDialect& from = source.dialect();
    const std::unique_ptr<SqlStatement> read =
        source.prepare(QStringLiteral("SELECT * FROM %1").arg(from.quoted(table)));
    const int columns = read->columnCount();
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << read->columnName(c);
    BatchInsert insert(target, table, names);
    qint64 rows = 0;
    while (read->next()) {
        for (int c = 0; c < columns; ++c)
            insert.add(read->value(c));
        insert.endRow();
        ++rows;
        if (rows % ProgressEvery == 0 && progress)
            progress(table, rows);
    }
    insert.flush();
    if (progress)
        progress(table, rows);
    return rows;
}

TableCopy::Summary TableCopy::summarize(SqlConnection& connection, const QString& table,
                                        const QStringList& columns, const QString& orderBy)
{
    const SqlDialect& d = connection.dialect();
    QStringList names;
    for (const QString& column : columns)
        names << d.quoted(column);
    const std::unique_ptr<SqlStatement> read =
        connection.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(names.join(QLatin1String(", ")), d.quoted(table), d.quoted(orderBy)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Summary summary;
    // A tag, a number and a mark, written without allocating: "I42|", "T5:".
    char buffer[32];
    const auto tagged = [&hash, &buffer](char tag, qint64 number, char mark) {
        buffer[0] = tag;
        char* end = std::to_chars(buffer + 1, buffer + sizeof buffer - 1, number).ptr;
        *end++ = mark;
        hash.addData(QByteArrayView(buffer, end - buffer));
    };
    while (read->next()) {
        ++summary.rows;
        for (int c = 0; c < columns.size(); ++c) {
            // Each value tagged with its kind, so that no two rows hash alike by accident.
            if (read->isNull(c)) {
                hash.addData(QByteArrayView("N|"));
                continue;
            }
            // A decimal (a server's money) is hashed from its exact text, never read through the
            // range the program holds: a value a copy changed must not look the same. As the
            // other engine keeps money: a whole number of ten-thousandths, when it is one.
            if (const std::optional<QByteArrayView> text = read->decimalText(c)) {
                if (const std::optional<Money> money = Money::fromDecimalText(*text))
                    tagged('I', money->units(), '|');
                else
                    hash.addData(QByteArray("D" + text->toByteArray() + '|'));
                continue;
            }
            switch (read->valueType(c)) {
            case QMetaType::LongLong:
                tagged('I', read->int64(c), '|');
                break;
            case QMetaType::Double:
                hash.addData(QByteArray("R" + QByteArray::number(read->value(c).toDouble(), 'g', 17) + '|'));
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = read->blob(c);
                tagged('B', bytes.size(), ':');
                hash.addData(bytes);
                break;
            }
            default: {
                // The bytes as stored: a text the other side could not keep as it was (not UTF-8,
                // or with a NUL) differs, though both would read alike.
                const QByteArrayView text = read->utf8(c);
                tagged('T', text.size(), ':');
                hash.addData(text);
                break;
            }
            }
        }
        hash.addData(QByteArrayView("\n"));
    }
    summary.checksum = hash.result().toHex();
    return summary;
}

} // namespace arenda
