#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/SqlDialect.h"

namespace arenda {

// The SQL of SQLite (the core that SQLCipher carries): standard statements, the key of a new
// row from the connection's last-insert id, the catalog in sqlite_master and table_info; dates
// counted with strftime and date() on the stored text.
class SqliteDialect : public SqlDialect
{
public:
    QString schemaName() const override { return QStringLiteral("sqlite"); }
    QString primaryKey(SqlConnection& connection, const QString& table) const override;
    QStringList tableNames(SqlConnection& connection) const override;
    QString epochSeconds(const QString& expression) const override;
    QString dateBucket(const QString& expression, DateUnit unit) const override;
    QString greatest(const QString& a, const QString& b) const override;
    QString least(const QString& a, const QString& b) const override;
};

} // namespace arenda
