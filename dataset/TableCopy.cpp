#include "TableCopy.h"

#include "DatabaseError.h"
#include "SqlConnection.h"
#include "SqlDialect.h"

#include <QCryptographicHash>
#include <memory>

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
    QStringList columns;
    for (int c = 0; c < read->columnCount(); ++c)
        columns << read->columnName(c);
    const std::unique_ptr<SqlStatement> write =
        target.prepare(target.dialect().insertRow(table, columns, QString()));
    qint64 rows = 0;
    while (read->next()) {
        write->reset();
        for (int c = 0; c < columns.size(); ++c)
            write->bindAt(c + 1, read->value(c));
        write->exec();
        if (++rows % ProgressEvery == 0 && progress)
            progress(table, rows);
    }
    if (progress)
        progress(table, rows);
    return rows;
}

void TableCopy::setKeysPast(SqlConnection& target, const QString& table, const QString& keyColumn)
{
    if (!target.isServer() || keyColumn.isEmpty())
        return;
    const SqlDialect& d = target.dialect();
    const std::unique_ptr<SqlStatement> st =
        target.prepare(QStringLiteral("SELECT setval(pg_get_serial_sequence(:tableName, :keyName), "
                                      "coalesce((SELECT max(%1) FROM %2), 0) + 1, false)")
                           .arg(d.quoted(keyColumn), d.quoted(table)));
    st->bindAt(1, QVariant(d.quoted(table)));
    st->bindAt(2, QVariant(keyColumn));
    st->exec();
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
    while (read->next()) {
        ++summary.rows;
        for (int c = 0; c < columns.size(); ++c) {
            // Each value tagged with its kind, so that no two rows hash alike by accident.
            const QVariant v = read->value(c);
            if (!v.isValid()) {
                hash.addData(QByteArrayView("N|"));
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::LongLong:
                hash.addData(QByteArray("I" + QByteArray::number(v.toLongLong()) + '|'));
                break;
            case QMetaType::Double:
                hash.addData(QByteArray("R" + QByteArray::number(v.toDouble(), 'g', 17) + '|'));
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                hash.addData(QByteArray("B" + QByteArray::number(bytes.size()) + ':'));
                hash.addData(bytes);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                hash.addData(QByteArray("T" + QByteArray::number(text.size()) + ':'));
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
