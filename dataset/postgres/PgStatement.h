#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/SqlConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct pg_result;

namespace arenda {

class PgConnection;

// One statement on a PostgreSQL server. The program's text is translated once per connection
// (PgStatementText) and prepared on the server; values travel as text. Money (numeric) is
// read and bound as the layer keeps it, a count of ten-thousandths; date-times (timestamp)
// as "YYYY-MM-DD HH:MM:SS", as the file stores them.
class PgStatement : public SqlStatement
{
public:
    ~PgStatement() override;

    QStringList parameterNames() const override;
    void bindAt(int index, const QVariant& value) override; // 1-based

    bool next() override;
    void reset() override;

    int columnCount() const override;
    QString columnName(int column) const override;
    QString columnDeclType(int column) const override;
    QString columnTable(int column) const override;
    bool isNull(int column) const override;
    qint64 int64(int column) const override;
    QString text(int column) const override;
    QByteArrayView utf8(int column) const override;
    QByteArray blob(int column) const override;
    QVariant value(int column) const override;
    std::optional<QByteArrayView> decimalText(int column) const override;

private:
    friend class PgConnection;
    struct Prepared;
    PgStatement(PgConnection& connection, std::shared_ptr<const Prepared> prepared);
    void run();
    // The refusal of a numeric value of the current row that is no money the program holds,
    // naming the table, the column and the row's key.
    QString outOfRange(int column) const;

    PgConnection& m_connection;
    std::shared_ptr<const Prepared> m_prepared;
    std::vector<QByteArray> m_values;
    std::vector<char> m_null;
    std::vector<int> m_binary;
    pg_result* m_result = nullptr;
    bool m_ran = false;
    int m_row = -1;
    int m_rows = 0;
};

} // namespace arenda
