#include "dataset/RowOrder.h"

#include "dataset/Field.h"
#include "dataset/RowStore.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace arenda {

namespace {

constexpr qint64 NullNumber = std::numeric_limits<qint64>::min();

bool isTextKey(const Field& field)
{
    return field.kind() == FieldKind::Text;
}

bool inStore(const Field& field)
{
    return field.isData() && field.column() >= 0;
}

template <typename T> int sign(T value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// A number, money (its units) or date-time (its seconds) as one integer; nulls lowest.
qint64 numberOf(const RowOrder::Source& source, const Field& field, int row)
{
    if (inStore(field))
        return source.store->isNull(row, field.column()) ? NullNumber
                                                         : source.store->number(row, field.column());
    const QVariant v = source.value(field, row);
    if (!v.isValid())
        return NullNumber;
    switch (field.kind()) {
    case FieldKind::Money:
        return v.value<Money>().units();
    case FieldKind::DateTime:
        return v.toDateTime().toSecsSinceEpoch();
    case FieldKind::Integer:
        return v.toLongLong();
    default:
        return 0; // binary values are never told apart
    }
}

// A text key's value: a view of the stored text, or of the value held in keep.
bool textOf(const RowOrder::Source& source, const Field& field, int row, QString& keep, QStringView& text)
{
    // False means null. The view may point into keep, so keep must live as long as text is used;
    // for a stored text keep stays null, by which fillCache tells that nothing needs saving.
    if (inStore(field)) {
        if (source.store->isNull(row, field.column()))
            return false;
        text = source.store->text(row, field.column());
        return true;
    }
    const QVariant v = source.value(field, row);
    if (!v.isValid())
        return false;
    keep = v.toString();
    text = keep;
    return true;
}

} // namespace

// The values of one key for the rows being sorted, by row: numbers as they are, texts as their
// rank among the texts of those rows (-1 for null).
struct RowOrder::Cache
{
    // Indexed by row number, not by place in the order. Only the rows of the latest fillCache call
    // hold current values, and text ranks compare only within that call.
    std::vector<qint64> values;
};

std::unique_ptr<QCollator> RowOrder::collator()
{
    auto collator = std::make_unique<QCollator>(QLocale(QLocale::Russian, QLocale::Russia));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool RowOrder::keysInStore() const
{
    return std::all_of(m_keys.begin(), m_keys.end(), [](const Key& k) { return inStore(*k.field); });
}

int RowOrder::compareKey(const Source& source, std::size_t key, int a, int b) const
{
    const Key& k = m_keys[key];
    int c = 0;
    if (isTextKey(*k.field)) {
        QString keepA;
        QString keepB;
        QStringView ta;
        QStringView tb;
        const bool hasA = textOf(source, *k.field, a, keepA, ta);
        const bool hasB = textOf(source, *k.field, b, keepB, tb);
        if (!hasA || !hasB)
            c = hasA == hasB ? 0 : (hasA ? 1 : -1);
        else
            c = sign(source.collator->compare(ta, tb));
    } else {
        const qint64 na = numberOf(source, *k.field, a);
        const qint64 nb = numberOf(source, *k.field, b);
        c = na < nb ? -1 : (na > nb ? 1 : 0);
    }
    return k.descending ? -c : c;
}

int RowOrder::compare(const Source& source, int a, int b) const
{
    for (std::size_t key = 0; key < m_keys.size(); ++key)
        if (const int c = compareKey(source, key, a, b); c != 0)
            return c;
    return 0;
}

void RowOrder::fillCache(const Source& source, std::size_t key, std::vector<int>::const_iterator begin,
                         std::vector<int>::const_iterator end, Cache& cache) const
{
    const Field& field = *m_keys[key].field;
    if (cache.values.size() < std::size_t(source.store->rowCount()))
        cache.values.resize(std::size_t(source.store->rowCount()));
    if (!isTextKey(field)) {
        for (auto it = begin; it != end; ++it)
            cache.values[std::size_t(*it)] = numberOf(source, field, *it);
        return;
    }
    // Each distinct text gets its collation key once; the texts are ranked by those keys, which
    // order texts as the collation compares them. Rows hold the number of their text until
    // then (-1 for null).
    std::vector<QString> kept; // values that are not views of the store (a view of a kept text
                               // stays valid as the vector grows: the characters do not move)
    std::vector<QStringView> texts;
    // The map's views point into the store or into kept, so neither may lose a text while the map
    // is in use.
    std::unordered_map<std::u16string_view, int> distinct;
    auto idOf = [&](QStringView text) {
        // A new text gets the next number, which is its index in texts. Texts count as the same
        // here only when their characters match exactly; case is evened out later by the sort
        // keys.
        const auto [found, added] = distinct.try_emplace(
            std::u16string_view(text.utf16(), std::size_t(text.size())), int(texts.size()));
        if (added)
            texts.push_back(text);
        return found->second;
    };
    const Field* lookupKey = field.isLookup() ? field.lookupKeyField() : nullptr;
    if (lookupKey && inStore(*lookupKey) && lookupKey->kind() == FieldKind::Integer) {
        // A looked-up text depends on the key alone: it is looked up once per key.
        std::unordered_map<qint64, int> idOfKey;
        for (auto it = begin; it != end; ++it) {
            qint64& v = cache.values[std::size_t(*it)];
            if (source.store->isNull(*it, lookupKey->column())) {
                v = -1;
                continue;
            }
            const qint64 keyValue = source.store->number(*it, lookupKey->column());
            auto found = idOfKey.find(keyValue);
            if (found == idOfKey.end()) {
                // A key that finds nothing is remembered too, with -1, so its rows sort as nulls
                // and it is not looked up again.
                const QVariant value = field.lookupValueOf(QVariant(keyValue));
                int id = -1;
                if (value.isValid()) {
                    kept.push_back(value.toString());
                    id = idOf(kept.back());
                }
                found = idOfKey.emplace(keyValue, id).first;
            }
            v = found->second;
        }
    } else {
        for (auto it = begin; it != end; ++it) {
            QString keep;
            QStringView text;
            if (!textOf(source, field, *it, keep, text)) {
                cache.values[std::size_t(*it)] = -1;
                continue;
            }
            if (!keep.isNull()) {
                kept.push_back(std::move(keep));
                text = kept.back();
            }
            cache.values[std::size_t(*it)] = idOf(text);
        }
    }
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(texts.size());
    for (QStringView text : texts)
        sortKeys.push_back(source.collator->sortKey(text.toString()));
    std::vector<int> byKey(texts.size());
    for (std::size_t i = 0; i < byKey.size(); ++i)
        byKey[i] = int(i);
    std::sort(byKey.begin(), byKey.end(),
              [&](int a, int b) { return sortKeys[std::size_t(a)].compare(sortKeys[std::size_t(b)]) < 0; });
    std::vector<qint64> rank(texts.size());
    qint64 current = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        // The rank rises only when the sort key changes, so texts the collation holds equal tie
        // and go on to the next key. For Б, а, А numbered 0, 1, 2 the ranks become 1, 0, 0.
        if (i > 0 && sortKeys[std::size_t(byKey[i - 1])].compare(sortKeys[std::size_t(byKey[i])]) != 0)
            ++current;
        rank[std::size_t(byKey[i])] = current;
    }
    for (auto it = begin; it != end; ++it)
        if (qint64& v = cache.values[std::size_t(*it)]; v >= 0)
            v = rank[std::size_t(v)];
}

void RowOrder::sortRange(const Source& source, std::vector<int>::iterator begin,
                         std::vector<int>::iterator end, std::size_t key, std::vector<Cache>& caches) const
{
    // Sorted by one key at a time: the next key is read only for the rows the keys before it
    // hold equal, so a second key that rarely decides costs next to nothing.
    if (key >= m_keys.size() || end - begin < 2)
        return;
    Cache& cache = caches[key];
    fillCache(source, key, begin, end, cache);
    // The values side by side with their rows, which keeps the sort in fast memory.
    std::vector<std::pair<qint64, int>> keyed;
    keyed.reserve(std::size_t(end - begin));
    for (auto it = begin; it != end; ++it)
        keyed.emplace_back(cache.values[std::size_t(*it)], *it);
    // Both sorts are stable, and descending turns the comparison round instead of reversing the
    // result, so tied rows keep the order they were read in.
    if (m_keys[key].descending)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        begin[std::ptrdiff_t(i)] = keyed[i].second;
    if (key + 1 == m_keys.size())
        return;
    // Each run of equal values is sorted by the next key on its own: 3, 3, 5, 7, 7 gives runs of
    // 2, 1 and 2 rows, and the run of one returns at once.
    for (std::size_t run = 0; run < keyed.size();) {
        std::size_t runEnd = run + 1;
        while (runEnd < keyed.size() && keyed[runEnd].first == keyed[run].first)
            ++runEnd;
        sortRange(source, begin + std::ptrdiff_t(run), begin + std::ptrdiff_t(runEnd), key + 1, caches);
        run = runEnd;
    }
}

void RowOrder::sortAll(const Source& source)
{
    m_order.clear();
    const int rows = source.store->rowCount();
    m_order.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r)
        if (!source.store->isDeleted(r))
            m_order.push_back(r);
    std::vector<Cache> caches(m_keys.size());
    sortRange(source, m_order.begin(), m_order.end(), 0, caches);
    // An earlier filter is lost here, so it has to be applied again after a sort.
    m_shown = m_order;
    m_filtered = false;
    m_positionsValid = false;
}

