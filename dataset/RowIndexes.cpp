/*
 * Looks up rows through hash tables instead of walking them. The rows' values and the value asked
 * for both pass through keyOf, so the two sides of a lookup take the same form; index builds a
 * table on first use, and addRow and removeRow keep the built ones in step. A hash has no row
 * order, so firstShown and rowOf ask RowOrder which match comes first. Text search takes another
 * path: findText, searchText and prepareTexts share the texts kept per field, which forgetTexts
 * drops for a changed row.
 */
#include "dataset/RowIndexes.h"

#include "dataset/DatabaseError.h"
#include "dataset/Field.h"
#include "dataset/RowOrder.h"

#include <limits>

namespace arenda {

namespace {

// Whether the text holds the wanted text: candidates are found by a vectorised search for its
// first character, then compared whole.
bool holds(QStringView text, QStringView wanted)
{
    // The wanted text must not be empty, as front() needs a character; findText turns empty text
    // away before it gets here. When the text is shorter than the wanted one, last is negative and
    // the loop does not run.
    const qsizetype size = wanted.size();
    const qsizetype last = text.size() - size;
    const QChar first = wanted.front();
    for (qsizetype from = 0; from <= last;) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return false;
        if (text.mid(at, size) == wanted)
            return true;
        from = at + 1;
    }
    return false;
}

} // namespace

RowIndexes::Key RowIndexes::keyOf(const Field& field, const QVariant& value, bool caseInsensitive)
{
    Key key;
    if (!value.isValid())
        return key;
    QVariant v = value;
    if (field.isData()) {
        const int type = value.typeId();
        // Values already of the field's own type skip the conversion, which counts when an index
        // is built over all the rows.
        const bool native = (field.kind() == FieldKind::Integer && type == QMetaType::LongLong) ||
                            (field.kind() == FieldKind::Text && type == QMetaType::QString);
        if (!native) {
            try {
                v = field.convert(value);
            } catch (const DatabaseError&) {
                return key; // a value of another kind matches nothing
            }
        }
    }
    key.valid = v.isValid();
    switch (field.kind()) {
    case FieldKind::Integer:
        key.number = v.toLongLong();
        break;
    case FieldKind::Money:
        key.number = v.value<Money>().units();
        break;
    case FieldKind::DateTime:
        // Parts of a second are dropped, so 12:00:00.200 and 12:00:00.700 get the same key.
        key.number = v.toDateTime().toSecsSinceEpoch();
        break;
    default:
        key.text = caseInsensitive ? v.toString().toCaseFolded() : v.toString();
        break;
    }
    return key;
}

void RowIndexes::add(Index& index, int row, const ValueOf& valueOf)
{
    const Key key = keyOf(*index.field, valueOf(*index.field, row), index.caseInsensitive);
    if (!key.valid)
        return;
    if (index.numeric)
        index.numbers.insert(key.number, row);
    else
        index.texts.insert(key.text, row);
}

// Indexes are told apart by the field's address and the case rule. Rows hidden by a filter are
// indexed too, so a new filter needs no rebuild. Each Index sits behind a unique_ptr, so a
// returned reference stays good while m_indexes grows, until clear.
const RowIndexes::Index& RowIndexes::index(const Field& field, bool caseInsensitive, const RowOrder& order,
                                           const ValueOf& valueOf)
{
    const std::vector<int>& rows = order.rows();
    for (const auto& index : m_indexes)
        if (index->field == &field && index->caseInsensitive == caseInsensitive)
            return *index;
    auto index = std::make_unique<Index>();
    index->field = &field;
    index->caseInsensitive = caseInsensitive;
    index->numeric = field.isData() && field.kind() != FieldKind::Text && field.kind() != FieldKind::Binary;
    if (index->numeric)
        index->numbers.reserve(qsizetype(rows.size()));
    else
        index->texts.reserve(qsizetype(rows.size()));
    for (int row : rows)
        add(*index, row, valueOf);
    m_indexes.push_back(std::move(index));
    return *m_indexes.back();
}

int RowIndexes::firstShown(const Field& field, bool caseInsensitive, const QVariant& value,
                           const RowOrder& order, const ValueOf& valueOf)
{
    // Matches come in no useful order, so each is asked for its place and the lowest wins: places
    // 7, -1 and 3 give 3, the hidden row being passed over.
    int found = -1;
    index(field, caseInsensitive, order, valueOf)
        .forEachRow(keyOf(field, value, caseInsensitive), [&](int row) {
            const int pos = order.indexOf(row);
            if (pos >= 0 && (found < 0 || pos < found))
                found = pos;
        });
    return found;
}

