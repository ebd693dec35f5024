/*
 * Keeps the texts by row number, growing both vectors together on demand, and moves the
 * first-missing mark back when a text is dropped.
 */
#include "dataset/SearchTexts.h"

#include <algorithm>

namespace arenda {

void SearchTexts::keep(int row, QString text)
{
    if (row < 0)
        return;
    const auto r = std::size_t(row);
    if (r >= m_kept.size()) {
        m_kept.resize(r + 1, 0);
        m_texts.resize(r + 1);
    }
    m_texts[r] = std::move(text);
    m_kept[r] = 1;
}

void SearchTexts::forget(int row)
{
    if (!has(row))
        return;
    m_kept[std::size_t(row)] = 0;
    m_texts[std::size_t(row)] = QString();
    // A search starting from a later mark would pass over this row.
    m_firstMissing = std::min(m_firstMissing, row);
}

void SearchTexts::clear()
{
    m_texts.clear();
    m_kept.clear();
    m_firstMissing = 0;
}

} // namespace arenda
