#pragma once

#include "dataset/SqlDialect.h"

namespace arenda {

// The SQL of SQLite (the core that SQLCipher carries): standard statements, the key of a new
// row from the connection's last-insert id, a table's key from its table_info.
class SqliteDialect : public SqlDialect
{
public:
    QString primaryKey(SqlConnection& connection, const QString& table) const override;
};

} // namespace arenda