int RowIndexes::rowOf(const Field& field, const QVariant& value, const RowOrder& order,
                      const ValueOf& valueOf)
{
    int best = -1;
    int bestPos = std::numeric_limits<int>::max();
    int count = 0;
    index(field, false, order, valueOf).forEachRow(keyOf(field, value, false), [&](int row) {
        if (++count == 1) {
            best = row; // the one row that holds it, as a rule: no place asked for
            return;
        }
        // Only a second match makes places matter, so the first one's place is looked up now. A
        // hidden first match counts as the farthest place, so a shown match replaces it and a
        // hidden one does not.
        if (count == 2)
            bestPos = order.indexOf(best) < 0 ? std::numeric_limits<int>::max() : order.indexOf(best);
        const int pos = order.indexOf(row);
        if (pos >= 0 && pos < bestPos) {
            bestPos = pos;
            best = row;
        }
    });
    return best;
}

void RowIndexes::addRow(int row, const ValueOf& valueOf)
{
    for (auto& index : m_indexes)
        add(*index, row, valueOf);
}

// The key is worked out from the row's present value, so this must run before the value changes
// and addRow after it; otherwise the old entry would stay in the table under the old key.
void RowIndexes::removeRow(int row, const ValueOf& valueOf)
{
    for (auto& index : m_indexes) {
        const Key key = keyOf(*index->field, valueOf(*index->field, row), index->caseInsensitive);
        if (!key.valid)
            continue;
        if (index->numeric)
            index->numbers.remove(key.number, row);
        else
            index->texts.remove(key.text, row);
    }
}

// Fields computed from their own row keep their texts across generations and rely on forgetTexts
// alone.
SearchTexts& RowIndexes::searchTexts(const Field& field, quint64 dataGeneration)
{
    SearchTexts* texts = nullptr;
    for (auto& t : m_searchTexts)
        if (t->field() == &field)
            texts = t.get();
    if (!texts) {
        m_searchTexts.push_back(std::make_unique<SearchTexts>(field));
        texts = m_searchTexts.back().get();
        texts->setGeneration(dataGeneration);
    }
    // A field that reads other rows or datasets may change with any data at all.
    if (!field.isComputedFromOwnRow() && texts->generation() != dataGeneration) {
        texts->clear();
        texts->setGeneration(dataGeneration);
    }
    return *texts;
}

const QString& RowIndexes::textOf(SearchTexts& texts, int row, const TextSource& source)
{
    // The live row's text goes to m_liveText, so the returned reference holds it only until the
    // next live read.
    if (row == source.liveRow) {
        m_liveText = source.read(row);
        return m_liveText;
    }
    if (!texts.has(row))
        texts.keep(row, source.read(row));
    return texts.text(row);
}

int RowIndexes::findText(const Field& field, const QString& text, bool fromBegin, int from,
                         const RowOrder& order, const TextSource& source)
{
    if (text.isEmpty())
        return -1;
    const QString wanted = text.toUpper();
    SearchTexts& texts = searchTexts(field, source.dataGeneration);
    for (int i = std::max(from, 0); i < order.shownCount(); ++i) {
        const QString& t = textOf(texts, order.rowAt(i), source);
        if (fromBegin ? t.startsWith(wanted) : holds(t, wanted))
            return i;
    }
    return -1;
}

QString RowIndexes::searchText(const Field& field, int row, const TextSource& source)
{
    return textOf(searchTexts(field, source.dataGeneration), row, source);
}

bool RowIndexes::prepareTexts(const Field& field, int rows, int rowCount,
                              const std::function<bool(int)>& isLive, const TextSource& source)
{
    SearchTexts& texts = searchTexts(field, source.dataGeneration);
    int row = texts.firstMissing();
    for (int done = 0; row < rowCount; ++row) {
        if (!isLive(row) || texts.has(row) || row == source.liveRow)
            continue;
        // Tested before the read, so the row that exceeds the allowance is where the next call
        // starts. With 5 existing rows, none kept or being edited, and an allowance of 2, the
        // calls read rows 0-1, 2-3 and 4 and return false, false, true.
        if (done == rows)
            break;
        texts.keep(row, source.read(row));
        ++done;
    }
    texts.setFirstMissing(row);
    return row >= rowCount;
}

void RowIndexes::forgetTexts(int row)
{
    for (auto& texts : m_searchTexts)
        texts->forget(row);
}

void RowIndexes::clear()
{
    m_indexes.clear();
    m_searchTexts.clear();
}

} // namespace arenda
