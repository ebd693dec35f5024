#include "dataset/DatasetModel.h"

#include "dataset/Dataset.h"
#include "dataset/Field.h"

namespace arenda {

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setFieldNames(const QStringList& names)
{
    m_names = names;
    resetFromDataset();
}

QStringList DatasetModel::columnFieldNames()
{
    if (!m_names.isEmpty())
        return m_names;
    QStringList names;
    const Dataset* ds = dataset();
    if (ds && ds->isActive())
        for (int i = 0; i < ds->fieldCount(); ++i)
            names << ds->field(i)->fieldName();
    return names;
}

void DatasetModel::resolveFields()
{
    const QStringList names = columnFieldNames();
    // The list takes its full length before the dataset is looked at, so named columns stay in
    // place, bound to no field, while the dataset is closed.
    m_fields.assign(std::size_t(names.size()), nullptr);
    const Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return;
    for (int i = 0; i < names.size(); ++i)
        if (!names[i].isEmpty())
            m_fields[std::size_t(i)] = ds->findField(names[i]);
}

Field* DatasetModel::fieldAt(int column) const
{
    if (column < 0 || column >= int(m_fields.size()))
        return nullptr;
    return m_fields[std::size_t(column)];
}

int DatasetModel::columnOfField(const Field* field) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (field && m_fields[i] == field)
            return int(i);
    return -1;
}

// The target place is counted after the column has left its own: with A B C D, moving 0 to 2 gives
// B C A D. Both places must be in range, as nothing is checked here. Explicit names are moved the
// same way, or the next reset would resolve the fields in the old order.
void DatasetModel::moveFieldColumn(int from, int to)
{
    const Field* field = m_fields[std::size_t(from)];
    m_fields.erase(m_fields.begin() + from);
    m_fields.insert(m_fields.begin() + to, const_cast<Field*>(field));
    if (!m_names.isEmpty())
        m_names.move(from, to);
}

int DatasetModel::findText(int column, const QString& text, bool fromBegin, int from) const
{
    const Field* field = fieldAt(column);
    return field ? dataset()->findText(*field, text, fromBegin, from) : -1;
}

bool DatasetModel::prepareSearch(int column, int rows) const
{
    const Field* field = fieldAt(column);
    // An unbound column has no texts to read, so it counts as fully prepared and a caller
    // repeating the call until true comes to an end.
    return !field || dataset()->prepareSearchTexts(*field, rows);
}

int DatasetModel::rowOfValue(const Field& field, const QVariant& value) const
{
    Dataset* ds = dataset();
    return ds && value.isValid() ? ds->indexOfValue(field, value) : -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no rows below them. The count given
    // is the model's own, since between a begin and an end call the dataset may already hold a
    // different number.
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (!index.isValid() || row >= m_rowCount || column >= int(m_fields.size()))
        return QVariant();
    const Field* f = m_fields[std::size_t(column)];
    if (!f)
        return QVariant();
    // Alignment depends on the field alone, so it is answered before any value is read or
    // calculated.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(f->alignment() | Qt::AlignVCenter);
    Dataset* ds = dataset();
    try {
        if (role == Qt::DisplayRole)
            return ds->displayTextAt(row, *f);
        return f->textOf(ds->valueAt(row, *f));
    } catch (...) {
        // A calculated field that fails to compute shows nothing rather than stopping the painting.
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_fields.size()) ||
        role != Qt::DisplayRole)
        return QVariant();
    const Field* f = m_fields[std::size_t(section)];
    return f ? f->displayLabel() : QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// What the dataset tells

void DatasetModel::resetFromDataset()
{
    beginResetModel();
    // Fields and row count change only between the begin and end of the reset, so that views drop
    // their old indexes first and see columns and rows change together.
    resolveFields();
    const Dataset* ds = dataset();
    m_rowCount = ds && ds->isActive() ? ds->recordCount() : 0;
    m_resetInstead = false;
    endResetModel();
    emit stateChanged();
    emit currentRowMoved();
}

void DatasetModel::emitRowChanged(int row)
{
    // A row of -1, which recordChanged() passes when there is no open dataset, is ignored here.
    // The empty role list tells views that every role of the cells may have changed.
    if (row >= 0 && row < m_rowCount && !m_fields.empty())
        emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1), {});
}

