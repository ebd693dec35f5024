/*
 * Runs a query and copies its rows into m_store. The steps of read build on each other: bind the
 * parameters, describe the result columns, match each field to a column, then append the rows.
 * singleTable works from the columns that read leaves behind, so it has an answer only afterwards.
 */
#include "dataset/RowReader.h"

#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

#include <QSet>

namespace arenda {

RowReader::RowReader(const QString& datasetName, const QString& sql, std::vector<DataField> fields,
                     Parameters parameters)
    : m_datasetName(datasetName), m_sql(sql), m_fields(std::move(fields)), m_parameters(std::move(parameters))
{}

void RowReader::read(SqlConnection& connection)
{
    const std::unique_ptr<SqlStatement> statement = connection.prepare(m_sql);
    const QStringList names = statement->parameterNames();
    for (int i = 0; i < names.size(); ++i)
        statement->bindAt(i + 1, RowStore::toStorage(m_parameters ? m_parameters(names[i]) : QVariant()));

    m_columns.clear();
    for (int c = 0; c < statement->columnCount(); ++c)
        m_columns.push_back(
            {statement->columnName(c), statement->columnDeclType(c), statement->columnTable(c)});
    m_fieldColumns.clear();
    // Fields taken from the result stay in m_fields, so a later read matches its columns to them
    // by name.
    if (m_fields.empty()) {
        for (int c = 0; c < int(m_columns.size()); ++c) {
            m_fields.push_back(
                {m_columns[std::size_t(c)].name, fieldKindFromDeclType(m_columns[std::size_t(c)].declType)});
            m_fieldColumns.push_back(c);
        }
    } else {
        for (const DataField& field : m_fields) {
            int column = -1;
            // The leftmost column wins when two share a name. A missing field throws before
            // m_store is replaced, so the rows of an earlier read stay.
            for (int c = 0; c < int(m_columns.size()) && column < 0; ++c)
                if (m_columns[std::size_t(c)].name.compare(field.name, Qt::CaseInsensitive) == 0)
                    column = c;
            if (column < 0)
                throw DatabaseError(
                    QStringLiteral("%1: поле «%2» не найдено в запросе.").arg(m_datasetName, field.name));
            m_fieldColumns.push_back(column);
        }
    }
    std::vector<FieldKind> kinds;
    for (const DataField& field : m_fields)
        kinds.push_back(field.kind);
    m_store = RowStore(kinds);
    while (statement->next())
        m_store.appendFrom(*statement, m_fieldColumns);
}

QString RowReader::singleTable() const
{
    QSet<QString> tables;
    // Columns with no table name do not count; fields from two tables give an empty string.
    for (int column : m_fieldColumns)
        if (const QString& table = m_columns[std::size_t(column)].table; !table.isEmpty())
            tables.insert(table);
    return tables.size() == 1 ? *tables.begin() : QString();
}

} // namespace arenda
