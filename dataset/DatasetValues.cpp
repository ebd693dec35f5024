#include "dataset/Dataset.h"

#include "dataset/DatabaseError.h"
#include "dataset/FilterExpression.h"
#include "dataset/MasterLink.h"

#include <QCollator>
#include <QScopedValueRollback>

// The part of the dataset that reads values: of the fields in the row being read, of calculated
// and looked-up fields, through the indexes (locate, lookup, search) and for the order and the
// filter. The cursor, the states and the events are in Dataset.cpp.

namespace arenda {

namespace {

// Calculated and looked-up fields count as textual whatever their kind, because locate() compares
// them by their text.
bool isTextual(const Field& field)
{
    return field.kind() == FieldKind::Text || field.role() != FieldRole::Data;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values of the row being read

int Dataset::currentRow() const
{
    // The cursor is a position among the shown rows, while the result is a row of the store. An
    // empty or closed view with the cursor at -1 gives -1.
    if (m_cursor < 0 || m_cursor >= m_order.shownCount())
        return -1;
    return m_order.rowAt(m_cursor);
}

QVariant Dataset::fieldValue(const Field& field)
{
    if (!isActive())
        return QVariant();
    const int row = activeRow();
    if (row < 0)
        return QVariant();
    switch (field.role()) {
    case FieldRole::Data:
        // Only the row being edited is read from the buffer; reading any other row during the edit
        // still gives its stored value.
        if (row == m_editRow && isEditing())
            return m_buffer[std::size_t(field.m_column)];
        return m_store.value(row, field.m_column);
    case FieldRole::Calculated:
        // While onCalcFields runs, a calculated field is read as it stands so far. Without this
        // test, a handler that reads one calculated field to work out another would start the
        // calculation again without end.
        if (!m_calculating)
            ensureCalculated(row);
        return m_calcValues[std::size_t(field.m_calcSlot)];
    case FieldRole::Lookup: {
        // Read through the fields resolved when either dataset got its fields, and the key
        // index of the dataset looked up in.
        const Field* key = field.lookupKeyField();
        return key ? field.lookupValueOf(key->value()) : QVariant();
    }
    }
    return QVariant();
}

// A data field is read straight from the store, so even for the row being edited this gives the
// stored value, not the one in the buffer. The indexes and the sort get their values here.
QVariant Dataset::valueOfRow(const Field& field, int row)
{
    if (field.isData())
        return m_store.value(row, field.m_column);
    // The rollback puts back the previous row even when the read throws, which lets such reads
    // nest: a calculated field of one row may itself cause another row to be read.
    const QScopedValueRollback reading(m_readRow, row);
    return field.value();
}

void Dataset::setFieldValue(Field& field, const QVariant& value)
{
    if (field.isCalculated()) {
        if (!m_calculating)
            throw DatabaseError(
                QStringLiteral("Поле «%1» вычисляется и не может быть изменено.").arg(field.displayLabel()));
        // Writing a calculated value touches neither the edit buffer nor m_modified, so computing
        // a row doesn't make it look edited.
        m_calcValues[std::size_t(field.m_calcSlot)] = field.convert(value);
        return;
    }
    // Tested before the lookup branch, so a read-only lookup field can't be used to change its key
    // either.
    if (field.isReadOnly())
        throw DatabaseError(QStringLiteral("Поле «%1» нельзя изменить.").arg(field.displayLabel()));
    if (field.isLookup()) {
        Field* key = fieldByName(field.keyFieldName());
        if (!value.isValid() || value.toString().isEmpty()) {
            key->setValue(QVariant());
            return;
        }
        Dataset* lookupDs = field.lookupDataset();
        if (!lookupDs)
            return;
        // The lookup runs backwards here: the value is searched for in the result field, and the
        // key of the row found is what gets stored. If «North» stands in the row with key 7,
        // assigning «North» sets the key field to 7. The result field must be a data field, since
        // lookup() finds nothing through other kinds and the assignment then ends in the error
        // below.
        const QVariant keyValue =
            lookupDs->lookup(field.lookupResultFieldName(), value, field.lookupKeyFieldName());
        if (!keyValue.isValid())
            throw DatabaseError(
                QStringLiteral("«%1» нет в списке (поле «%2»).").arg(value.toString(), field.displayLabel()));
        key->setValue(keyValue);
        return;
    }
    setFieldValueInternal(field, value);
}

void Dataset::setFieldValueInternal(Field& field, const QVariant& value)
{
    checkActive();
    if (!isEditing())
        throw DatabaseError(QStringLiteral("%1: запись не редактируется.").arg(m_name));
    const QVariant converted = field.convert(value);
    QVariant& slot = m_buffer[std::size_t(field.m_column)];
    // Assigning the value already held leaves the record unmodified and tells no one. Validity is
    // compared as well, so that an empty value and a set one are not taken for the same.
    if (slot == converted && slot.isValid() == converted.isValid())
        return;
    slot = converted;
    m_modified = true;
    // The generation is raised and calculated values are dropped before the links are told,
    // because a link may read calculated fields at once and must get results based on the new
    // value.
    ++s_dataGeneration;
    invalidateCalculated();
    m_notifier.recordChanged(&field);
}

// The cache holds one row, and is good only for that row and the data generation it was computed
// in. Reading fields of the same row in turn runs the handler once; any change that raises the
// generation makes it run again.
void Dataset::ensureCalculated(int row)
{
    if (m_calcRow == row && m_calcGeneration == s_dataGeneration)
        return;
    const QScopedValueRollback reading(m_readRow, row);
    // Emptied first, so that a field the handler leaves unset shows nothing instead of the value
    // of the row computed before.
    std::fill(m_calcValues.begin(), m_calcValues.end(), QVariant());
    if (onCalcFields) {
        // This flag is what allows setFieldValue() to write calculated fields; outside the handler
        // such a write throws.
        const QScopedValueRollback calculating(m_calculating, true);
        onCalcFields(*this);
    }
    m_calcRow = row;
    m_calcGeneration = s_dataGeneration;
}

QVariant Dataset::valueAt(int index, const Field& field)
{
    if (index < 0 || index >= m_order.shownCount())
        return QVariant();
    const QScopedValueRollback reading(m_readRow, m_order.rowAt(index));
    return field.value();
}

QString Dataset::displayTextAt(int index, const Field& field)
{
    return field.displayTextOf(valueAt(index, field));
}

void Dataset::readRowAt(int index, const std::function<void()>& f)
{
    // For a position that is not shown, the function is not called at all, and the caller isn't
    // told.
    if (index < 0 || index >= m_order.shownCount())
        return;
    const QScopedValueRollback reading(m_readRow, m_order.rowAt(index));
    f();
}

// ---------------------------------------------------------------------------------------------
// Search texts

RowIndexes::TextSource Dataset::textSource(const Field& field)
{
    // The field is captured by reference, so it must outlive the source. Texts are upper-cased
    // here, which is what makes the search ignore case. The generation goes along with them, as
    // the texts depend on data that may change.
    return {[this, &field](int row) { return field.textOf(valueOfRow(field, row)).toUpper(); },
            isEditing() ? m_editRow : -1, s_dataGeneration};
}

int Dataset::findText(const Field& field, const QString& text, bool fromBegin, int from)
{
    if (!isActive() || &field.dataset() != this)
        return -1;
    return m_indexes.findText(field, text, fromBegin, from, m_order, textSource(field));
}

QString Dataset::searchText(const Field& field)
{
    const int row = activeRow();
    if (!isActive() || row < 0 || &field.dataset() != this)
        return QString();
    return m_indexes.searchText(field, row, textSource(field));
}

bool Dataset::prepareSearchTexts(const Field& field, int rows)
{
    // True means nothing is left to read, so a closed dataset or another dataset's field ends the
    // caller's work at once.
    if (!isActive() || &field.dataset() != this)
        return true;
    // Counts over all rows of the store except deleted ones, so rows hidden by the filter get
    // their texts prepared too.
    return m_indexes.prepareTexts(
        field, rows, m_store.rowCount(), [this](int row) { return !m_store.isDeleted(row); },
        textSource(field));
}

// ---------------------------------------------------------------------------------------------
// Order and filter

RowOrder::Source Dataset::orderSource()
{
    return {&m_store, [this](const Field& field, int row) { return valueOfRow(field, row); },
            m_collator.get()};
}

void Dataset::resolveSortKeys()
{
    std::vector<RowOrder::Key> keys;
    // Names that match no field are passed over, and the rest keep their order of precedence. The
    // names themselves stay in m_sortFields, so keys can be resolved again from them.
    for (const SortField& sf : m_sortFields)
        if (const Field* f = findField(sf.field))
            keys.push_back({f, sf.descending});
    m_order.setKeys(std::move(keys));
}

void Dataset::setSortFields(const QList<SortField>& fields)
{
    m_sortFields = fields;
    resolveSortKeys();
    if (!isActive())
        return;
    // The row of the store is remembered, not the position, because positions change with the
    // sort: if the cursor is at position 2 on row 9 and row 9 ends up at position 5,
    // rowsReplaced() puts the cursor at 5.
    const int row = currentRow();
    RowOrder order;
    order.setKeys(m_order.keys());
    // Sorted in an order of its own, which replaces the current one only once sortAll() has
    // returned; the filter has to be applied to it afresh.
    order.sortAll(orderSource());
    m_order = std::move(order);
    applyFilter();
    rowsReplaced(row);
}

bool Dataset::rowPassesFilter(int row)
{
    const QScopedValueRollback reading(m_readRow, row);
    bool accept = true;
    if (m_filterExpression)
        accept = m_filterExpression->matches(*this);
    // Both tests must accept the row. The handler is called only for rows the expression let
    // through, so it can't count on seeing every row.
    if (accept && m_filterHandler)
        accept = m_filterHandler(*this);
    return accept;
}

void Dataset::applyFilter()
{
    if (m_filtered && (m_filterHandler || m_filterExpression))
        m_order.filter([this](int row) { return rowPassesFilter(row); }, isEditing() ? m_editRow : -1);
    else
        m_order.filter(nullptr);
}

void Dataset::rowsReplaced(int keepRow)
{
    // The rows are shown anew: the cursor stays on its row when that is still shown.
    const int pos = keepRow >= 0 ? m_order.indexOf(keepRow) : -1;
    // When the row is gone, or none was given, the cursor goes to the first shown row, or to -1
    // when nothing is shown.
    m_cursor = pos >= 0 ? pos : (m_order.shownCount() == 0 ? -1 : 0);
    m_notifier.dataSetChanged();
}

void Dataset::setOnFilterRecord(FilterHandler handler)
{
    m_filterHandler = std::move(handler);
    if (isActive() && m_filtered) {
        applyFilter();
        // A new filter starts at the first shown row, whereas setFiltered() tries to keep the
        // current one.
        setCursor(m_order.shownCount() == 0 ? -1 : 0, false);
        m_notifier.dataSetChanged();
    }
}

void Dataset::setFilter(const QString& expression)
{
    std::unique_ptr<FilterExpression> parsed;
    if (!expression.trimmed().isEmpty()) {
        // Parsed and bound in a local first: if either throws, the old text and expression stay in
        // force. Blank text makes no expression and so removes the filter.
        parsed = std::make_unique<FilterExpression>(expression);
        if (!m_fields.empty())
            parsed->bind(*this); // names and literals are checked now
    }
    m_filterText = expression;
    m_filterExpression = std::move(parsed);
    if (isActive() && m_filtered) {
        applyFilter();
        setCursor(m_order.shownCount() == 0 ? -1 : 0, false);
        m_notifier.dataSetChanged();
    }
}

void Dataset::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    // Comes before the flag changes, so that a failure here leaves filtering as it was.
    if (isActive())
        checkBrowseMode();
    m_filtered = filtered;
    if (isActive()) {
        const int row = currentRow();
        applyFilter();
        // Both ends are reported at once only when no row is shown.
        m_bof = m_eof = m_order.shownCount() == 0;
        rowsReplaced(row);
        doAfterScroll();
    }
}

void Dataset::refilter(bool filtered)
{
    if (!isActive() || (!filtered && !m_filtered)) {
        m_filtered = filtered;
        return;
    }
    checkBrowseMode();
    m_filtered = filtered;
    const int row = currentRow();
    applyFilter();
    m_bof = m_eof = m_order.shownCount() == 0;
    rowsReplaced(row);
    doAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Locate and lookup

RowIndexes::ValueOf Dataset::indexValues()
{
    return [this](const Field& field, int row) { return valueOfRow(field, row); };
}

int Dataset::indexOfValue(const Field& field, const QVariant& value)
{
    // Only data fields can be searched through the index; for others -1 means that no search took
    // place.
    if (!isActive() || !field.isData() || &field.dataset() != this)
        return -1;
    return m_indexes.firstShown(field, false, value, m_order, indexValues());
}

// Searches in one of three ways: textual fields with PartialKey by the start of their text,
// calculated and looked-up fields by their whole text, and the rest by value through the index.
// PartialKey is ignored for a field that isn't textual, so 12 in a number field doesn't find 125.
bool Dataset::locate(const QString& fieldName, const QVariant& value, LocateOptions options)
{
    checkActive();
    const Field* field = fieldByName(fieldName);
    const bool caseInsensitive = (options & CaseInsensitive) && isTextual(*field);
    const Qt::CaseSensitivity sensitivity = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    int found = -1;
    if ((options & PartialKey) && isTextual(*field)) {
        // Starts-with matching walks the rows in their shown order.
        const QString wanted = value.toString();
        // Stops at the first match in shown order. «ab» finds «Abacus» only with CaseInsensitive,
        // and an empty text matches the first shown row.
        for (int i = 0; i < m_order.shownCount() && found < 0; ++i)
            if (field->textOf(valueAt(i, *field)).startsWith(wanted, sensitivity))
                found = i;
    } else if (!field->isData()) {
        const QString wanted = field->textOf(value);
        for (int i = 0; i < m_order.shownCount() && found < 0; ++i)
            if (QString::compare(field->textOf(valueAt(i, *field)), wanted, sensitivity) == 0)
                found = i;
    } else {
        // The index reads stored values through valueOfRow() and wouldn't see the edit buffer, so
        // a running edit is dealt with first. The row walks above read through valueAt(), which
        // does see the buffer.
        if (isEditing())
            checkBrowseMode();
        found = m_indexes.firstShown(*field, caseInsensitive, value, m_order, indexValues());
    }
    // The cursor stays where it was when nothing is found.
    if (found < 0)
        return false;
    moveTo(found);
    return true;
}

QVariant Dataset::lookup(const QString& keyFieldName, const QVariant& keyValue,
                         const QString& resultFieldName)
{
    const Field* keyField = findField(keyFieldName);
    const Field* result = findField(resultFieldName);
    if (!keyField || !result)
        return QVariant();
    return lookup(*keyField, keyValue, *result);
}

// Unlike locate(), this leaves the cursor alone. The key must be a data field, but the result may
// be of any role, since valueOfRow() also works out calculated and looked-up fields. An invalid
// result can mean either that no row matched or that the row found holds no value.
QVariant Dataset::lookup(const Field& keyField, const QVariant& keyValue, const Field& result)
{
    if (!isActive() || !keyValue.isValid() || !keyField.isData())
        return QVariant();
    const int row = m_indexes.rowOf(keyField, keyValue, m_order, indexValues());
    return row < 0 ? QVariant() : valueOfRow(result, row);
}

} // namespace arenda
