#pragma once

#include <QString>
#include <vector>

namespace arenda {

class Field;

// The upper-cased texts of one field of a dataset, kept per stored row so that searching a text
// within them does not compute them again for every search. A text is read when it is first
// needed and read again after its row changed; all of them are dropped when the rows are read
// anew. The dataset decides when texts are stale; this class only keeps them.
class SearchTexts
{
public:
    explicit SearchTexts(const Field& field) : m_field(&field) {}

    const Field* field() const { return m_field; }

    bool has(int row) const
    {
        return row >= 0 && std::size_t(row) < m_kept.size() && m_kept[std::size_t(row)];
    }
    const QString& text(int row) const { return m_texts[std::size_t(row)]; }
    void keep(int row, QString text);
    // The row's text must be read again.
    void forget(int row);
    void clear();

    // The first row from which on texts may be missing (every row before it is kept or gone).
    int firstMissing() const { return m_firstMissing; }
    void setFirstMissing(int row) { m_firstMissing = row; }

    // The data generation the texts were read in; used for fields computed from other datasets.
    quint64 generation() const { return m_generation; }
    void setGeneration(quint64 generation) { m_generation = generation; }

private:
    const Field* m_field;
    std::vector<QString> m_texts;
    std::vector<quint8> m_kept;
    int m_firstMissing = 0;
    quint64 m_generation = 0;
};

} // namespace arenda
