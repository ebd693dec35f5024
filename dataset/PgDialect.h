#pragma once

#include "dataset/SqlDialect.h"

namespace arenda {

// The SQL of PostgreSQL: a new row gives its key with RETURNING, the row checked before a save
// is locked until the save's transaction ends (FOR UPDATE), and a table's key is read from the
// catalog.
class PgDialect : public SqlDialect
{
public:
    QString insertRow(const QString& table, const QStringList& columns,
                      const QString& keyColumn) const override;
    bool insertReturnsKey() const override { return true; }
    QString selectRow(const QString& table, const QStringList& columns,
                      const QString& keyColumn) const override;
    QString primaryKey(SqlConnection& connection, const QString& table) const override;
};

} // namespace arenda
