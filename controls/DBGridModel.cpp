#include "controls/DBGridModel.h"

#include "base/Dialogs.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

namespace arenda {

DBGridModel::DBGridModel(QObject* parent) : DatasetModel(parent) {}

DBGridModel::~DBGridModel() = default;

// ---------------------------------------------------------------------------------------------
// Columns

int DBGridModel::addColumn(const GridColumn& column)
{
    // The first added column replaces the field columns: with five fields showing, it leaves one
    // column and returns 0. The flag must be set before the reset, or columnFieldNames would
    // rebuild the list from the fields.
    if (!m_ownColumns) {
        m_columns.clear();
        m_ownColumns = true;
    }
    m_columns.append(column);
    resetFromDataset();
    return int(m_columns.size()) - 1;
}

void DBGridModel::clearColumns()
{
    // Emptying the list as well keeps settings of the added columns from being matched to field
    // columns later.
    m_ownColumns = false;
    m_columns.clear();
    resetFromDataset();
}

QStringList DBGridModel::columnFieldNames()
{
    if (!m_ownColumns) {
        // The field columns follow the dataset's fields; a column whose field stays keeps its width.
        QList<GridColumn> columns;
        Dataset* ds = dataset();
        if (ds && ds->isActive()) {
            for (int i = 0; i < ds->fieldCount(); ++i) {
                GridColumn c;
                c.fieldName = ds->field(i)->fieldName();
                // The match needs the same position as well as the same name; otherwise the column
                // starts with default settings.
                if (i < m_columns.size() && m_columns[i].fieldName == c.fieldName)
                    c = m_columns[i];
                columns.append(c);
            }
        }
        m_columns = columns;
    }
    QStringList names;
    for (const GridColumn& c : m_columns)
        names << c.fieldName;
    return names;
}

void DBGridModel::setColumnWidth(int index, int width)
{
    if (index >= 0 && index < m_columns.size())
        m_columns[index].width = width;
}

void DBGridModel::setColumnReadOnly(int index, bool readOnly)
{
    if (index < 0 || index >= m_columns.size() || m_columns[index].readOnly == readOnly)
        return;
    m_columns[index].readOnly = readOnly;
    // Without rows the last index would have row -1, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(this->index(0, index), this->index(rowCount() - 1, index), {});
}

void DBGridModel::moveColumn(int from, int to)
{
    const int count = int(m_columns.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    // The shape of the table stays; only what the cells between the two places show changes.
    m_columns.move(from, to);
    // The base class's field order must make the same move, or titles and cells would belong to
    // different fields. Moving 0 to 2 turns A, B, C into B, C, A, so the whole span 0 to 2 is
    // announced as changed.
    moveFieldColumn(from, to);
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    emit headerDataChanged(Qt::Horizontal, first, last);
    if (rowCount() > 0)
        emit dataChanged(index(0, first), index(rowCount() - 1, last), {});
}

QString DBGridModel::columnTitle(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const GridColumn& c = m_columns[column];
    // The column's own title wins, then the field's label, and the bare field name serves when
    // there is no field.
    if (!c.title.isEmpty())
        return c.title;
    if (const Field* f = fieldAt(column))
        return f->displayLabel();
    return c.fieldName;
}

// ---------------------------------------------------------------------------------------------
// Editing

void DBGridModel::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    // The flags of every cell depend on this switch, so the whole table is announced.
    if (rowCount() > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1), {});
}

bool DBGridModel::isCellEditable(int column) const
{
    if (!m_editable || column < 0 || column >= m_columns.size() || m_columns[column].readOnly)
        return false;
    const Field* f = fieldAt(column);
    if (!f || f->isReadOnly() || f->isCalculated() || f->kind() == FieldKind::Binary ||
        !f->dataset().canModify())
        return false;
    // A lookup cell is changed through its key field, so that field must be writable and the
    // lookup dataset open.
    if (f->isLookup()) {
        const Field* key = f->dataset().findField(f->keyFieldName());
        return key && !key->isReadOnly() && f->lookupDataset() && f->lookupDataset()->isActive();
    }
    return true;
}

void DBGridModel::writeCell(int column, const QVariant& value)
{
    Field* f = fieldAt(column);
    if (!f)
        return;
    // The dataset has to be in an editing state before the field is assigned.
    if (!DataLink::edit())
        throw DatabaseError(
            QStringLiteral("%1: набор данных закрыт.").arg(dataset() ? dataset()->name() : QString()));
    if (value.typeId() == QMetaType::QString)
        f->setAsString(value.toString());
    else
        f->setValue(value);
}

void DBGridModel::writeLookupKey(int column, const QVariant& key)
{
    Field* f = fieldAt(column);
    if (!f || !f->isLookup()) {
        writeCell(column, key);
        return;
    }
    Field* keyField = dataset()->fieldByName(f->keyFieldName());
    if (!DataLink::edit())
        throw DatabaseError(
            QStringLiteral("%1: набор данных закрыт.").arg(dataset() ? dataset()->name() : QString()));
    keyField->setValue(key);
}

bool DBGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !isCellEditable(index.column()))
        return false;
    Dataset* ds = dataset();
    try {
        // Leaving a row settles its pending edit first; if that throws, the dataset isn't moved
        // and nothing is written. Record numbers start at 1, so row 4 is record 5.
        if (index.row() != ds->currentIndex()) {
            ds->checkBrowseMode();
            ds->setRecNo(index.row() + 1);
        }
        writeCell(index.column(), value);
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Error, e.message());
    } catch (const SilentAbort&) {
    }
    return false;
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isCellEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------------------------
// What the dataset tells

void DBGridModel::updateData()
{
    if (onUpdateData)
        onUpdateData();
}

void DBGridModel::focusControl(Field* field)
{
    const int column = columnOfField(field);
    if (column >= 0)
        emit focusColumnRequested(column);
}

} // namespace arenda
