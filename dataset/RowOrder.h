#pragma once

#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QCollator;

namespace arenda {

class Field;
class RowStore;

// The order of a dataset's rows and which of them are shown. The order sorts the live rows by
// the sort fields with one comparison rule: texts by their collation keys (Russian, without
// regard to case), numbers, money and date-times by value, nulls first (last when descending).
// Placing one changed row compares the values themselves (compareKey); a full sort reads each
// key's values once, texts ranked by their collation keys, and compares those. Unsorted, rows
// keep the order they were read in. The shown rows are the order less those a filter rejects.
class RowOrder
{
public:
    struct Key
    {
        const Field* field = nullptr;
        bool descending = false;
    };
    // Where the values come from: the store for stored fields, and the dataset for the others
    // (calculated and looked-up values, only on the thread of the dataset).
    struct Source
    {
        const RowStore* store = nullptr;
        std::function<QVariant(const Field& field, int row)> value;
        QCollator* collator = nullptr;
    };
    // A row's way from one place to another, in the order and among the shown rows.
    struct Move
    {
        int row = -1;
        int fromOrder = -1;
        int toOrder = -1;
        int fromShown = -1;
        int toShown = -1;
        bool moves() const { return fromOrder != toOrder; }
    };

    // The collation of the rule: Russian, without regard to case. A thread that sorts uses its own.
    static std::unique_ptr<QCollator> collator();

    void setKeys(std::vector<Key> keys) { m_keys = std::move(keys); }
    const std::vector<Key>& keys() const { return m_keys; }
    bool isSorted() const { return !m_keys.empty(); }
    // Every key is a stored field: sorting reads the store alone and may run on any thread.
    bool keysInStore() const;

    // The rule: below 0 when row a comes before row b, 0 when the keys hold them equal.
    int compare(const Source& source, int a, int b) const;

    // Orders the live rows of the store: in the order they were read, sorted by the keys; all
    // of them shown.
    void sortAll(const Source& source);
    // Shows the rows of the order that accept takes (every row when accept is empty); the row
    // keep stays shown whatever accept says.
    void filter(const std::function<bool(int row)>& accept, int keep = -1);
    void clear();

    // The live rows in order, shown or not.
    const std::vector<int>& rows() const { return m_order; }
    int shownCount() const { return int(m_shown.size()); }
    int rowAt(int index) const { return m_shown[std::size_t(index)]; }
    // The place of a row among the shown rows; -1 when it is not shown.
    int indexOf(int row) const;

    // A new row shown at index (the end when index is the count), placed in the order before
    // the row shown there now.
    void insert(int row, int index);
    // Takes a row out; returns where it was shown (-1 when it was not).
    int remove(int row);
    // Where a changed row goes so that the order is sorted again; it stays shown. A row that
    // still stands well where it is stays there.
    Move plan(const Source& source, int row) const;
    void apply(const Move& move);

    // Where a row of the store that is in no place yet goes by the rule (the end when unsorted):
    // its place in the order, and among the shown rows were it shown (fromOrder and fromShown
    // are -1). place() puts it there, shown or not.
    Move planNew(const Source& source, int row) const;
    void place(const Move& move, bool shown);
    // A row of the order leaves the shown rows, or joins them where the order has it; each
    // returns the row's shown place (-1 when it was not shown, or is not).
    int hide(int row);
    int show(int row);
    // Where a row of the order that is not shown would be shown.
    int shownPlaceOf(int row) const;
    // The rows given (in any order) changed alike in one key, so that they keep their order among
    // themselves, and so do the others: each goes to its place by the rule, found from the place
    // of the one before it. Which rows are shown stays as it was.
    void regroup(const Source& source, const std::vector<int>& rows);

private:
    struct Cache; // the values of one key read for the rows being sorted

    int compareKey(const Source& source, std::size_t key, int a, int b) const;
    // The first place among `rows`, from `from` on, whose row comes after `row` by the rule.
    int firstAfter(const Source& source, const std::vector<int>& rows, int from, int row) const;
    void sortRange(const Source& source, std::vector<int>::iterator begin, std::vector<int>::iterator end,
                   std::size_t key, std::vector<Cache>& caches) const;
    void fillCache(const Source& source, std::size_t key, std::vector<int>::const_iterator begin,
                   std::vector<int>::const_iterator end, Cache& cache) const;

    std::vector<Key> m_keys;
    std::vector<int> m_order; // live rows in order
    std::vector<int> m_shown; // the rows shown: the order less the filtered-out rows
    bool m_filtered = false;
    mutable std::vector<int> m_positions; // row -> place among the shown rows, or -1
    mutable bool m_positionsValid = false;
};

} // namespace arenda
