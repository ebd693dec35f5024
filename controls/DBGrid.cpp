#include "controls/DBGrid.h"

#include "base/Dialogs.h"
#include "controls/CellEditors.h"
#include "controls/DBGridModel.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

namespace arenda {

namespace {

// column() returns a reference even for an index out of range; this static object gives it
// something that stays valid.
const GridColumn& noColumn()
{
    static const GridColumn none;
    return none;
}

} // namespace

DBGrid::Options DBGrid::defaultOptions()
{
    return Options(Editing) | Titles | Indicator | ColumnResize | ColumnMove | ColLines | RowLines | Tabs |
           ConfirmDelete | CancelOnExit;
}

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_options(defaultOptions())
{
    m_indicator = new GridIndicator(this);
    m_indicator->setStateProvider([this](int row) { return indicatorState(row); });
    setVerticalHeader(m_indicator);

    m_model = new DBGridModel(this);
    m_model->onUpdateData = [this] {
        // A save writes the open editor first. The editor then shows the field's value, selected,
        // whether the field took the text or refused it: should the save be refused, what the
        // user types next replaces that value instead of being added to it.
        // A text too long for its field stays, for the user to shorten.
        try {
            writeOpenEditor();
        } catch (const TextTooLongError&) {
            throw;
        } catch (...) {
            refillOpenEditor();
            throw;
        }
        refillOpenEditor();
    };
    // While a row comes, goes or moves, the view's own moves of its current cell are not the
    // user's: the grid follows the dataset once the row is in place. Connected before the view
    // takes the model, so that the grid knows it before the view and its selection move their
    // current cell off a row that goes (which must not move the dataset).
    for (auto aboutTo :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(m_model, aboutTo, this, [this] { m_resetting = true; });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { m_resetting = true; });
    setModel(m_model);

    m_delegate = new CellEditors(this);
    setItemDelegate(m_delegate);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    QHeaderView* titles = horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setMinimumSectionSize(4);
    applyRowHeight();

    connect(titles, &QHeaderView::sectionMoved, this, &DBGrid::headerSectionMoved);
    connect(titles, &QHeaderView::sectionResized, this, &DBGrid::headerSectionResized);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DBGrid::modelAboutToReset);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::modelWasReset);
    for (auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, done, this, &DBGrid::rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &DBGrid::rowsChanged);
    connect(m_model, &DBGridModel::currentRowMoved, this, &DBGrid::followDataset);
    connect(m_model, &DBGridModel::stateChanged, this, &DBGrid::datasetStateChanged);
    connect(m_model, &DBGridModel::focusColumnRequested, this, [this](int column) {
        setSelectedColumn(column);
        setFocus();
    });
    applyOptions();
}

DBGrid::~DBGrid()
{
    // The model leaves its data source before the view goes.
    m_model->disconnect(this);
    // With the callback cleared, a notice from the data source during the detaching cannot reach
    // the editor of a grid that is being destroyed.
    m_model->onUpdateData = nullptr;
    m_model->setDataSource(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Data and columns

void DBGrid::setDataSource(DataSource* source)
{
    m_model->setDataSource(source);
}

DataSource* DBGrid::dataSource() const
{
    return m_model->dataSource();
}

Dataset* DBGrid::dataset() const
{
    return m_model->dataset();
}

// A width of 0 or less stands for the default one, which applyColumnWidths takes from
// defaultColumnWidth.
int DBGrid::addColumn(const QString& fieldName, const QString& title, int width)
{
    GridColumn c;
    c.fieldName = fieldName;
    c.title = title;
    c.width = width;
    return m_model->addColumn(c);
}

void DBGrid::clearColumns()
{
    m_model->clearColumns();
}

int DBGrid::columnCount() const
{
    return m_model->columnCount();
}

const GridColumn& DBGrid::column(int index) const
{
    if (index < 0 || index >= m_model->columnCount())
        return noColumn();
    return m_model->column(index);
}

Field* DBGrid::columnField(int index) const
{
    return m_model->fieldAt(index);
}

void DBGrid::setColumnReadOnly(int index, bool readOnly)
{
    m_model->setColumnReadOnly(index, readOnly);
}

bool DBGrid::isColumnReadOnly(int index) const
{
    return column(index).readOnly;
}

// Without a current cell, as in an empty dataset, the remembered column answers. With no columns
// the upper bound is -1, which names no column.
int DBGrid::selectedColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : std::min(m_currentColumn, columnCount() - 1);
}

void DBGrid::setSelectedColumn(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    // Stored first, because followDataset reads it to choose the cell.
    m_currentColumn = index;
    followDataset();
}

Field* DBGrid::selectedField() const
{
    return m_model->fieldAt(selectedColumn());
}

// The wider of the field's display width and the title counts, plus 4 pixels: 10 characters of 7
// pixels against a title of 50 give 74. A column without a field is taken as 10 characters wide.
int DBGrid::defaultColumnWidth(int column) const
{
    const QFontMetrics metrics = fontMetrics();
    const Field* field = m_model->fieldAt(column);
    const int characters = field ? field->displayWidth() : 10;
    const int title = metrics.horizontalAdvance(m_model->columnTitle(column));
    return std::max(characters * metrics.averageCharWidth(), title) + 4;
}

void DBGrid::applyColumnWidths()
{
    // The flag keeps headerSectionResized from storing these widths. Otherwise a default width
    // would turn into a fixed one and no longer follow the font.
    const QScopedValueRollback guard(m_applyingWidths, true);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int width = m_model->column(c).width;
        horizontalHeader()->resizeSection(c, width > 0 ? width : defaultColumnWidth(c));
    }
}

