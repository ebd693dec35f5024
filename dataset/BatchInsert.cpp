#include "dataset/BatchInsert.h"

#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <algorithm>

namespace arenda {

namespace {

constexpr int MaxValuesPerStatement = 900;

} // namespace

BatchInsert::BatchInsert(SqlConnection& target, const QString& table, const QStringList& columns)
    : m_target(target), m_table(target.dialect().quoted(table)), m_columns(int(columns.size()))
{
    for (const QString& column : columns)
        m_names << target.dialect().quoted(column);
    m_batch = std::max(1, MaxValuesPerStatement / std::max(1, m_columns));
    m_pending.reserve(std::size_t(m_batch * m_columns));
}

BatchInsert::~BatchInsert() = default;

std::unique_ptr<SqlStatement> BatchInsert::insertOf(int rows) const
{
    const SqlDialect& to = m_target.dialect();
    QStringList tuples;
    for (int r = 0; r < rows; ++r) {
        QStringList values;
        for (int c = 0; c < m_columns; ++c)
            values << to.parameter(r * m_columns + c + 1);
        tuples << QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    return m_target.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_names.join(QLatin1String(", ")), tuples.join(QLatin1String(", "))));
}

void BatchInsert::endRow()
{
    ++m_rows;
    if (int(m_pending.size()) >= m_batch * m_columns)
        flush();
}

void BatchInsert::flush()
{
    const int count = int(m_pending.size()) / std::max(1, m_columns);
    if (count == 0)
        return;
    std::unique_ptr<SqlStatement> partial;
    SqlStatement* st = nullptr;
    if (count == m_batch) {
        if (!m_full)
            m_full = insertOf(m_batch);
        st = m_full.get();
    } else {
        partial = insertOf(count);
        st = partial.get();
    }
    st->reset();
    for (std::size_t i = 0; i < m_pending.size(); ++i)
        st->bindAt(int(i) + 1, m_pending[i]);
    st->exec();
    m_pending.clear();
}

} // namespace arenda
