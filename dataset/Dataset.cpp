#include "dataset/Dataset.h"

#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/DatasetLoader.h"
#include "dataset/FilterExpression.h"
#include "dataset/MasterLink.h"
#include "dataset/SqlConnection.h"

#include <QCollator>
#include <QScopedValueRollback>
#include <algorithm>
#include <limits>

namespace arenda {

quint64 Dataset::s_dataGeneration = 1;
quint64 Dataset::s_loadGeneration = 1;

namespace {

[[noreturn]] void refuseChangingFields(const QString& name)
{
    throw DatabaseError(QStringLiteral("Поля набора данных «%1» нельзя менять, пока он открыт.").arg(name));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

Dataset::Dataset(const QString& name, SqlConnection* connection) : m_name(name), m_connection(connection)
{
    m_collator = RowOrder::collator();
}

Dataset::~Dataset()
{
    m_master.reset();
    // Copied, because setDataset(nullptr) takes the source out of the notifier's list while the
    // loop runs.
    const std::vector<DataSource*> sources = m_notifier.sources();
    for (DataSource* source : sources)
        source->setDataset(nullptr);
}

void Dataset::setSql(const QString& sql)
{
    // The rows read belong to the old text. The dataset stays closed until it is opened again.
    if (isActive())
        close();
    m_sql = sql;
}

void Dataset::setParam(const QString& name, const QVariant& value)
{
    // Names are kept in lower case, so "Id" and "ID" are one parameter. Setting a value does not
    // reread an open dataset.
    m_params.insert(name.toLower(), value);
}

QVariant Dataset::param(const QString& name) const
{
    return m_params.value(name.toLower());
}

void Dataset::setUpdateSql(const UpdateSql& updateSql)
{
    m_updateSql = updateSql;
    m_hasUpdateSql = true;
}

Field* Dataset::addDataField(const QString& name, FieldKind kind)
{
    if (isActive())
        refuseChangingFields(m_name);
    // Calculated and lookup fields have a place among the fields but no column in the store, so
    // just the data fields are counted. Adding a data, a calculated and another data field gives
    // the indexes 0, 1, 2, and the data fields get the columns 0 and 1.
    int column = 0;
    for (const auto& f : m_fields)
        column += f->isData() ? 1 : 0;
    m_fields.push_back(std::make_unique<Field>(*this, name, kind, FieldRole::Data));
    m_fields.back()->m_index = int(m_fields.size()) - 1;
    m_fields.back()->m_column = column;
    m_definedFields = true;
    return m_fields.back().get();
}

Field* Dataset::addCalculatedField(const QString& name, FieldKind kind)
{
    if (isActive())
        refuseChangingFields(m_name);
    m_fields.push_back(std::make_unique<Field>(*this, name, kind, FieldRole::Calculated));
    m_fields.back()->m_index = int(m_fields.size()) - 1;
    return m_fields.back().get();
}

Field* Dataset::addLookupField(const QString& name, const QString& keyField, Dataset* lookupDataset,
                               const QString& lookupKeyField, const QString& resultField)
{
    if (isActive())
        refuseChangingFields(m_name);
    m_fields.push_back(std::make_unique<Field>(*this, name, FieldKind::Text, FieldRole::Lookup));
    Field* f = m_fields.back().get();
    f->m_index = int(m_fields.size()) - 1;
    f->setLookup(keyField, lookupDataset, lookupKeyField, resultField);
    return f;
}

Field* Dataset::findField(const QString& name) const
{
    // When two fields share a name, the one added first is found.
    for (const auto& f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* Dataset::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        throw DatabaseError(QStringLiteral("%1: поле «%2» не найдено.").arg(m_name, name));
    return f;
}

bool Dataset::isEmpty() const
{
    return m_order.shownCount() == 0 && m_state != State::Insert;
}

// ---------------------------------------------------------------------------------------------
// Opening and reading

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

void Dataset::open()
{
    DatasetLoader::open(*this);
}

void Dataset::openAll(const std::vector<Dataset*>& datasets)
{
    DatasetLoader::openAll(datasets);
}

void Dataset::close()
{
    if (!isActive())
        return;
    m_state = State::Inactive;
    m_buffer.clear();
    m_editRow = -1;
    m_rowBeforeInsert = -1;
    m_modified = false;
    m_store = RowStore();
    m_order.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    if (m_master)
        m_master->forget();
    m_indexes.clear();
    invalidateCalculated();
    ++s_dataGeneration;
    m_notifier.activeChanged();
}

void Dataset::refresh()
{
    checkActive();
    // Before the key is read, since a post may assign the key or move the row.
    checkBrowseMode();
    // The row is found again by its key, because rereading may give it another row number. Without
    // a key field or a current row the key stays invalid and the old place is used.
    const QVariant key =
        m_keyField && currentRow() >= 0 ? m_store.value(currentRow(), m_keyField->m_column) : QVariant();
    const int oldCursor = m_cursor;
    DatasetLoader::reread(*this);
    int pos = key.isValid() ? indexOfValue(*m_keyField, key) : -1;
    // The row is gone or has no key: stay near the old place. With the cursor at 4 and three rows
    // left, the result is 2.
    if (pos < 0)
        pos = m_order.shownCount() == 0 ? -1 : std::clamp(oldCursor, 0, m_order.shownCount() - 1);
    m_cursor = pos;
    m_bof = m_eof = m_order.shownCount() == 0;
    m_notifier.dataSetChanged();
    doAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Master-detail

void Dataset::setMasterSource(DataSource* source, const QString& masterFields, const QString& detailFields)
{
    if (!m_master)
        m_master = std::make_unique<MasterLink>(*this);
    m_master->setFields(masterFields, detailFields);
    m_master->setDataSource(source);
}

DataSource* Dataset::masterSource() const
{
    return m_master ? m_master->dataSource() : nullptr;
}

void Dataset::masterChanged()
{
    // While postMasterFirst() saves the master, the master's own notices arrive here too;
    // rereading then would throw away the detail row that is waiting to be written.
    if (!isActive() || !m_master || m_master->masterFields().isEmpty() || m_master->isPostingMaster())
        return;
    if (m_master->isReadFor(m_master->linkValue()))
        return;
    // A pending edit belongs to the old master row, so it is saved or dropped before the rows are
    // replaced.
    checkBrowseMode();
    try {
        DatasetLoader::reread(*this);
    } catch (...) {
        // Rows of another master row are never shown as this one's.
        close();
        throw;
    }
    m_cursor = m_order.shownCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_order.shownCount() == 0;
    m_notifier.dataSetChanged();
    doAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// Navigation

void Dataset::checkActive() const
{
    if (!isActive())
        throw DatabaseError(QStringLiteral("%1: набор данных закрыт.").arg(m_name));
}

// Links hear of the move after m_cursor has changed, with a signed distance: from 5 to 2 tells -3.
void Dataset::setCursor(int index, bool notifyScroll)
{
    const int old = m_cursor;
    m_cursor = index;
    if (notifyScroll && old != index)
        m_notifier.scrolled(index - old);
}

// index must be a place among the shown rows; it is not checked here. afterScroll runs just when
// the cursor really moves.
void Dataset::moveTo(int index)
{
    checkBrowseMode();
    m_bof = m_eof = false;
    if (index != m_cursor) {
        setCursor(index);
        doAfterScroll();
    }
}

// Unlike moveTo() and moveBy(), calls afterScroll even if the cursor already stood there; last()
// does the same.
void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    const bool empty = m_order.shownCount() == 0;
    setCursor(empty ? -1 : 0);
    m_bof = true;
    m_eof = empty;
    doAfterScroll();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    const bool empty = m_order.shownCount() == 0;
    setCursor(empty ? -1 : m_order.shownCount() - 1);
    m_eof = true;
    m_bof = empty;
    doAfterScroll();
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

// Returns how far the cursor really went. m_eof is set when the target lies past the last row, not
// on reaching it, so a loop that runs until the end still handles the last row: with three rows
// and the cursor at 2, next() aims at 3, stays at 2, sets m_eof and returns 0.
int Dataset::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    m_bof = m_eof = false;
    const int count = m_order.shownCount();
    if (count == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    const int target = m_cursor + distance;
    int index = target;
    if (target < 0) {
        index = 0;
        m_bof = true;
    } else if (target >= count) {
        index = count - 1;
        m_eof = true;
    }
    const int moved = index - m_cursor;
    if (moved != 0) {
        setCursor(index);
        doAfterScroll();
    }
    return moved;
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    // Record numbers start at 1 while the cursor starts at 0; a number out of range is ignored
    // without an error.
    if (recNo < 1 || recNo > m_order.shownCount())
        return;
    moveBy(recNo - 1 - m_cursor);
}

Dataset::Bookmark Dataset::bookmark() const
{
    const int row = currentRow();
    if (row < 0)
        return {};
    // The store's row number does not change when the sort moves the row. The generation is kept
    // with it, because the same number can mean another row in another generation.
    return {row, m_generation};
}

bool Dataset::bookmarkValid(const Bookmark& bookmark) const
{
    return isActive() && bookmark.row >= 0 && bookmark.generation == m_generation &&
           bookmark.row < m_store.rowCount() && !m_store.isDeleted(bookmark.row) &&
           m_order.indexOf(bookmark.row) >= 0;
}

void Dataset::gotoBookmark(const Bookmark& bookmark)
{
    checkActive();
    const int pos = bookmark.generation == m_generation ? m_order.indexOf(bookmark.row) : -1;
    if (pos < 0)
        throw DatabaseError(QStringLiteral("%1: запись не найдена.").arg(m_name));
    moveTo(pos);
}

// ---------------------------------------------------------------------------------------------
// Editing

void Dataset::checkCanModify() const
{
    checkActive();
    if (m_readOnly)
        throw DatabaseError(DatabaseError::Reason::ReadOnly, QString());
}

void Dataset::takeLinkedValues()
{
    // The master's linked values go into the row.
    if (!m_master || !m_master->dataset())
        return;
    m_master->forEachLinkedValue([this](const QString& name, const QVariant& value) {
        // Goes straight into the buffer, so m_modified stays as it was: a linked value does not
        // count as the user's change. Linked names that are no data field here are skipped.
        if (Field* f = findField(name); f && f->isData())
            m_buffer[std::size_t(f->m_column)] = f->convert(value);
    });
}

void Dataset::beginInsert(bool appendAtEnd)
{
    checkCanModify();
    checkBrowseMode();
    const int index = appendAtEnd ? m_order.shownCount() : std::max(m_cursor, 0);
    // The row the user stood on, to stand on again when the new row is dropped: wherever the
    // sort and the filter show it then, and not merely at the place the new row took.
    m_rowBeforeInsert = currentRow();
    m_notifier.rowAboutToBeInserted(index);
    const int row = m_store.addRow();
    m_order.insert(row, index);
    m_editRow = row;
    m_buffer.assign(std::size_t(m_store.columnCount()), QVariant());
    m_modified = false;
    m_state = State::Insert;
    m_cursor = index;
    m_bof = m_eof = false;
    ++s_dataGeneration;
    invalidateCalculated();
    takeLinkedValues();
    m_notifier.rowInserted(index);
    m_notifier.editingChanged();
    if (onNewRecord)
        onNewRecord(*this);
    m_modified = false;
}

void Dataset::append()
{
    beginInsert(true);
}

void Dataset::insert()
{
    beginInsert(false);
}

void Dataset::edit()
{
    checkCanModify();
    if (isEditing())
        return;
    // With no row to edit, a new one is begun, and the state becomes Insert rather than Edit.
    if (m_order.shownCount() == 0) {
        append();
        return;
    }
    // A copy: the store keeps the old values, which writeRow() needs beside the new ones and which
    // cancel() falls back on.
    m_buffer = storedRow(currentRow());
    m_editRow = currentRow();
    m_modified = false;
    m_state = State::Edit;
    m_notifier.editingChanged();
}

std::vector<QVariant> Dataset::storedRow(int row) const
{
    std::vector<QVariant> values(std::size_t(m_store.columnCount()));
    for (int c = 0; c < m_store.columnCount(); ++c)
        values[std::size_t(c)] = m_store.value(row, c);
    return values;
}

void Dataset::finishEditing()
{
    m_buffer.clear();
    m_editRow = -1;
    m_modified = false;
    m_state = State::Browse;
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    m_rowSaved = false;
    // Controls first write what they hold into the fields, then dependants finish their own edits.
    // Both come before beforePost and the checks, which therefore work on the final values.
    m_notifier.updateData();
    m_notifier.checkBrowseMode();
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return; // a detail saved this row first, as its master
    checkRequiredFields();
    if (!postMasterFirst())
        return;
    InternalPost();
    // Kept aside, because a control or handler told below may start another save and overwrite
    // m_rowSaved.
    const bool saved = m_rowSaved;
    if (isEditing()) {
        // A write step that neither wrote nor undid: the row stays as it is stored, and a new
        // row, which is stored nowhere, goes.
        if (m_state == State::Insert) {
            dropNewRow();
        } else {
            finishEditing();
            m_notifier.rowChanged(m_cursor);
        }
    }
    m_notifier.editingChanged();
    // The after-save steps are for a row that was written, which is the current row; after a
    // refused save that was undone, the current row is another one.
    m_rowSaved = saved;
    if (saved && afterPost) {
        afterPost(*this);
        m_rowSaved = saved; // a save inside the handler does not change what this one did
    }
}

void Dataset::checkRequiredFields()
{
    for (const auto& f : m_fields) {
        // A value is missing when its QVariant is invalid; an empty string held in a QVariant
        // passes.
        if (!f->isData() || !f->isRequired() || m_buffer[std::size_t(f->m_column)].isValid())
            continue;
        if (m_master && m_master->isLinkedField(f->fieldName()))
            continue; // taken from the master when the row is written
        // The focus moves before the throw, so the user is already at the field when the message
        // appears. The check stops at the first missing field.
        m_notifier.focusControl(f.get());
        throw DatabaseError(DatabaseError::Reason::Required, f->displayLabel());
    }
}

bool Dataset::postMasterFirst()
{
    // A detail row is never written without its master: a master that is being inserted is
    // saved first, so that its key goes into the linked fields.
    Dataset* master = m_master ? m_master->dataset() : nullptr;
    if (!master || m_master->masterFields().isEmpty())
        return true;
    if (master->isActive() && master->state() == State::Insert) {
        bool saved = false;
        {
            // Put back on leaving the block, also when the master's post() throws; otherwise
            // masterChanged() would go on ignoring the master.
            const QScopedValueRollback following(m_master->postingMaster(), true);
            master->post();
            saved = master->lastPostSaved();
        }
        if (!saved) {
            // The master's save was refused and reported; its row is gone, and so is this one.
            cancel();
            // The notices that came while the master was being posted were skipped, so the details
            // now catch up with the master's current row.
            masterChanged();
            return false;
        }
        // The values taken when this row was begun may date from before the master had its key, so
        // they are taken again.
        takeLinkedValues();
        m_master->rowsReadForMaster();
    }
    // checkRequiredFields() lets linked fields pass, as the master may still fill them; by now
    // they must have a value.
    for (const QString& name : m_master->detailFields()) {
        const Field* f = findField(name);
        if (f && f->isData() && !m_buffer[std::size_t(f->m_column)].isValid())
            throw DatabaseError(DatabaseError::Reason::Required, f->displayLabel());
    }
    return true;
}

// Gives the writer pointers to the parameters, the update SQL and the fields instead of copies, so
// a writer must not outlive its dataset.
RowWriter Dataset::makeWriter()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1: не задано соединение с базой данных.").arg(m_name));
    RowWriter::Target target;
    target.datasetName = m_name;
    target.table = m_table;
    target.key = m_keyField;
    target.updateSql = m_hasUpdateSql ? &m_updateSql : nullptr;
    target.params = &m_params;
    for (const auto& f : m_fields)
        if (f->isData())
            target.fields.push_back(f.get());
    return RowWriter(*m_connection, std::move(target));
}

void Dataset::InternalPost()
{
    // The database comes first: if it refuses and writeRow() throws, the store is untouched and
    // the buffer stays in edit state for the user to correct.
    writeRow();
    commitEditBuffer();
}

void Dataset::writeRow()
{
    RowWriter writer = makeWriter();
    if (m_state == State::Insert) {
        const QVariant key = writer.insert(m_buffer);
        if (key.isValid())
            m_buffer[std::size_t(m_keyField->m_column)] = key; // the key the database assigned
    } else {
        // The stored row goes along with the buffer, so the writer gets both the values as read
        // and the new ones.
        writer.update(storedRow(m_editRow), m_buffer);
    }
}

void Dataset::commitEditBuffer()
{
    m_rowSaved = true;
    // Kept, because finishEditing() resets m_editRow. The row leaves the indexes while the store
    // still has its old values and joins them again once the new ones are in.
    const int row = m_editRow;
    m_indexes.removeRow(row, indexValues());
    for (int c = 0; c < m_store.columnCount(); ++c)
        m_store.setValue(row, c, m_buffer[std::size_t(c)]);
    finishEditing();
    m_indexes.addRow(row, indexValues());
    m_indexes.forgetTexts(row);
    ++s_dataGeneration;
    invalidateCalculated();
    placeSavedRow(row);
}

void Dataset::placeSavedRow(int row)
{
    // The saved row goes where the sort wants it; the other rows keep their order.
    const RowOrder::Move move = m_order.plan(orderSource(), row);
    if (move.moves()) {
        m_notifier.rowAboutToBeMoved(move.fromShown, move.toShown);
        m_order.apply(move);
        // Set between the two notices, so that a link handling rowMoved() already finds the saved
        // row as the current one.
        m_cursor = move.toShown;
        m_notifier.rowMoved(move.fromShown, move.toShown);
        return;
    }
    const int pos = m_order.indexOf(row);
    // A row that is not shown has no place, so the cursor stays where it was, or goes to the last
    // shown row, or to -1 when none is left.
    m_cursor = pos >= 0 ? pos : std::min(m_cursor, m_order.shownCount() - 1);
    m_notifier.rowChanged(m_cursor);
}

void Dataset::dropNewRow()
{
    const int row = m_editRow;
    const int index = m_order.indexOf(row);
    // Out of insert state first: a control that reacts to the row's going finds no row to save.
    finishEditing();
    if (index >= 0)
        m_notifier.rowAboutToBeRemoved(index);
    m_store.markDeleted(row);
    m_order.remove(row);
    const int before = m_rowBeforeInsert >= 0 ? m_order.indexOf(m_rowBeforeInsert) : -1;
    m_rowBeforeInsert = -1;
    if (before >= 0)
        m_cursor = before;
    else if (m_cursor >= m_order.shownCount())
        m_cursor = m_order.shownCount() - 1;
    m_bof = m_eof = m_order.shownCount() == 0;
    ++s_dataGeneration;
    invalidateCalculated();
    if (index >= 0)
        m_notifier.rowRemoved(index);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    {
        // Set just while the dependants are told, and put back before the row itself is dropped.
        const QScopedValueRollback dropping(m_cancellingInsert, m_state == State::Insert);
        m_notifier.checkBrowseMode();
    }
    if (m_state == State::Insert) {
        dropNewRow();
    } else {
        // The store was not changed by the edit, so dropping the buffer brings the old values
        // back; values calculated from the buffer must go too.
        finishEditing();
        ++s_dataGeneration;
        invalidateCalculated();
        m_notifier.rowChanged(m_cursor);
    }
    m_notifier.editingChanged();
}

void Dataset::remove()
{
    checkActive();
    // A row being inserted is not in the database yet, so cancelling is enough; the delete
    // handlers do not run.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkCanModify();
    if (m_order.shownCount() == 0)
        throw DatabaseError(QStringLiteral("%1: нет записи для удаления.").arg(m_name));
    m_notifier.checkBrowseMode();
    // Runs before the edit is dropped and the row deleted, so a handler that throws, for example
    // SilentAbort, stops the delete with the edit still open.
    if (beforeDelete)
        beforeDelete(*this);
    if (m_state == State::Edit) {
        finishEditing();
        m_notifier.editingChanged();
    }
    InternalDelete();
    if (afterDelete)
        afterDelete(*this);
    doAfterScroll();
}

void Dataset::InternalDelete()
{
    const int row = currentRow();
    if (row < 0)
        return;
    makeWriter().remove(storedRow(row));
    const int index = m_cursor;
    m_notifier.rowAboutToBeRemoved(index);
    dropStoredRow(row);
    if (m_cursor >= m_order.shownCount())
        m_cursor = m_order.shownCount() - 1;
    m_bof = m_eof = m_order.shownCount() == 0;
    m_notifier.rowRemoved(index);
}

void Dataset::dropStoredRow(int row)
{
    m_indexes.removeRow(row, indexValues());
    m_store.markDeleted(row);
    m_order.remove(row);
    ++s_dataGeneration;
    invalidateCalculated();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A control may still hold text it has not handed over; taking it first lets it set
    // m_modified, without which the edit would be cancelled and the text lost.
    m_notifier.updateData();
    if (m_modified)
        post();
    else
        cancel();
}

// ---------------------------------------------------------------------------------------------
// Events

void Dataset::doAfterScroll()
{
    if (afterScroll)
        afterScroll(*this);
}

} // namespace arenda