void DBGrid::applyRowHeight()
{
    // A font 15 pixels high gives rows of 19, and a very small font still gives 16.
    const int height = std::max(fontMetrics().height() + 4, 16);
    m_indicator->setMinimumSectionSize(std::min(height, 8));
    m_indicator->setDefaultSectionSize(height);
}

void DBGrid::headerSectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // A resize outside these two phases, such as a drag of the title's edge, becomes the column's
    // own width and replaces the default.
    if (!m_applyingWidths && !m_resetting)
        m_model->setColumnWidth(logicalIndex, newSize);
}

void DBGrid::headerSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex);
    // The columns themselves change places, so a column's index is always its place on the
    // screen; the header goes back to showing its sections in order.
    if (isEditorOpen() && !hideEditor())
        closeEditorWithoutWriting();
    QHeaderView* titles = horizontalHeader();
    {
        // Moving the section back would report sectionMoved and enter this method again, so the
        // header's signals are off meanwhile.
        const QSignalBlocker blocker(titles);
        titles->moveSection(newVisualIndex, oldVisualIndex);
    }
    // Read before moveColumn, because the change in the model can move the view's current index.
    const int current = currentIndex().isValid() ? currentIndex().column() : m_currentColumn;
    m_model->moveColumn(oldVisualIndex, newVisualIndex);
    applyColumnWidths();
    // Works out where the current column has gone. Moving column 1 to place 3 turns a current
    // column of 1 into 3, 2 into 1 and 3 into 2; columns outside that range keep their place.
    if (current == oldVisualIndex)
        m_currentColumn = newVisualIndex;
    else if (oldVisualIndex < current && current <= newVisualIndex)
        m_currentColumn = current - 1;
    else if (newVisualIndex <= current && current < oldVisualIndex)
        m_currentColumn = current + 1;
    else
        m_currentColumn = current;
    followDataset();
    viewport()->update();
    titles->viewport()->update();
    // Listeners get places counted from 1: a move from index 0 to index 2 is told as 1 and 3.
    emit columnMoved(oldVisualIndex + 1, newVisualIndex + 1);
}

// ---------------------------------------------------------------------------------------------
// Options

void DBGrid::setOptions(Options options)
{
    m_options = options;
    applyOptions();
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyOptions();
}

// RowSelect rules out editing even when Editing is set. m_readOnly is kept apart from the options,
// so lifting it brings back whatever they allow.
bool DBGrid::canEdit() const
{
    return m_options.testFlag(Editing) && !m_options.testFlag(RowSelect) && !m_readOnly;
}

// A true result also means that dataset() is not null, and the handling of the Down key relies on
// that.
bool DBGrid::canInsert() const
{
    const Dataset* ds = dataset();
    return canEdit() && !m_options.testFlag(DisableInsert) && ds && ds->canModify();
}

