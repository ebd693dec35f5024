#pragma once

#include "dataset/DataLink.h"

#include <functional>

namespace arenda {

// Hears a dataset through its data source and calls `changed` after every change of its rows:
// opened, closed, read anew, saved, deleted, its state changed; with `rowMoves`, also a move to
// another row and every change of a field of the current row.
class DatasetWatch : public DataLink
{
public:
    DatasetWatch(std::function<void()> changed, bool rowMoves)
        : m_changed(std::move(changed)), m_rowMoves(rowMoves)
    {}

private:
    void activeChanged() override { m_changed(); }
    void dataSetChanged() override { m_changed(); }
    void editingChanged() override { m_changed(); }
    void recordChanged(Field*) override
    {
        if (m_rowMoves)
            m_changed();
    }
    void dataSetScrolled(int) override
    {
        if (m_rowMoves)
            m_changed();
    }

    std::function<void()> m_changed;
    bool m_rowMoves;
};

} // namespace arenda
