#pragma once

#include "controls/GridColumn.h"
#include "dataset/DatasetModel.h"

#include <QList>
#include <functional>

namespace arenda {

class Field;

// The data grid's model: the dataset model (DatasetModel) with the grid's columns (titles,
// widths, read-only columns, columns moved by the user) and the writing of cells. Until a column
// is added, it shows one column per field of the dataset.
class DBGridModel : public DatasetModel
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

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row when needed and writes the value; a refused value is shown
    // in an error box and gives false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // Something asked to give the focus to the control that shows this column.
    void focusColumnRequested(int column);

protected:
    QStringList columnFieldNames() override;

private:
    // DataLink
    void updateData() override;
    void focusControl(Field* field) override;

    QList<GridColumn> m_columns;
    bool m_ownColumns = false;
    bool m_editable = true;
};

} // namespace arenda
