#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/SqlDialect.h"

namespace arenda {

// The SQL of PostgreSQL: a new row gives its key with RETURNING, the row checked before a save
// is locked until the save's transaction ends (FOR UPDATE), the catalog is read in the schema
// the connection works in (its search path's first), and a table's key sequence is set past
// the keys a copy wrote; dates are counted with EXTRACT and date_trunc.
class PgDialect : public SqlDialect
{
public:
    QString insertRow(const QString& table, const QStringList& columns,
                      const QString& keyColumn) const override;
    bool insertReturnsKey() const override { return true; }
    QString selectRow(const QString& table, const QStringList& columns,
                      const QString& keyColumn) const override;
    QString schemaName() const override { return QStringLiteral("postgresql"); }
    QString primaryKey(SqlConnection& connection, const QString& table) const override;
    QStringList tableNames(SqlConnection& connection) const override;
    void setKeysPast(SqlConnection& connection, const QString& table,
                     const QString& keyColumn) const override;
    QString epochSeconds(const QString& expression) const override;
    QString dateBucket(const QString& expression, DateUnit unit) const override;
    QString greatest(const QString& a, const QString& b) const override;
    QString least(const QString& a, const QString& b) const override;
};

} // namespace arenda