void RowOrder::filter(const std::function<bool(int)>& accept, int keep)
{
    m_filtered = bool(accept);
    if (!m_filtered) {
        m_shown = m_order;
    } else {
        m_shown.clear();
        for (int r : m_order)
            if (r == keep || accept(r))
                m_shown.push_back(r);
    }
    m_positionsValid = false;
}

void RowOrder::clear()
{
    m_order.clear();
    m_shown.clear();
    m_positions.clear();
    m_filtered = false;
    m_positionsValid = false;
}

// The table is rebuilt at the first question after a change, so several changes in a row cost one
// rebuild. For order 4, 0, 2 with row 0 hidden it has 5 entries: -1, -1, 1, -1, 0. It is written
// from a const method, so threads must not call this on one object at the same time.
int RowOrder::indexOf(int row) const
{
    if (!m_positionsValid) {
        int rows = 0;
        for (int r : m_order)
            rows = std::max(rows, r + 1);
        m_positions.assign(std::size_t(rows), -1);
        for (std::size_t i = 0; i < m_shown.size(); ++i)
            m_positions[std::size_t(m_shown[i])] = int(i);
        m_positionsValid = true;
    }
    if (row < 0 || row >= int(m_positions.size()))
        return -1;
    return m_positions[std::size_t(row)];
}