// Must be asked before the dataset changes its rows, since it compares the two counts. The count
// argument widens the range by the place after the last row: with 5 rows, an insertion (count 1)
// may go to 0 to 5, while a removal or move (count 0) must name 0 to 4.
bool DatasetModel::follows(int index, int count) const
{
    const Dataset* ds = dataset();
    return !m_resetInstead && ds && ds->isActive() && m_rowCount == ds->recordCount() && index >= 0 &&
           index < m_rowCount + count;
}

void DatasetModel::activeChanged()
{
    resetFromDataset();
}

void DatasetModel::dataSetChanged()
{
    resetFromDataset();
}

void DatasetModel::recordChanged(Field* field)
{
    Q_UNUSED(field); // calculated and lookup cells of the row may follow any field
    const Dataset* ds = dataset();
    // The whole current row is announced, not just the field's column.
    emitRowChanged(ds && ds->isActive() ? ds->currentIndex() : -1);
}

void DatasetModel::editingChanged()
{
    // Beginning or ending an edit can change what the current row shows, because the dataset reads
    // an edited row from its buffer and other rows from its store.
    recordChanged(nullptr);
    emit stateChanged();
}

void DatasetModel::dataSetScrolled(int distance)
{
    Q_UNUSED(distance);
    emit currentRowMoved();
}

void DatasetModel::rowAboutToBeInserted(int index)
{
    if (!follows(index, 1)) {
        m_resetInstead = true;
        return;
    }
    beginInsertRows(QModelIndex(), index, index);
}

void DatasetModel::rowInserted(int index)
{
    Q_UNUSED(index);
    if (m_resetInstead) {
        resetFromDataset();
        return;
    }
    // The count must be right before endInsertRows(), because views ask for rowCount() while that
    // signal is handled.
    ++m_rowCount;
    endInsertRows();
    emit currentRowMoved();
}

void DatasetModel::rowAboutToBeRemoved(int index)
{
    if (!follows(index, 0)) {
        m_resetInstead = true;
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
}

void DatasetModel::rowRemoved(int index)
{
    Q_UNUSED(index);
    if (m_resetInstead) {
        resetFromDataset();
        return;
    }
    --m_rowCount;
    endRemoveRows();
    emit currentRowMoved();
}

// With to as the final place, moving row 1 to 3 gives Qt the place 4, and moving row 3 to 1 gives
// 1. Qt refuses a move to the row's own place, and then rowMoved() must not call endMoveRows();
// the flag leads it to a reset instead.
void DatasetModel::rowAboutToBeMoved(int from, int to)
{
    // Qt names the place before which the row goes, counted before it leaves its own.
    if (!follows(from, 0) || !follows(to, 0) ||
        !beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to))
        m_resetInstead = true;
}

void DatasetModel::rowMoved(int from, int to)
{
    Q_UNUSED(from);
    if (m_resetInstead) {
        resetFromDataset();
        return;
    }
    endMoveRows();
    // A move tells views only about the place, so the row's cells are announced separately in case
    // their values changed too.
    emitRowChanged(to);
    emit currentRowMoved();
}

void DatasetModel::rowsAboutToBeReordered()
{
    m_reordering = follows(0, 0) || m_rowCount == 0;
    if (!m_reordering) {
        m_resetInstead = true;
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DatasetModel::rowsReordered(const std::vector<int>& newIndexOfOld)
{
    if (!m_reordering) {
        resetFromDataset();
        return;
    }
    m_reordering = false;
    // The views' remembered places (the current row, the selection) follow their rows.
    const QModelIndexList remembered = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(remembered.size());
    for (const QModelIndex& index : remembered) {
        const int row =
            index.row() < int(newIndexOfOld.size()) ? newIndexOfOld[std::size_t(index.row())] : -1;
        moved << (row >= 0 ? this->index(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(remembered, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit currentRowMoved();
}

void DatasetModel::rowChanged(int index)
{
    emitRowChanged(index);
    emit currentRowMoved();
}

} // namespace arenda
