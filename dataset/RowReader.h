#pragma once

#include "dataset/FieldKind.h"
#include "dataset/RowStore.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace arenda {

class SqlConnection;

// Reads the rows of a dataset's statement into a new row store. It keeps its own copy of all
// it needs and uses only the connection it is given, so that several datasets can be read side
// by side, each on its own thread and connection.
class RowReader
{
public:
    struct DataField
    {
        QString name;
        FieldKind kind = FieldKind::Text;
    };
    // A result column of the statement.
    struct Column
    {
        QString name;
        QString declType;
        QString table;
    };
    // The value of a parameter of the statement by its name (without the colon).
    using Parameters = std::function<QVariant(const QString& name)>;

    // fields: the data fields in the store's column order; none: one per column of the
    // statement, of the kind its declared type names.
    RowReader(const QString& datasetName, const QString& sql, std::vector<DataField> fields,
              Parameters parameters);

    // Prepares, binds and reads the statement; raises the connection's DatabaseError, or one
    // naming a field that the statement does not have.
    void read(SqlConnection& connection);

    const std::vector<Column>& columns() const { return m_columns; }
    const std::vector<DataField>& fields() const { return m_fields; }
    const Parameters& parameters() const { return m_parameters; }
    // The table every data field comes from; empty when they come from several or none.
    QString singleTable() const;
    RowStore& store() { return m_store; }

private:
    QString m_datasetName;
    QString m_sql;
    std::vector<DataField> m_fields;
    Parameters m_parameters;
    std::vector<Column> m_columns;
    std::vector<int> m_fieldColumns; // statement column of each data field
    RowStore m_store;
};

} // namespace arenda