void RowOrder::insert(int row, int index)
{
    // The index counts shown rows only. Hidden rows just before the place stay before the new row:
    // with order 5, 1, 3 and row 1 hidden, row 7 at index 1 gives 5, 1, 7, 3. The sort keys are
    // not looked at.
    index = std::clamp(index, 0, int(m_shown.size()));
    auto before = m_order.end();
    if (index < int(m_shown.size()))
        before = std::find(m_order.begin(), m_order.end(), m_shown[std::size_t(index)]);
    m_order.insert(before, row);
    m_shown.insert(m_shown.begin() + index, row);
    m_positionsValid = false;
}

int RowOrder::remove(int row)
{
    // Asked before the erase: the table is sized by the highest row in m_order, and a rebuild
    // while m_shown still held a row already gone from m_order could write past its end.
    const int index = indexOf(row);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    if (index >= 0)
        m_shown.erase(m_shown.begin() + index);
    m_positionsValid = false;
    return index;
}

RowOrder::Move RowOrder::plan(const Source& source, int row) const
{
    Move move;
    move.row = row;
    // A row not in the order gets the count as its place and, through the early return, a move
    // that changes nothing.
    move.fromOrder = int(std::find(m_order.begin(), m_order.end(), row) - m_order.begin());
    move.fromShown = indexOf(row);
    move.toOrder = move.fromOrder;
    move.toShown = move.fromShown;
    const int count = int(m_order.size());
    if (!isSorted() || move.fromOrder >= count)
        return move;
    const int from = move.fromOrder;
    // The other rows must already be in order, so looking at the two neighbours is enough; ties
    // count as in order, which keeps the row from moving needlessly.
    if ((from == 0 || compare(source, m_order[std::size_t(from - 1)], row) <= 0) &&
        (from + 1 == count || compare(source, row, m_order[std::size_t(from + 1)]) <= 0))
        return move; // still in order where it is
    // The first place, in the order without the row, whose row comes after it.
    auto without = [&](int i) { return m_order[std::size_t(i < from ? i : i + 1)]; };
    // Places run over the other rows, and the row goes after its equals: a first row changed from
    // 10 to 30, with 20, 30, 40 behind it, gets place 2.
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(source, row, without(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    move.toOrder = lo;
    if (!m_filtered) {
        move.toShown = lo;
    } else {
        // After the last shown row before its new place.
        move.toShown = 0;
        for (int i = lo - 1; i >= 0; --i) {
            const int shown = indexOf(without(i));
            if (shown >= 0) {
                // Places are counted without the row. A neighbour shown after the row's old place
                // moves up by one when the row is taken out, so the place behind it is its old
                // number: with the row at 1 and the neighbour at 4, the result is 4.
                move.toShown = shown < move.fromShown || move.fromShown < 0 ? shown + 1 : shown;
                break;
            }
        }
    }
    return move;
}

int RowOrder::firstAfter(const Source& source, const std::vector<int>& rows, int from, int row) const
{
    // Galloping from `from`: rows that land together cost a comparison each.
    const int count = int(rows.size());
    if (from >= count || compare(source, row, rows[std::size_t(from)]) < 0)
        return from;
    int lo = from; // rows[lo] does not come after row
    int step = 1;
    int hi = from + step;
    while (hi < count && compare(source, row, rows[std::size_t(hi)]) >= 0) {
        lo = hi;
        step *= 2;
        hi = from + step;
    }
    hi = std::min(hi, count);
    // rows[lo] is not after row; rows[hi] is (or hi is the end).
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(source, row, rows[std::size_t(mid)]) < 0)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

RowOrder::Move RowOrder::planNew(const Source& source, int row) const
{
    Move move;
    move.row = row;
    move.toOrder = isSorted() ? firstAfter(source, m_order, 0, row) : int(m_order.size());
    if (!m_filtered) {
        move.toShown = move.toOrder;
        return move;
    }
    move.toShown = 0;
    for (int i = move.toOrder - 1; i >= 0; --i) {
        if (const int shown = indexOf(m_order[std::size_t(i)]); shown >= 0) {
            move.toShown = shown + 1;
            break;
        }
    }
    return move;
}

void RowOrder::place(const Move& move, bool shown)
{
    m_order.insert(m_order.begin() + move.toOrder, move.row);
    if (shown)
        m_shown.insert(m_shown.begin() + move.toShown, move.row);
    m_positionsValid = false;
}

int RowOrder::hide(int row)
{
    const int index = indexOf(row);
    if (index >= 0) {
        m_shown.erase(m_shown.begin() + index);
        m_positionsValid = false;
    }
    return index;
}

int RowOrder::shownPlaceOf(int row) const
{
    for (auto it = std::find(m_order.begin(), m_order.end(), row); it != m_order.begin();) {
        --it;
        if (const int shown = indexOf(*it); shown >= 0)
            return shown + 1;
    }
    return 0;
}

int RowOrder::show(int row)
{
    if (const int index = indexOf(row); index >= 0)
        return index;
    const int index = shownPlaceOf(row);
    m_shown.insert(m_shown.begin() + index, row);
    m_positionsValid = false;
    return index;
}

void RowOrder::regroup(const Source& source, const std::vector<int>& rows)
{
    if (!isSorted() || rows.empty())
        return;
    int size = 0;
    for (const int r : m_order)
        size = std::max(size, r + 1);
    std::vector<char> moving(std::size_t(size), 0);
    for (const int r : rows)
        if (r >= 0 && r < size)
            moving[std::size_t(r)] = 1;
    std::vector<int> staying;
    std::vector<int> going;
    staying.reserve(m_order.size());
    for (const int r : m_order)
        (moving[std::size_t(r)] ? going : staying).push_back(r);
    std::vector<int> order;
    order.reserve(m_order.size());
    int from = 0;
    for (const int r : going) {
        const int to = firstAfter(source, staying, from, r);
        order.insert(order.end(), staying.begin() + from, staying.begin() + to);
        order.push_back(r);
        from = to;
    }
    order.insert(order.end(), staying.begin() + from, staying.end());
    std::vector<char> shown(std::size_t(size), 0);
    for (const int r : m_shown)
        shown[std::size_t(r)] = 1;
    m_order = std::move(order);
    m_shown.clear();
    for (const int r : m_order)
        if (shown[std::size_t(r)])
            m_shown.push_back(r);
    m_positionsValid = false;
}

void RowOrder::apply(const Move& move)
{
    if (!move.moves())
        return;
    // Taken out before it is put in, since plan counts the new places without the row; the lists
    // must not have changed since plan.
    m_order.erase(m_order.begin() + move.fromOrder);
    m_order.insert(m_order.begin() + move.toOrder, move.row);
    if (move.fromShown >= 0)
        m_shown.erase(m_shown.begin() + move.fromShown);
    m_shown.insert(m_shown.begin() + move.toShown, move.row);
    m_positionsValid = false;
}

} // namespace arenda
