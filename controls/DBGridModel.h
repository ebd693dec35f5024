#pragma once

#include "DataLink.h"
#include "GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <functional>
#include <vector>

namespace arenda {

class Field;

// Shows a dataset to a Qt view: one row per row of the dataset in its shown order (a row being
// inserted included), one column per grid column. As a data link it hears what the dataset
// does and turns it into the model's signals: a reset when the rows or the fields change, a
// change of the current row's cells when that row or the dataset's state changes, and
// currentRowMoved when the cursor moved.
class DBGridModel : public QAbstractTableModel, public DataLink
{
    Q_OBJECT
public:
    explicit DBGridModel(QObject* parent = nullptr);
    ~DBGridModel() override;

    // Columns. Until a column is added, the model shows one column per field of the dataset
    // (title: the field's display label, width from its display width).
    int addColumn(const GridColumn& column);
    void clearColumns();
    bool hasOwnColumns() const { return m_ownColumns; }
    const GridColumn& column(int index) const { return m_columns.at(index); }
    void setColumnWidth(int index, int width);
    void setColumnReadOnly(int index, bool readOnly);
    // Moves a column to another place; the cells follow without a reset.
    void moveColumn(int from, int to);
    // The field a column shows: nullptr for an unbound column, an unknown name or a closed dataset.
    Field* fieldAt(int column) const;
    int columnOfField(const Field* field) const;
    QString columnTitle(int column) const;

    // Whether the owner lets cells be edited at all.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // The column's field can take a value from a cell editor.
    bool isCellEditable(int column) const;

    // Writes a value into the column's field of the dataset's current row, putting the dataset
    // into edit state first. Text goes through the field's own reading of text, anything else
    // is set as it is. Raises the field's DatabaseError when the value is refused.
    void writeCell(int column, const QVariant& value);
    // Writes the key of a looked-up row into the key field of the column's lookup field (null
    // empties it), putting the dataset into edit state first. The key, not the shown name,
    // tells which row was chosen: names need not be unique.
    void writeLookupKey(int column, const QVariant& key);

    // Called when the dataset is about to write its row: the view writes what its open cell
    // editor holds (and may raise to stop the write).
    std::function<void()> onUpdateData;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row when needed and writes the value; a refused value is shown
    // in an error box and gives false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The dataset's cursor moved, or the rows were read anew.
    void currentRowMoved();
    // The dataset changed between browse, edit and insert.
    void stateChanged();
    // Something asked to give the focus to the control that shows this column.
    void focusColumnRequested(int column);

private:
    // DataLink
    void activeChanged() override;
    void recordChanged(Field* field) override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void layoutChanged() override;
    void updateData() override;
    void editingChanged() override;
    void focusControl(Field* field) override;

    void resetFromDataset();
    void buildDefaultColumns();
    void resolveFields();
    void emitCurrentRowChanged();

    QList<GridColumn> m_columns;
    std::vector<Field*> m_fields; // by column, resolved on every reset
    bool m_ownColumns = false;
    bool m_editable = true;
    int m_rowCount = 0; // as last told to the views
};

} // namespace arenda
