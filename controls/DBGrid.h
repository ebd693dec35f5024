#pragma once

#include "controls/GridColumn.h"
#include "controls/GridIndicator.h"

#include <QColor>
#include <QTableView>
#include <functional>

namespace arenda {

class CellEditors;
class DBGridModel;
class DataSource;
class Dataset;
class Field;

// The program's data grid: a table view bound to a data source. Its current row is the
// dataset's current row, both ways: moving in the grid moves the dataset (saving a pending edit
// of the row left behind), moving the dataset moves the grid. Cells are edited in place and
// written into their fields when the edit is finished; the keys of the old platform's grid
// apply: Insert inserts a row, Down on the last row appends one, Escape cancels, Ctrl+Delete
// deletes after a confirmation, Enter and F2 start or finish editing.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    enum Option
    {
        Titles = 0x0001,              // column titles shown
        Indicator = 0x0002,           // the row indicator at the left
        ColumnResize = 0x0004,        // the user may resize columns
        ColumnMove = 0x0008,          // the user may drag columns to other places
        ColLines = 0x0010,            // lines between columns
        RowLines = 0x0020,            // lines between rows
        Tabs = 0x0040,                // Tab moves between cells
        RowSelect = 0x0080,           // the whole row is selected; no editing
        AlwaysShowSelection = 0x0100, // the selection shows while the grid has no focus
        ConfirmDelete = 0x0200,       // Ctrl+Delete asks first
        CancelOnExit = 0x0400,        // leaving the grid drops an inserted row left unchanged
        Editing = 0x0800,             // cells may be edited
        ThumbTracking = 0x1000,       // the rows follow the scroll bar while it is dragged
        DisableInsert = 0x2000,       // the grid never adds rows; an empty dataset ignores keys
        MultiSelect = 0x4000,         // Ctrl+click and Shift+click add rows to the selection
    };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    // Editing, Titles, Indicator, ColumnResize, ColumnMove, ColLines, RowLines, Tabs,
    // ConfirmDelete and CancelOnExit.
    static Options defaultOptions();

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // The rows of the dataset that have a selected cell, in order; the current row when no
    // other is selected (none when the dataset is empty).
    QList<int> selectedRows() const;

    // Data.
    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    Dataset* dataset() const;
    DBGridModel* gridModel() const { return m_model; }

    // Columns. Without columns of its own the grid shows every field of the dataset. Column
    // titles are centred; widths are in pixels.
    int addColumn(const QString& fieldName, const QString& title, int width);
    void clearColumns();
    int columnCount() const;
    const GridColumn& column(int index) const;
    Field* columnField(int index) const;
    void setColumnReadOnly(int index, bool readOnly);
    bool isColumnReadOnly(int index) const;

    // The column of the current cell, and its field.
    int selectedColumn() const;
    void setSelectedColumn(int index);
    Field* selectedField() const;

    Options options() const { return m_options; }
    void setOptions(Options options);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // When true, Enter saves the row of the dataset when it is being edited or inserted.
    bool postOnEnterPress() const { return m_postOnEnterPress; }
    void setPostOnEnterPress(bool post) { m_postOnEnterPress = post; }

    // Cell editing: whether cells can be edited now, and opening or closing the editor of the
    // current cell (closing writes it; false when the field refused the value).
    bool canEdit() const;
    bool isEditorOpen() const;
    QWidget* cellEditor() const;
    void showEditor();
    bool hideEditor();

    // The mark the indicator shows beside a row.
    GridIndicator::State indicatorState(int row) const;

    // Called each time a cell editor is about to be shown: enable comes in as the editor's
    // enabled state and the editor takes the value the handler leaves. A disabled editor takes
    // no typing.
    std::function<void(DBGrid* grid, bool& enable)> onEditorEnable;
    // How a whole row is drawn: its text colour (invalid: the grid's own) and bold text.
    struct RowStyle
    {
        QColor foreground;
        bool bold = false;
    };
    // Called for every cell drawn, with its row (the shown position in the dataset), for owners
    // that mark whole rows.
    std::function<RowStyle(int row)> onRowStyle;
    // Called after a cell was drawn, for owners that draw into their columns.
    std::function<void(DBGrid* grid, QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index)>
        onDrawColumnCell;

    using QTableView::edit;

signals:
    // A column was dragged from one grid position to another. Grid positions count the
    // indicator as position 0: column index c stands at position c + 1. The columns are in
    // their new order when this is emitted.
    void columnMoved(int from, int to);

protected:
    // Hooks for owners that need more than the handlers above.
    virtual void editorEnable(bool& enable);
    virtual bool emptyWithoutInsert() const;

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

protected slots:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class CellEditors;

    void applyOptions();
    void applyRowHeight();
    void applyColumnWidths();
    int defaultColumnWidth(int column) const;
    bool canInsert() const;
    bool editorDisabled() const;
    bool focusInsideGrid() const;

    // Keeping the view and the dataset on the same row.
    void followDataset();
    bool moveDatasetTo(int row);
    void modelAboutToReset();
    void modelWasReset();
    void rowsChanged();
    void datasetStateChanged();

    // Cell editors.
    void writeOpenEditor();
    bool commitEditor(QWidget* editor);
    void editorChanged(QWidget* editor);
    void editorEnterPressed(QWidget* editor);
    void editorEscapePressed(QWidget* editor);
    void closeEditorWithoutWriting();

    // Commands of the keys.
    void enterPressed();
    void insertRow(bool append);
    void cancelEdit();
    void postEdit();
    void deleteRow();
    void checkCancelOnExit();

    void headerSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void headerSectionResized(int logicalIndex, int oldSize, int newSize);
    // Runs an action of the grid on its dataset: an error is shown, a silent abort ends it, and
    // either way the open editor is refilled (refillOpenEditor). False when it did not succeed.
    bool guarded(const std::function<void()>& action);
    void refillOpenEditor();

    DBGridModel* m_model = nullptr;
    CellEditors* m_delegate = nullptr;
    GridIndicator* m_indicator = nullptr;
    Options m_options;
    bool m_readOnly = false;
    bool m_postOnEnterPress = false;
    int m_currentColumn = 0;
    bool m_syncing = false;        // the view is being moved to the dataset's row
    bool m_extending = false;      // a click with Ctrl or Shift adds to the selection
    bool m_resetting = false;      // the model is being reset, or a row is coming, going or moving
    bool m_datasetEditing = false; // the dataset was editing or inserting when last told
    bool m_showingError = false;   // an error box is up
    bool m_commitFailed = false;   // the last write of an editor was refused
    bool m_applyingWidths = false; // column widths are being set from the column settings
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBGrid::Options)

} // namespace arenda
