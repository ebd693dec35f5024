#include "dataset/Dataset.h"

#include "dataset/DatasetLoader.h"
#include "dataset/RowReader.h"

#include <QHash>
#include <QSet>

// The part of the dataset that follows changes made elsewhere row by row: rows read again by
// their keys, and rows whose looked-up values changed. Each change is placed and told as a save
// places and tells its row (Dataset.cpp).

namespace arenda {

namespace {

bool sameRow(const RowStore& a, int rowA, const RowStore& b, int rowB)
{
    for (int c = 0; c < a.columnCount(); ++c) {
        const QVariant va = a.value(rowA, c);
        const QVariant vb = b.value(rowB, c);
        if (va.isValid() != vb.isValid() || va != vb)
            return false;
    }
    return true;
}

} // namespace

void Dataset::followCurrentRow(int row, int oldIndex)
{
    // The cursor stays on its row; when the row went, on the row now at its place.
    const int count = m_order.shownCount();
    const int index = row >= 0 ? m_order.indexOf(row) : -1;
    m_cursor = index >= 0 ? index : (count == 0 ? -1 : std::clamp(oldIndex, 0, count - 1));
    m_bof = m_eof = count == 0;
}

void Dataset::replaceRow(int row, const RowStore& read, int readRow)
{
    const int current = currentRow();
    const int oldIndex = m_cursor;
    m_indexes.removeRow(row, indexValues());
    for (int c = 0; c < m_store.columnCount(); ++c)
        m_store.setValue(row, c, read.value(readRow, c));
    m_indexes.addRow(row, indexValues());
    m_indexes.forgetTexts(row);
    ++s_dataGeneration;
    invalidateCalculated();
    // A filter may take the row now, or no longer.
    const bool wasShown = m_order.indexOf(row) >= 0;
    const bool shown = !m_filtered || !(m_filterHandler || m_filterExpression) || rowPassesFilter(row);
    if (wasShown && !shown) {
        const int index = m_order.indexOf(row);
        m_notifier.rowAboutToBeRemoved(index);
        m_order.hide(row);
        followCurrentRow(current, oldIndex);
        m_notifier.rowRemoved(index);
    }
    const RowOrder::Move move = m_order.plan(orderSource(), row);
    if (shown && wasShown) {
        if (!move.moves()) {
            m_notifier.rowChanged(m_order.indexOf(row));
            return;
        }
        m_notifier.rowAboutToBeMoved(move.fromShown, move.toShown);
        m_order.apply(move);
        followCurrentRow(current, oldIndex);
        m_notifier.rowMoved(move.fromShown, move.toShown);
    } else if (shown) {
        const int index = move.moves() ? move.toShown : m_order.shownPlaceOf(row);
        m_notifier.rowAboutToBeInserted(index);
        if (move.moves())
            m_order.apply(move);
        else
            m_order.show(row);
        followCurrentRow(current, oldIndex);
        m_notifier.rowInserted(index);
    } else if (move.moves()) {
        m_order.apply(move);
        m_order.hide(row);
    }
}

void Dataset::addReadRow(const RowStore& read, int readRow)
{
    const int current = currentRow();
    const int oldIndex = m_cursor;
    const int row = m_store.addRow();
    for (int c = 0; c < m_store.columnCount(); ++c)
        m_store.setValue(row, c, read.value(readRow, c));
    ++s_dataGeneration;
    invalidateCalculated();
    const bool shown = !m_filtered || !(m_filterHandler || m_filterExpression) || rowPassesFilter(row);
    const RowOrder::Move move = m_order.planNew(orderSource(), row);
    if (shown)
        m_notifier.rowAboutToBeInserted(move.toShown);
    m_order.place(move, shown);
    m_indexes.addRow(row, indexValues());
    followCurrentRow(current, oldIndex);
    if (shown)
        m_notifier.rowInserted(move.toShown);
}

void Dataset::removeReadRow(int row)
{
    const int current = currentRow();
    const int oldIndex = m_cursor;
    const int index = m_order.indexOf(row);
    if (index >= 0)
        m_notifier.rowAboutToBeRemoved(index);
    dropStoredRow(row);
    followCurrentRow(current == row ? -1 : current, oldIndex);
    if (index >= 0)
        m_notifier.rowRemoved(index);
}

std::vector<qint64> Dataset::refreshRows(const std::vector<qint64>& keys)
{
    std::vector<qint64> left;
    if (!canRefreshRows() || keys.empty())
        return left;
    const std::unique_ptr<RowReader> reader = DatasetLoader::readRows(*this, keys);
    const RowStore& read = reader->store();
    const int keyColumn = m_keyField->m_column;
    QHash<qint64, int> readRows;
    for (int r = 0; r < read.rowCount(); ++r)
        if (!read.isNull(r, keyColumn))
            readRows.insert(read.number(r, keyColumn), r);
    const int before = currentRow();
    QSet<qint64> done;
    for (const qint64 key : keys) {
        if (done.contains(key))
            continue;
        done.insert(key);
        const int row = m_indexes.rowOf(*m_keyField, QVariant(key), m_order, indexValues());
        if (isEditing() && row >= 0 && row == m_editRow) {
            left.push_back(key); // the save's own check finds what changed meanwhile
            continue;
        }
        const auto found = readRows.constFind(key);
        if (found == readRows.cend()) {
            if (row >= 0)
                removeReadRow(row);
        } else if (row < 0) {
            addReadRow(read, *found);
        } else if (!sameRow(m_store, row, read, *found)) {
            replaceRow(row, read, *found);
        }
    }
    if (currentRow() != before) {
        m_notifier.scrolled(0);
        doAfterScroll();
    }
    return left;
}

void Dataset::lookupRowsChanged(const Dataset& lookup, const std::vector<qint64>& keys)
{
    if (!isActive() || keys.empty())
        return;
    for (const auto& f : m_fields) {
        if (!f->isLookup() || f->lookupDataset() != &lookup || !f->lookupKeyField())
            continue;
        const Field& keyField = *f->lookupKeyField();
        std::vector<int> rows;
        const RowIndexes::Index& index = m_indexes.index(keyField, false, m_order, indexValues());
        for (const qint64 key : keys)
            index.forEachRow(RowIndexes::keyOf(keyField, QVariant(key), false),
                             [&rows](int row) { rows.push_back(row); });
        if (rows.empty())
            continue;
        ++s_dataGeneration;
        invalidateCalculated();
        for (const int row : rows)
            m_indexes.forgetTexts(row);
        const bool sorted = std::any_of(m_order.keys().begin(), m_order.keys().end(),
                                        [&f](const RowOrder::Key& k) { return k.field == f.get(); });
        if (!sorted) {
            for (const int row : rows)
                if (const int shown = m_order.indexOf(row); shown >= 0)
                    m_notifier.rowChanged(shown);
            continue;
        }
        // Each key's rows keep their order among themselves: they go where the new value puts them.
        const int current = currentRow();
        std::vector<int> oldShown(std::size_t(m_order.shownCount()));
        for (int i = 0; i < m_order.shownCount(); ++i)
            oldShown[std::size_t(i)] = m_order.rowAt(i);
        m_notifier.rowsAboutToBeReordered();
        for (const qint64 key : keys) {
            std::vector<int> group;
            index.forEachRow(RowIndexes::keyOf(keyField, QVariant(key), false),
                             [&group](int row) { group.push_back(row); });
            m_order.regroup(orderSource(), group);
        }
        std::vector<int> newIndexOfOld(oldShown.size());
        for (std::size_t i = 0; i < oldShown.size(); ++i)
            newIndexOfOld[i] = m_order.indexOf(oldShown[i]);
        followCurrentRow(current, m_cursor);
        m_notifier.rowsReordered(newIndexOfOld);
    }
}

} // namespace arenda
