#pragma once

#include "dataset/DataLink.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace arenda {

class Field;

// Shows a dataset to Qt's views: one row per shown row of the dataset (a row being inserted
// included), in its order, and one column per field named. As a data link it hears what the
// dataset does and tells its views in Qt's way: a row inserted, removed or moved at a time, the
// cells of a row that changed, and a reset only when the dataset is opened, closed, read anew,
// sorted or filtered otherwise. Values are read from the dataset when a view asks for them;
// nothing is copied. It serves the data grid, the reference books' search box and the lookup
// edit's list alike, and so does its one text search, the dataset's.
class DatasetModel : public QAbstractTableModel, public DataLink
{
    Q_OBJECT
public:
    explicit DatasetModel(QObject* parent = nullptr);
    ~DatasetModel() override;

    // The fields shown, by name; an empty name makes a column bound to no field. Without names
    // (the default), one column per field of the dataset.
    void setFieldNames(const QStringList& names);
    // The field a column shows: nullptr for an unbound column, an unknown name or a closed
    // dataset.
    Field* fieldAt(int column) const;
    int columnOfField(const Field* field) const;

    // The first row, from `from` on, whose upper-cased text in the column contains the
    // upper-cased text (or starts with it); -1 when none does. See Dataset::findText.
    int findText(int column, const QString& text, bool fromBegin, int from = 0) const;
    // Reads at most `rows` texts of the column for searching; true when all are read.
    bool prepareSearch(int column, int rows) const;
    // The first row whose field holds the value (through the field's index); -1 when none does.
    int rowOfValue(const Field& field, const QVariant& value) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the field's display text; edit: its plain text; the field's alignment.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The field's display label.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The dataset's cursor moved, or the rows changed under it.
    void currentRowMoved();
    // The dataset changed between browse, edit and insert, or was opened or closed.
    void stateChanged();

protected:
    // The names of the columns' fields, asked for on every reset: a subclass with columns of
    // its own names them here.
    virtual QStringList columnFieldNames();
    // Shows the dataset anew: a reset of the model.
    void resetFromDataset();
    // Moves a column's field to another place without a reset.
    void moveFieldColumn(int from, int to);

    void activeChanged() override;
    void recordChanged(Field* field) override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void editingChanged() override;
    void rowAboutToBeInserted(int index) override;
    void rowInserted(int index) override;
    void rowAboutToBeRemoved(int index) override;
    void rowRemoved(int index) override;
    void rowAboutToBeMoved(int from, int to) override;
    void rowMoved(int from, int to) override;
    void rowChanged(int index) override;
    void rowsAboutToBeReordered() override;
    void rowsReordered(const std::vector<int>& newIndexOfOld) override;

private:
    void resolveFields();
    void emitRowChanged(int row);
    // A row change that the model cannot follow (its rows differ from the dataset's): the
    // change ends in a reset instead.
    bool follows(int index, int count) const;

    QStringList m_names;
    std::vector<Field*> m_fields; // by column, resolved on every reset
    int m_rowCount = 0;           // as last told to the views
    bool m_resetInstead = false;
    bool m_reordering = false; // between rowsAboutToBeReordered and rowsReordered
};

} // namespace arenda
