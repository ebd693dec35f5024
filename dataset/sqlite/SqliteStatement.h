#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/SqlConnection.h"

#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace arenda {

class SqliteConnection;

// One prepared statement of the SQLCipher file. Parameters are bound by name (":name") or
// position; rows are stepped through with next() and read column by column.
class SqliteStatement : public SqlStatement
{
public:
    SqliteStatement(SqliteConnection& connection, const QString& sql);
    ~SqliteStatement() override;

    QStringList parameterNames() const override;
    void bindAt(int index, const QVariant& value) override; // 1-based
    void clearBindings();

    bool next() override;
    void reset() override;

    int columnCount() const override;
    QString columnName(int column) const override;
    QString columnDeclType(int column) const override;
    QString columnTable(int column) const override;
    bool isNull(int column) const override;
    qint64 int64(int column) const override;
    double real(int column) const;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;
    QByteArray blob(int column) const override;
    QVariant value(int column) const override;
    int valueType(int column) const override;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    SqliteConnection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_deletes = false; // a DELETE: a refused reference means the row is still in use
};

} // namespace arenda