void DBGrid::applyOptions()
{
    horizontalHeader()->setVisible(m_options.testFlag(Titles));
    m_indicator->setVisible(m_options.testFlag(Indicator));
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(ColumnResize) ? QHeaderView::Interactive
                                                                              : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(m_options.testFlag(ColumnMove));
    setShowGrid(m_options.testFlag(ColLines) && m_options.testFlag(RowLines));
    setTabKeyNavigation(m_options.testFlag(Tabs));
    setSelectionBehavior(m_options.testFlag(RowSelect) ? QAbstractItemView::SelectRows
                                                       : QAbstractItemView::SelectItems);
    setSelectionMode(m_options.testFlag(MultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
    verticalScrollBar()->setTracking(m_options.testFlag(ThumbTracking));
    horizontalScrollBar()->setTracking(m_options.testFlag(ThumbTracking));
    const bool editable = canEdit();
    if (!editable && isEditorOpen())
        closeEditorWithoutWriting();
    m_model->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
    followDataset();
    viewport()->update();
}

void DBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Row height and default widths are measured with the font; a column with a width of its own
    // keeps it.
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

// ---------------------------------------------------------------------------------------------
// Following the dataset

GridIndicator::State DBGrid::indicatorState(int row) const
{
    const Dataset* ds = dataset();
    if (!ds || !ds->isActive() || row != ds->currentIndex())
        return GridIndicator::State::None;
    switch (ds->state()) {
    case Dataset::State::Edit:
        return GridIndicator::State::Edit;
    case Dataset::State::Insert:
        return GridIndicator::State::Insert;
    case Dataset::State::Browse:
        return GridIndicator::State::Browse;
    case Dataset::State::Inactive:
        break;
    }
    return GridIndicator::State::None;
}

void DBGrid::followDataset()
{
    m_indicator->viewport()->update();
    const Dataset* ds = dataset();
    QItemSelectionModel* selection = selectionModel();
    if (!selection || m_resetting)
        return;
    const QScopedValueRollback guard(m_syncing, true);
    const int row = ds && ds->isActive() ? ds->currentIndex() : -1;
    const int columns = m_model->columnCount();
    if (row < 0 || row >= m_model->rowCount() || columns == 0) {
        selection->clearCurrentIndex();
        selection->clearSelection();
        return;
    }
    const QModelIndex target = m_model->index(row, std::clamp(m_currentColumn, 0, columns - 1));
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (m_options.testFlag(RowSelect))
        flags |= QItemSelectionModel::Rows;
    // A click that adds to the selection leaves it to the view.
    if (m_extending)
        flags = QItemSelectionModel::NoUpdate;
    selection->setCurrentIndex(target, flags);
}

QList<int> DBGrid::selectedRows() const
{
    QList<int> rows;
    const Dataset* ds = dataset();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return rows;
    if (const QItemSelectionModel* selection = selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            if (index.row() < ds->recordCount() && !rows.contains(index.row()))
                rows << index.row();
    std::sort(rows.begin(), rows.end());
    if (rows.size() <= 1)
        rows = {ds->currentIndex()};
    return rows;
}

bool DBGrid::moveDatasetTo(int row)
{
    Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    const bool moved = guarded([&] {
        // Leaving the row saves it first (writing the open editor into its field).
        ds->checkBrowseMode();
        if (row >= 0 && row < ds->recordCount() && row != ds->currentIndex())
            ds->setRecNo(row + 1);
    });
    if (!moved)
        followDataset();
    return moved;
}

void DBGrid::modelAboutToReset()
{
    m_resetting = true;
    // The editor goes with the reset; the focus stays with the grid, not with its neighbour.
    QWidget* editor = m_delegate->openEditor();
    if (editor && editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void DBGrid::datasetStateChanged()
{
    m_indicator->viewport()->update();
    const Dataset* ds = dataset();
    const bool editing = ds && ds->isActive() && ds->isEditing();
    // A row saved or dropped, by the grid or from outside, takes its open editor with it.
    if (m_datasetEditing && !editing && !m_resetting)
        closeEditorWithoutWriting();
    // Kept for the next call: the editor is closed on the step from editing to not editing, so one
    // opened on an unchanged row stays through other notices.
    m_datasetEditing = editing;
}

void DBGrid::rowsChanged()
{
    m_resetting = false;
    followDataset();
}

void DBGrid::modelWasReset()
{
    m_resetting = false;
    // A refused value belonged to an editor that went with the reset, so its mark must not stop
    // the next closeEditor.
    m_commitFailed = false;
    applyColumnWidths();
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (current.isValid())
        m_currentColumn = current.column();
    const Dataset* ds = dataset();
    if (!m_syncing && !m_resetting && current.isValid() && ds && ds->isActive() &&
        current.row() != ds->currentIndex()) {
        // The view was moved by something other than the keys and clicks handled here.
        const int column = current.column();
        const bool moved = moveDatasetTo(current.row());
        // The move can run other code of the grid that sets m_currentColumn, so the wanted column
        // is put back from the local copy.
        m_currentColumn = column;
        // When the move failed or ended on another cell, the base class is told of the cell that
        // is current now. It gets an empty previous index, as the old one may no longer fit the
        // rows.
        if (!moved || currentIndex() != current) {
            followDataset();
            QTableView::currentChanged(currentIndex(), QModelIndex());
            return;
        }
    }
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
}

// The base class only works out the target cell. Before it is handed on, the open editor is
// written and the dataset moved; returning the old cell makes the key do nothing.
QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
    const Dataset* ds = dataset();
    if (m_syncing || !target.isValid() || !ds || !ds->isActive())
        return target;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // The view has no current cell yet: it goes to the dataset's row, which stays.
        followDataset();
        return currentIndex();
    }
    if (target == current)
        return target;
    if (QWidget* editor = m_delegate->openEditor(); editor && !commitEditor(editor))
        return current;
    // The dataset moves before the view, so currentChanged later finds both on the same row and
    // starts no second move.
    if (target.row() != ds->currentIndex() && !moveDatasetTo(target.row()))
        return currentIndex();
    // Saving can change a row's place or the number of rows, so the result is built from the
    // dataset's present row and not from target.
    const int row = dataset()->currentIndex();
    if (row < 0 || row >= m_model->rowCount())
        return QModelIndex();
    return m_model->index(row, std::min(target.column(), m_model->columnCount() - 1));
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    const QScopedValueRollback extending(
        m_extending, m_options.testFlag(MultiSelect) &&
                         (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != Qt::NoModifier);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // A press below the last row or beside the last column leaves the current row alone.
        event->accept();
        return;
    }
    const Dataset* ds = dataset();
    if (index != currentIndex() && ds && ds->isActive()) {
        if (QWidget* editor = m_delegate->openEditor(); editor && !commitEditor(editor)) {
            event->accept();
            return;
        }
        if (index.row() != ds->currentIndex()) {
            const int column = index.column();
            if (!moveDatasetTo(index.row())) {
                event->accept();
                return;
            }
            m_currentColumn = column;
            followDataset();
        }
    }
    QTableView::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Cell editors

bool DBGrid::isEditorOpen() const
{
    return m_delegate->openEditor() != nullptr;
}

QWidget* DBGrid::cellEditor() const
{
    return m_delegate->openEditor();
}

void DBGrid::showEditor()
{
    if (!isEditorOpen() && currentIndex().isValid())
        edit(currentIndex(), EditKeyPressed, nullptr);
}

// False means that the value was refused and the editor is still open. The close goes straight to
// QTableView, past the m_commitFailed and exit checks of the grid's own closeEditor.
bool DBGrid::hideEditor()
{
    QWidget* editor = m_delegate->openEditor();
    if (!editor)
        return true;
    if (!commitEditor(editor))
        return false;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::closeEditorWithoutWriting()
{
    // No commit comes before this close, so what was typed is lost.
    if (QWidget* editor = m_delegate->openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool DBGrid::editorDisabled() const
{
    const QWidget* editor = m_delegate->openEditor();
    return editor && !editor->isEnabled();
}

bool DBGrid::emptyWithoutInsert() const
{
    const Dataset* ds = dataset();
    return m_options.testFlag(DisableInsert) && ds && ds->isActive() && ds->isEmpty();
}

// The handler gets the flag by reference and may change it; without a handler the caller's value
// stands.
void DBGrid::editorEnable(bool& enable)
{
    if (onEditorEnable)
        onEditorEnable(this, enable);
}

// The view's edit triggers and the grid's own calls both pass through here, so an empty dataset
// that takes no new rows opens no editor either way.
bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (emptyWithoutInsert())
        return false;
    return QTableView::edit(index, trigger, event);
}

// Errors of the field are not caught here, so the caller learns of a refusal: commitEditor shows
// it, and a save gets it through onUpdateData.
void DBGrid::writeOpenEditor()
{
    QWidget* editor = m_delegate->openEditor();
    if (!editor || !CellEditors::isEditorModified(editor))
        return;
    const QModelIndex index = m_delegate->openEditorIndex();
    const Dataset* ds = dataset();
    // The write calls below take a column but no row, so the text of an editor on a row other than
    // the dataset's current one must not reach them.
    if (!index.isValid() || !ds || index.row() != ds->currentIndex())
        return;
    if (CellEditors::isLookupEditor(editor))
        m_model->writeLookupKey(index.column(), CellEditors::editorValue(editor));
    else
        m_model->writeCell(index.column(), CellEditors::editorValue(editor));
    // Reached when the write raised nothing. After a refusal the editor still counts as modified,
    // and the next commit tries again.
    CellEditors::markEditorUnmodified(editor);
}

bool DBGrid::commitEditor(QWidget* editor)
{
    if (editor != m_delegate->openEditor())
        return true;
    return guarded([this] { writeOpenEditor(); });
}

void DBGrid::editorChanged(QWidget* editor)
{
    Q_UNUSED(editor);
    // The first change the user makes puts the row into edit state.
    Dataset* ds = dataset();
    if (m_resetting || !ds || !ds->isActive() || ds->isEditing())
        return;
    guarded([this] { m_model->edit(); });
}

void DBGrid::commitData(QWidget* editor)
{
    // An error box takes the focus from the editor, which can bring another request to commit and
    // close. Both are ignored while the box is open, so one refusal gives one message.
    if (m_resetting || m_showingError)
        return;
    // Remembered for closeEditor: the delegate asks for the close right after the commit, and the
    // close has no other way to learn of the refusal.
    m_commitFailed = !commitEditor(editor);
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (m_resetting || m_showingError)
        return;
    if (m_commitFailed) {
        // The field refused the value: the editor stays, showing the field's value again.
        m_commitFailed = false;
        if (editor && editor->isEnabled())
            editor->setFocus();
        return;
    }
    QTableView::closeEditor(editor, hint);
    // While the editor was open, checkCancelOnExit let a new row stay. If the focus has left the
    // grid, the check is made now.
    if (!focusInsideGrid())
        checkCancelOnExit();
}

// A refused value ends the work here, with the editor still open and the row not saved.
void DBGrid::editorEnterPressed(QWidget* editor)
{
    if (!commitEditor(editor))
        return;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (m_postOnEnterPress)
        postEdit();
}

void DBGrid::editorEscapePressed(QWidget* editor)
{
    // Escape first drops what was typed into the cell; in a cell left as it was, it drops the
    // changes of the row.
    const bool modified = CellEditors::isEditorModified(editor);
    // The modified state had to be read before this call, because the editor may be gone after it.
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    if (!modified)
        cancelEdit();
}

// ---------------------------------------------------------------------------------------------
// Keys

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the next and the previous control.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        event->modifiers().testFlag(Qt::ControlModifier)) {
        // QWidget's version is named on purpose: the view's own one uses Tab to move between cells
        // when tab navigation is on.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                    !event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (emptyWithoutInsert()) {
        event->accept();
        return;
    }
    // A disabled editor takes no typing, and typing does not search either.
    if (editorDisabled() &&
        (event->key() == Qt::Key_Backspace || (!event->text().isEmpty() && event->text().at(0).isPrint()))) {
        event->accept();
        return;
    }
    // Enter on the numeric keypad carries KeypadModifier; with that bit masked it counts as plain
    // Enter below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const Dataset* ds = dataset();
    switch (event->key()) {
    case Qt::Key_Insert:
        if (modifiers == Qt::NoModifier && canInsert()) {
            insertRow(false);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        // Down has no next row to go to in an empty grid or when the dataset is on index
        // rowCount() - 1. On an untouched new row the key is taken without effect, so repeated
        // presses do not pile up empty rows.
        if (modifiers == Qt::NoModifier && canInsert() &&
            (m_model->rowCount() == 0 || ds->currentIndex() == m_model->rowCount() - 1)) {
            // On the last row Down adds a row, unless that row is a new one left unchanged.
            const bool untouchedNewRow = ds->state() == Dataset::State::Insert && !ds->isModified() &&
                                         !CellEditors::isEditorModified(m_delegate->openEditor());
            if (!untouchedNewRow)
                insertRow(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Meant for a row in edit state without an open editor; editorEscapePressed handles the
        // other case.
        if (!isEditorOpen() && ds && ds->isEditing()) {
            cancelEdit();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Plain Delete is not handled here and goes on to the base class.
        if (modifiers == Qt::ControlModifier) {
            deleteRow();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            enterPressed();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Typing into an empty grid starts a new row.
    if (m_model->rowCount() == 0 && canInsert() && !event->text().isEmpty() &&
        event->text().at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        insertRow(true);
    // After a successful append there is a current cell, and the AnyKeyPressed trigger opens its
    // editor with the typed character.
    QTableView::keyPressEvent(event);
}

// The order decides what Enter means: an open editor is finished first, then a row in edit state
// is saved if m_postOnEnterPress is set, and otherwise the cell's editor opens. activated is
// emitted when no editor could be opened, as in a read-only grid.
void DBGrid::enterPressed()
{
    if (QWidget* editor = m_delegate->openEditor()) {
        editorEnterPressed(editor);
        return;
    }
    const Dataset* ds = dataset();
    if (m_postOnEnterPress && ds && ds->isActive() && ds->isEditing()) {
        postEdit();
        return;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid() && !(canEdit() && edit(current, EditKeyPressed, nullptr)))
        emit activated(current);
}

void DBGrid::insertRow(bool append)
{
    Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return;
    guarded([&] {
        if (append)
            ds->append();
        else
            ds->insert();
    });
    followDataset();
}

void DBGrid::cancelEdit()
{
    Dataset* ds = dataset();
    if (!ds || !ds->isActive() || !ds->isEditing())
        return;
    guarded([ds] { ds->cancel(); });
}

void DBGrid::postEdit()
{
    Dataset* ds = dataset();
    if (!ds || !ds->isActive() || !ds->isEditing())
        return;
    guarded([ds] { ds->post(); });
}

void DBGrid::deleteRow()
{
    Dataset* ds = dataset();
    if (m_readOnly || !ds || !ds->canModify() || ds->isEmpty())
        return;
    if (m_options.testFlag(ConfirmDelete) &&
        showMessage(MessageType::Confirmation, QStringLiteral("Удалить запись?"), MessageButtons::YesNo) !=
            Answer::Yes)
        return;
    closeEditorWithoutWriting();
    guarded([ds] { ds->remove(); });
}

// ---------------------------------------------------------------------------------------------
// Focus

bool DBGrid::focusInsideGrid() const
{
    // Cell editors are children of the grid, so the focus in one of them counts as the grid's own.
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

// Drops a new row that was left without any input. A row with changes, or one whose editor is
// still open, is kept.
void DBGrid::checkCancelOnExit()
{
    Dataset* ds = dataset();
    if (!m_options.testFlag(CancelOnExit) || !ds || ds->state() != Dataset::State::Insert ||
        ds->isModified() || isEditorOpen())
        return;
    cancelEdit();
}

void DBGrid::focusInEvent(QFocusEvent* event)
{
    // An editor that can take no focus is left, so the grid itself gets it.
    if (editorDisabled())
        closeEditorWithoutWriting();
    QTableView::focusInEvent(event);
    viewport()->update(); // the selection shows again
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
    // Going to another window, opening a popup or moving into a cell editor does not count as
    // leaving the grid, so a new row survives it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason ||
        focusInsideGrid())
        return;
    checkCancelOnExit();
}

bool DBGrid::guarded(const std::function<void()>& action)
{
    const bool focusHere = focusInsideGrid();
    bool keepText = false;
    try {
        action();
        return true;
    } catch (const DatabaseError& e) {
        keepText = dynamic_cast<const TextTooLongError*>(&e) != nullptr;
        const QScopedValueRollback guard(m_showingError, true);
        showMessage(MessageType::Error, e.message());
    } catch (const SilentAbort&) {
    }
    if (!keepText)
        refillOpenEditor();
    // The message box took the focus (and the view gave it to itself when the editor lost it):
    // the user goes on typing in the editor.
    QWidget* editor = m_delegate->openEditor();
    if (focusHere && editor && editor->isEnabled())
        editor->setFocus();
    return false;
}

void DBGrid::refillOpenEditor()
{
    // What the user typed was refused (or the row could not be left): the open editor shows
    // the field's value again, selected, so that the next entry replaces it instead of being
    // added to the refused text.
    if (QWidget* editor = m_delegate->openEditor())
        m_delegate->refillEditor(editor, m_delegate->openEditorIndex());
}

} // namespace arenda
