/*
 * Presents a dataset's rows as a flat list and finds rows by key or by the start of their text.
 * The row count is a snapshot taken in reset(), while texts and keys are read from the dataset on
 * request. Changes in the dataset arrive as data link calls and lead to a reset, except that a
 * record change with the same row count updates one row. The folded search texts are a cache,
 * filled at the first search and dropped on all these paths.
 */
#include "HdBkListModel.h"

#include "DataSource.h"
#include "Dataset.h"
#include "Field.h"

namespace arenda {

HdBkListModel::HdBkListModel(QObject* parent) : QAbstractListModel(parent) {}

HdBkListModel::~HdBkListModel()
{
    // Unlinks while the members still exist, since a notification on the way out may run reset().
    setDataSource(nullptr);
}

void HdBkListModel::bind(DataSource* source)
{
    if (source != dataSource())
        setDataSource(source); // tells activeChanged
    reset();
}

void HdBkListModel::setDisplayFieldName(const QString& name)
{
    m_displayName = name;
    reset();
}

void HdBkListModel::setKeyFieldName(const QString& name)
{
    // No reset is needed: the field is looked up by name at each use, and the displayed texts do
    // not depend on it.
    m_keyName = name;
}

Field* HdBkListModel::displayField() const
{
    Dataset* ds = dataset();
    return ds && ds->isActive() && !m_displayName.isEmpty() ? ds->findField(m_displayName) : nullptr;
}

Field* HdBkListModel::keyField() const
{
    Dataset* ds = dataset();
    return ds && ds->isActive() && !m_keyName.isEmpty() ? ds->findField(m_keyName) : nullptr;
}

QVariant HdBkListModel::keyAt(int row) const
{
    Field* key = keyField();
    if (!key || row < 0 || row >= m_rowCount)
        return {};
    return dataset()->valueAt(row, *key);
}

int HdBkListModel::rowOfKey(const QVariant& key) const
{
    Field* field = keyField();
    // An invalid key finds nothing, not even a row whose key is null. Among duplicates the first
    // row wins.
    if (!field || !key.isValid())
        return -1;
    for (int row = 0; row < m_rowCount; ++row)
        if (dataset()->valueAt(row, *field) == key)
            return row;
    return -1;
}

void HdBkListModel::prepareSearch() const
{
    Field* field = displayField();
    // Without a display field the cache stays marked unfilled, so a later call tries again.
    if (!field || m_foldedValid)
        return;
    m_folded.clear();
    m_folded.reserve(std::size_t(m_rowCount));
    for (int row = 0; row < m_rowCount; ++row)
        m_folded.push_back(dataset()->displayTextAt(row, *field).toCaseFolded());
    m_foldedValid = true;
}

int HdBkListModel::findPrefix(const QString& prefix) const
{
    if (!displayField())
        return -1;
    prepareSearch();
    const QString folded = prefix.toCaseFolded();
    // An empty prefix matches row 0 if there are rows.
    for (std::size_t row = 0; row < m_folded.size(); ++row)
        if (m_folded[row].startsWith(folded))
            return int(row);
    return -1;
}

int HdBkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant HdBkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    Field* field = displayField();
    return field ? QVariant(dataset()->displayTextAt(index.row(), *field)) : QVariant();
}

Qt::ItemFlags HdBkListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

void HdBkListModel::activeChanged()
{
    reset();
}

void HdBkListModel::dataSetChanged()
{
    reset();
}

void HdBkListModel::layoutChanged()
{
    reset();
}

void HdBkListModel::recordChanged(Field* field)
{
    Q_UNUSED(field);
    // Dropped before the early returns, because an edit can change a text without changing the
    // count.
    m_foldedValid = false;
    Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return;
    // A different count means rows came or went, which a dataChanged signal cannot tell a view.
    if (ds->recordCount() != m_rowCount) {
        reset();
        return;
    }
    const int row = ds->currentIndex();
    if (row >= 0 && row < m_rowCount)
        emit dataChanged(index(row), index(row));
}

void HdBkListModel::reset()
{
    // The count changes only between the begin and end calls, so that views let go of their old
    // indexes first.
    beginResetModel();
    Dataset* ds = dataset();
    m_rowCount = ds && ds->isActive() ? ds->recordCount() : 0;
    m_folded.clear();
    m_foldedValid = false;
    endResetModel();
}

} // namespace arenda
