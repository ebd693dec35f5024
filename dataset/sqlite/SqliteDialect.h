#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/SqlDialect.h"

namespace arenda {

// The SQL of SQLite (the core that SQLCipher carries): standard statements, the key of a new
// row from the connection's last-insert id, the catalog in sqlite_master and table_info.
class SqliteDialect : public SqlDialect
{
public:
    QString schemaName() const override { return QStringLiteral("sqlite"); }
    QString primaryKey(SqlConnection& connection, const QString& table) const override;
    QStringList tableNames(SqlConnection& connection) const override;
};

} // namespace arenda
