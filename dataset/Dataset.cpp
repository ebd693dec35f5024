#include "Dataset.h"

#include "Connection.h"
#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "DateTimeText.h"
#include "FilterExpression.h"
#include "SearchTexts.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QScopedValueRollback>
#include <QSet>
#include <algorithm>
#include <limits>

namespace arenda {

namespace {

// Bumped by every change of any dataset's rows, so that calculated values that read other
// datasets are computed afresh.
quint64 g_dataGeneration = 1;
quint64 g_loadGeneration = 1;

// Whether the text holds the wanted text: candidates are found by a vectorised search for its
// first character, then compared whole.
bool holds(QStringView text, QStringView wanted)
{
    const qsizetype size = wanted.size();
    const qsizetype last = text.size() - size;
    const QChar first = wanted.front();
    for (qsizetype from = 0; from <= last;) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return false;
        if (text.mid(at, size) == wanted)
            return true;
        from = at + 1;
    }
    return false;
}

bool isTextual(const Field& field)
{
    return field.kind() == FieldKind::Text || field.role() != FieldRole::Data;
}

qint64 secondsOf(const QDateTime& dt)
{
    return dt.toSecsSinceEpoch();
}

QDateTime dateTimeOfSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

// Follows the master data source of a detail dataset.
class MasterLink : public DataLink
{
public:
    explicit MasterLink(Dataset& detail) : m_detail(detail) {}
    void activeChanged() override { m_detail.masterChanged(); }
    void recordChanged(Field* field) override
    {
        if (!field)
            m_detail.masterChanged();
    }
    void dataSetChanged() override { m_detail.masterChanged(); }
    void dataSetScrolled(int) override { m_detail.masterChanged(); }
    void checkBrowseMode() override
    {
        if (!m_detail.isActive() || m_detail.m_postingMaster)
            return;
        // The rows of a master row that was never saved cannot be saved either.
        const Dataset* master = dataset();
        if (master && master->m_cancellingInsert)
            m_detail.cancel();
        else
            m_detail.checkBrowseMode();
    }

private:
    Dataset& m_detail;
};

struct Dataset::Index
{
    const Field* field = nullptr;
    bool caseInsensitive = false;
    bool numeric = false;
    QMultiHash<qint64, int> numbers;
    QMultiHash<QString, int> texts;

    void add(const IndexKey& key, int row)
    {
        if (numeric)
            numbers.insert(key.number, row);
        else
            texts.insert(key.text, row);
    }
    void remove(const IndexKey& key, int row)
    {
        if (numeric)
            numbers.remove(key.number, row);
        else
            texts.remove(key.text, row);
    }
    template <typename F> void forEachRow(const IndexKey& key, F&& f) const
    {
        if (numeric) {
            for (auto it = numbers.constFind(key.number); it != numbers.cend() && it.key() == key.number;
                 ++it)
                f(it.value());
        } else {
            for (auto it = texts.constFind(key.text); it != texts.cend() && it.key() == key.text; ++it)
                f(it.value());
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Set-up

Dataset::Dataset(const QString& name, Connection* connection) : m_name(name), m_connection(connection)
{
    m_collator = std::make_unique<QCollator>(QLocale(QLocale::Russian, QLocale::Russia));
    m_collator->setCaseSensitivity(Qt::CaseInsensitive);
}

Dataset::~Dataset()
{
    m_masterLink.reset();
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* source : sources)
        source->setDataset(nullptr);
}

void Dataset::setSql(const QString& sql)
{
    if (isActive())
        close();
    m_sql = sql;
}

void Dataset::setParam(const QString& name, const QVariant& value)
{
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
        throw DatabaseError(
            QStringLiteral("Поля набора данных «%1» нельзя менять, пока он открыт.").arg(m_name));
    m_fields.push_back(std::make_unique<Field>(*this, name, kind, FieldRole::Data));
    m_fields.back()->m_index = int(m_fields.size()) - 1;
    m_definedFields = true;
    return m_fields.back().get();
}

Field* Dataset::addCalculatedField(const QString& name, FieldKind kind)
{
    if (isActive())
        throw DatabaseError(
            QStringLiteral("Поля набора данных «%1» нельзя менять, пока он открыт.").arg(m_name));
    m_fields.push_back(std::make_unique<Field>(*this, name, kind, FieldRole::Calculated));
    m_fields.back()->m_index = int(m_fields.size()) - 1;
    return m_fields.back().get();
}

Field* Dataset::addLookupField(const QString& name, const QString& keyField, Dataset* lookupDataset,
                               const QString& lookupKeyField, const QString& resultField)
{
    if (isActive())
        throw DatabaseError(
            QStringLiteral("Поля набора данных «%1» нельзя менять, пока он открыт.").arg(m_name));
    m_fields.push_back(std::make_unique<Field>(*this, name, FieldKind::Text, FieldRole::Lookup));
    Field* f = m_fields.back().get();
    f->m_index = int(m_fields.size()) - 1;
    f->setLookup(keyField, lookupDataset, lookupKeyField, resultField);
    return f;
}

Field* Dataset::findField(const QString& name) const
{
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

// ---------------------------------------------------------------------------------------------
// Opening

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

void Dataset::bindParams(Statement& statement)
{
    const QStringList names = statement.parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        QVariant value;
        if (m_masterLink && m_masterLink->dataset() && m_masterLink->dataset()->findField(name))
            value = masterValue(name);
        else
            value = m_params.value(name.toLower());
        if (value.typeId() == qMetaTypeId<Money>())
            value = QVariant(value.value<Money>().units());
        else if (value.typeId() == QMetaType::QDateTime)
            value = QVariant(dateTimeToStorage(value.toDateTime()));
        statement.bindAt(i + 1, value);
    }
}

QVariant Dataset::readColumn(Statement& statement, int column, FieldKind kind) const
{
    if (statement.isNull(column))
        return QVariant();
    switch (kind) {
    case FieldKind::Integer:
        return QVariant(statement.int64(column));
    case FieldKind::Money:
        return QVariant::fromValue(Money::fromUnits(statement.int64(column)));
    case FieldKind::DateTime: {
        const QDateTime dt = dateTimeFromStorage(statement.text(column));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldKind::Binary:
        return QVariant(statement.blob(column));
    case FieldKind::Text:
        return QVariant(statement.text(column));
    }
    return QVariant();
}

void Dataset::prepareFields(Statement& statement)
{
    const int columns = statement.columnCount();
    if (!m_definedFields) {
        // One field per column, in the statement's order, ahead of calculated and lookup fields.
        std::vector<std::unique_ptr<Field>> own;
        for (auto& f : m_fields)
            if (!f->isData())
                own.push_back(std::move(f));
        m_fields.clear();
        for (int c = 0; c < columns; ++c) {
            bool known = false;
            FieldKind kind = fieldKindFromDeclType(statement.columnDeclType(c), &known);
            m_fields.push_back(
                std::make_unique<Field>(*this, statement.columnName(c), kind, FieldRole::Data));
        }
        for (auto& f : own)
            m_fields.push_back(std::move(f));
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_fields[i]->m_index = int(i);
    }
    // Map data fields to statement columns.
    m_columns.clear();
    QSet<QString> tables;
    int slot = 0;
    for (auto& f : m_fields) {
        if (f->isCalculated()) {
            f->m_calcSlot = slot++;
            continue;
        }
        if (!f->isData())
            continue;
        int column = -1;
        for (int c = 0; c < columns; ++c) {
            if (statement.columnName(c).compare(f->fieldName(), Qt::CaseInsensitive) == 0) {
                column = c;
                break;
            }
        }
        if (column < 0)
            throw DatabaseError(
                QStringLiteral("%1: поле «%2» не найдено в запросе.").arg(m_name, f->fieldName()));
        f->m_column = int(m_columns.size());
        Column col;
        col.kind = f->kind();
        m_columns.push_back(std::move(col));
        const QString table = statement.columnTable(column);
        if (!table.isEmpty())
            tables.insert(table);
    }
    m_calcValues.assign(std::size_t(slot), QVariant());
    m_table = tables.size() == 1 ? *tables.begin() : QString();
    resolveKeyField(statement);
    ++m_fieldGeneration;
    for (auto& f : m_fields)
        if (f->isLookup())
            resolveLookup(*f);
}

void Dataset::resolveLookup(Field& field) const
{
    field.m_lookupKey = findField(field.keyFieldName());
    Dataset* other = field.lookupDataset();
    field.m_lookupKeyInLookup = other ? other->findField(field.lookupKeyFieldName()) : nullptr;
    field.m_lookupResult = other ? other->findField(field.lookupResultFieldName()) : nullptr;
    field.m_lookupGeneration = other ? other->fieldGeneration() : 0;
}

void Dataset::resolveKeyField(Statement& statement)
{
    m_keyField = nullptr;
    for (auto& f : m_fields)
        f->m_key = false;
    QString keyName = m_keyFieldName;
    if (keyName.isEmpty()) {
        // The primary key of the table the data fields come from (the first column's table
        // when they come from several).
        QString table = m_table;
        if (table.isEmpty() && statement.columnCount() > 0)
            table = statement.columnTable(0);
        if (!table.isEmpty() && m_connection) {
            Statement info(*m_connection, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
            while (info.next()) {
                if (info.int64(5) == 1) {
                    keyName = info.text(1);
                    break;
                }
            }
        }
    }
    if (keyName.isEmpty())
        return;
    if (Field* f = findField(keyName); f && f->isData()) {
        m_keyField = f;
        f->m_key = true;
        f->setReadOnly(true);
    }
}

void Dataset::readRows(Statement& statement)
{
    // Column positions of the data fields in the statement.
    std::vector<std::pair<int, int>> map; // (statement column, store column)
    for (auto& f : m_fields) {
        if (!f->isData())
            continue;
        for (int c = 0; c < statement.columnCount(); ++c) {
            if (statement.columnName(c).compare(f->fieldName(), Qt::CaseInsensitive) == 0) {
                map.emplace_back(c, f->m_column);
                break;
            }
        }
    }
    m_rowCount = 0;
    m_deleted.clear();
    while (statement.next()) {
        const int row = addPhysicalRow();
        for (const auto& [sc, col] : map) {
            Column& column = m_columns[std::size_t(col)];
            if (statement.isNull(sc)) {
                column.nulls[std::size_t(row)] = 1;
                continue;
            }
            switch (column.kind) {
            case FieldKind::Integer:
            case FieldKind::Money:
                column.numbers[std::size_t(row)] = statement.int64(sc);
                break;
            case FieldKind::DateTime: {
                qint64 seconds = 0;
                if (secondsFromStorage(statement.text(sc), seconds))
                    column.numbers[std::size_t(row)] = seconds;
                else if (const QDateTime dt = dateTimeFromStorage(statement.text(sc)); dt.isValid())
                    column.numbers[std::size_t(row)] = secondsOf(dt);
                else
                    column.nulls[std::size_t(row)] = 1;
                break;
            }
            case FieldKind::Text:
                column.texts[std::size_t(row)] = statement.text(sc);
                break;
            case FieldKind::Binary:
                column.blobs[std::size_t(row)] = statement.blob(sc);
                break;
            }
        }
    }
}

int Dataset::addPhysicalRow()
{
    const int row = m_rowCount++;
    for (Column& c : m_columns) {
        switch (c.kind) {
        case FieldKind::Text:
            c.texts.emplace_back();
            break;
        case FieldKind::Binary:
            c.blobs.emplace_back();
            break;
        default:
            c.numbers.push_back(0);
            break;
        }
        c.nulls.push_back(0);
    }
    m_deleted.push_back(0);
    return row;
}

void Dataset::loadRows(bool prepare)
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1: не задано соединение с базой данных.").arg(m_name));
    BusyScope busy;
    Statement statement(*m_connection, m_sql);
    bindParams(statement);
    for (Column& c : m_columns) {
        c.numbers.clear();
        c.texts.clear();
        c.blobs.clear();
        c.nulls.clear();
    }
    if (prepare)
        prepareFields(statement);
    readRows(statement);
    m_generation = ++g_loadGeneration;
    ++g_dataGeneration;
    dropIndexes();
    m_searchTexts.clear();
    invalidateCalculated();
    if (m_masterLink) {
        m_loadedMasterValue = m_masterFields.isEmpty() ? QVariant() : masterValue(m_masterFields.first());
        m_masterValueLoaded = true;
    }
    rebuildOrder();
}

void Dataset::open()
{
    if (isActive())
        return;
    m_state = State::Browse; // fields read the rows while they are sorted
    try {
        loadRows(true);
    } catch (...) {
        m_state = State::Inactive;
        m_columns.clear();
        m_rowCount = 0;
        m_order.clear();
        m_view.clear();
        throw;
    }
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyActiveChanged();
    if (afterOpen)
        afterOpen(*this);
    doAfterScroll();
}

void Dataset::close()
{
    if (!isActive())
        return;
    m_state = State::Inactive;
    m_buffer.clear();
    m_editRow = -1;
    m_modified = false;
    m_columns.clear();
    m_deleted.clear();
    m_rowCount = 0;
    m_order.clear();
    m_view.clear();
    m_positions.clear();
    m_positionsValid = false;
    m_cursor = -1;
    m_eof = m_bof = true;
    m_masterValueLoaded = false;
    dropIndexes();
    m_searchTexts.clear();
    invalidateCalculated();
    ++g_dataGeneration;
    notifyActiveChanged();
}

bool Dataset::isEmpty() const
{
    return m_view.empty() && m_state != State::Insert;
}

// ---------------------------------------------------------------------------------------------
// Row store

QVariant Dataset::storedValue(int row, int column) const
{
    const Column& c = m_columns[std::size_t(column)];
    if (c.nulls[std::size_t(row)])
        return QVariant();
    switch (c.kind) {
    case FieldKind::Integer:
        return QVariant(c.numbers[std::size_t(row)]);
    case FieldKind::Money:
        return QVariant::fromValue(Money::fromUnits(c.numbers[std::size_t(row)]));
    case FieldKind::DateTime:
        return QVariant(dateTimeOfSeconds(c.numbers[std::size_t(row)]));
    case FieldKind::Text:
        return QVariant(c.texts[std::size_t(row)]);
    case FieldKind::Binary:
        return QVariant(c.blobs[std::size_t(row)]);
    }
    return QVariant();
}

void Dataset::storeValue(int row, int column, const QVariant& value)
{
    Column& c = m_columns[std::size_t(column)];
    const auto r = std::size_t(row);
    if (!value.isValid()) {
        c.nulls[r] = 1;
        if (c.kind == FieldKind::Text)
            c.texts[r].clear();
        else if (c.kind == FieldKind::Binary)
            c.blobs[r].clear();
        return;
    }
    c.nulls[r] = 0;
    switch (c.kind) {
    case FieldKind::Integer:
        c.numbers[r] = value.toLongLong();
        break;
    case FieldKind::Money:
        c.numbers[r] = value.value<Money>().units();
        break;
    case FieldKind::DateTime:
        c.numbers[r] = secondsOf(value.toDateTime());
        break;
    case FieldKind::Text:
        c.texts[r] = value.toString();
        break;
    case FieldKind::Binary:
        c.blobs[r] = value.toByteArray();
        break;
    }
}

int Dataset::currentRow() const
{
    if (m_cursor < 0 || m_cursor >= int(m_view.size()))
        return -1;
    return m_view[std::size_t(m_cursor)];
}

int Dataset::activeRow() const
{
    return m_readRow >= 0 ? m_readRow : currentRow();
}

QVariant Dataset::fieldValue(const Field& field)
{
    if (!isActive())
        return QVariant();
    const int row = activeRow();
    switch (field.role()) {
    case FieldRole::Data:
        if (row >= 0 && row == m_editRow && isEditing())
            return m_buffer[std::size_t(field.m_column)];
        if (row < 0)
            return QVariant();
        return storedValue(row, field.m_column);
    case FieldRole::Calculated:
        if (m_calculating)
            return m_calcValues[std::size_t(field.m_calcSlot)];
        if (row < 0)
            return QVariant();
        ensureCalculated(row);
        return m_calcValues[std::size_t(field.m_calcSlot)];
    case FieldRole::Lookup: {
        if (row < 0 || !field.lookupDataset())
            return QVariant();
        Field* key = findField(field.keyFieldName());
        if (!key)
            return QVariant();
        const QVariant keyValue = key->value();
        if (!keyValue.isValid())
            return QVariant();
        return field.lookupDataset()->lookup(field.lookupKeyFieldName(), keyValue,
                                             field.lookupResultFieldName());
    }
    }
    return QVariant();
}

void Dataset::setFieldValue(Field& field, const QVariant& value)
{
    if (field.isCalculated()) {
        if (!m_calculating)
            throw DatabaseError(
                QStringLiteral("Поле «%1» вычисляется и не может быть изменено.").arg(field.displayLabel()));
        m_calcValues[std::size_t(field.m_calcSlot)] = field.convert(value);
        return;
    }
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
    if (slot == converted && slot.isValid() == converted.isValid())
        return;
    slot = converted;
    m_modified = true;
    ++g_dataGeneration;
    invalidateCalculated();
    notifyRecordChanged(&field);
}

void Dataset::ensureCalculated(int row)
{
    if (m_calcRow == row && m_calcGeneration == g_dataGeneration)
        return;
    const int savedRead = m_readRow;
    m_readRow = row;
    std::fill(m_calcValues.begin(), m_calcValues.end(), QVariant());
    if (onCalcFields) {
        m_calculating = true;
        try {
            onCalcFields(*this);
        } catch (...) {
            m_calculating = false;
            m_readRow = savedRead;
            throw;
        }
        m_calculating = false;
    }
    m_readRow = savedRead;
    m_calcRow = row;
    m_calcGeneration = g_dataGeneration;
}

QVariant Dataset::valueAt(int index, const Field& field)
{
    if (index < 0 || index >= int(m_view.size()))
        return QVariant();
    const int saved = m_readRow;
    m_readRow = m_view[std::size_t(index)];
    QVariant v;
    try {
        v = field.value();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return v;
}

QString Dataset::displayTextAt(int index, const Field& field)
{
    return field.displayTextOf(valueAt(index, field));
}

void Dataset::readRowAt(int index, const std::function<void()>& f)
{
    if (index < 0 || index >= int(m_view.size()))
        return;
    const int saved = m_readRow;
    m_readRow = m_view[std::size_t(index)];
    try {
        f();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
}

// ---------------------------------------------------------------------------------------------
// Search texts

SearchTexts& Dataset::searchTextsFor(const Field& field)
{
    SearchTexts* texts = nullptr;
    for (auto& t : m_searchTexts)
        if (t->field() == &field)
            texts = t.get();
    if (!texts) {
        m_searchTexts.push_back(std::make_unique<SearchTexts>(field));
        texts = m_searchTexts.back().get();
        texts->setGeneration(g_dataGeneration);
    }
    // A field that reads other rows or datasets may change with any data at all.
    if (!field.isData() && !field.isComputedFromOwnRow() && texts->generation() != g_dataGeneration) {
        texts->clear();
        texts->setGeneration(g_dataGeneration);
    }
    return *texts;
}

QString Dataset::readSearchText(const Field& field, int row)
{
    if (field.isData())
        return field.textOf(storedValue(row, field.m_column)).toUpper();
    const int saved = m_readRow;
    m_readRow = row;
    QString text;
    try {
        text = field.textOf(field.value()).toUpper();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return text;
}

const QString& Dataset::keptSearchText(SearchTexts& texts, int row)
{
    if (row == m_editRow && isEditing()) {
        // The row being edited shows its edit buffer: read, never kept.
        const int saved = m_readRow;
        m_readRow = row;
        try {
            m_liveSearchText = texts.field()->textOf(texts.field()->value()).toUpper();
        } catch (...) {
            m_readRow = saved;
            throw;
        }
        m_readRow = saved;
        return m_liveSearchText;
    }
    if (!texts.has(row))
        texts.keep(row, readSearchText(*texts.field(), row));
    return texts.text(row);
}

int Dataset::findText(const Field& field, const QString& text, bool fromBegin, int from)
{
    if (!isActive() || text.isEmpty() || &field.dataset() != this)
        return -1;
    const QString wanted = text.toUpper();
    SearchTexts& texts = searchTextsFor(field);
    for (int i = std::max(from, 0); i < int(m_view.size()); ++i) {
        const QString& t = keptSearchText(texts, m_view[std::size_t(i)]);
        if (fromBegin ? t.startsWith(wanted) : holds(t, wanted))
            return i;
    }
    return -1;
}

QString Dataset::searchText(const Field& field)
{
    const int row = activeRow();
    if (!isActive() || row < 0 || &field.dataset() != this)
        return QString();
    return keptSearchText(searchTextsFor(field), row);
}

bool Dataset::prepareSearchTexts(const Field& field, int rows)
{
    if (!isActive() || &field.dataset() != this)
        return true;
    SearchTexts& texts = searchTextsFor(field);
    int row = texts.firstMissing();
    for (int done = 0; row < m_rowCount; ++row) {
        if (m_deleted[std::size_t(row)] || texts.has(row) || (row == m_editRow && isEditing()))
            continue;
        if (done == rows)
            break;
        texts.keep(row, readSearchText(field, row));
        ++done;
    }
    texts.setFirstMissing(row);
    return row >= m_rowCount;
}

// ---------------------------------------------------------------------------------------------
// Order, sort and filter

void Dataset::setSortFields(const QList<SortField>& fields)
{
    m_sortFields = fields;
    if (isActive()) {
        const int row = currentRow();
        rebuildOrder();
        const int pos = row >= 0 ? viewPosition(row) : -1;
        m_cursor = pos >= 0 ? pos : (m_view.empty() ? -1 : 0);
        notifyDataSetChanged();
    }
}

int Dataset::compareRows(int a, int b)
{
    for (const SortField& sf : m_sortFields) {
        Field* f = findField(sf.field);
        if (!f)
            continue;
        const int saved = m_readRow;
        m_readRow = a;
        const QVariant va = f->value();
        m_readRow = b;
        const QVariant vb = f->value();
        m_readRow = saved;
        int c = 0;
        if (!va.isValid() || !vb.isValid()) {
            c = va.isValid() == vb.isValid() ? 0 : (va.isValid() ? 1 : -1);
        } else if (isTextual(*f)) {
            c = m_collator->compare(va.toString(), vb.toString());
        } else if (f->kind() == FieldKind::Money) {
            const Money ma = va.value<Money>();
            const Money mb = vb.value<Money>();
            c = ma < mb ? -1 : (ma == mb ? 0 : 1);
        } else if (f->kind() == FieldKind::DateTime) {
            const QDateTime da = va.toDateTime();
            const QDateTime db = vb.toDateTime();
            c = da < db ? -1 : (da == db ? 0 : 1);
        } else {
            const qint64 ia = va.toLongLong();
            const qint64 ib = vb.toLongLong();
            c = ia < ib ? -1 : (ia == ib ? 0 : 1);
        }
        if (c != 0)
            return sf.descending ? -c : c;
    }
    return 0;
}

bool Dataset::rowLess(int a, int b)
{
    return compareRows(a, b) < 0;
}

void Dataset::rebuildOrder()
{
    m_order.clear();
    m_order.reserve(std::size_t(m_rowCount));
    for (int r = 0; r < m_rowCount; ++r)
        if (!m_deleted[std::size_t(r)])
            m_order.push_back(r);
    if (!m_sortFields.isEmpty() && m_order.size() > 1) {
        // Turn every sort field into one integer per row, then sort the rows by those keys:
        // text is ranked once per distinct value with the collation's sort keys.
        struct Key
        {
            std::vector<qint64> values;
            bool descending = false;
        };
        std::vector<Key> keys;
        const int saved = m_readRow;
        for (const SortField& sf : m_sortFields) {
            Field* f = findField(sf.field);
            if (!f)
                continue;
            Key key;
            key.descending = sf.descending;
            key.values.assign(std::size_t(m_rowCount), std::numeric_limits<qint64>::min());
            if (isTextual(*f)) {
                QHash<QString, int> distinct;
                std::vector<QString> texts;
                std::vector<int> ids(std::size_t(m_rowCount), -1);
                for (int r : m_order) {
                    m_readRow = r;
                    const QVariant v = f->value();
                    if (!v.isValid())
                        continue;
                    const QString t = v.toString();
                    auto it = distinct.find(t);
                    if (it == distinct.end()) {
                        it = distinct.insert(t, int(texts.size()));
                        texts.push_back(t);
                    }
                    ids[std::size_t(r)] = *it;
                }
                std::vector<QCollatorSortKey> sortKeys;
                sortKeys.reserve(texts.size());
                for (const QString& t : texts)
                    sortKeys.push_back(m_collator->sortKey(t));
                std::vector<int> byKey(texts.size());
                for (std::size_t i = 0; i < byKey.size(); ++i)
                    byKey[i] = int(i);
                std::sort(byKey.begin(), byKey.end(), [&](int a, int b) {
                    return sortKeys[std::size_t(a)].compare(sortKeys[std::size_t(b)]) < 0;
                });
                std::vector<qint64> rank(texts.size());
                qint64 current = 0;
                for (std::size_t i = 0; i < byKey.size(); ++i) {
                    if (i > 0 &&
                        sortKeys[std::size_t(byKey[i - 1])].compare(sortKeys[std::size_t(byKey[i])]) != 0)
                        ++current;
                    rank[std::size_t(byKey[i])] = current;
                }
                for (int r : m_order)
                    if (ids[std::size_t(r)] >= 0)
                        key.values[std::size_t(r)] = rank[std::size_t(ids[std::size_t(r)])];
            } else {
                for (int r : m_order) {
                    m_readRow = r;
                    const QVariant v = f->value();
                    if (!v.isValid())
                        continue;
                    if (f->kind() == FieldKind::Money)
                        key.values[std::size_t(r)] = v.value<Money>().units();
                    else if (f->kind() == FieldKind::DateTime)
                        key.values[std::size_t(r)] = secondsOf(v.toDateTime());
                    else
                        key.values[std::size_t(r)] = v.toLongLong();
                }
            }
            keys.push_back(std::move(key));
        }
        m_readRow = saved;
        std::stable_sort(m_order.begin(), m_order.end(), [&keys](int a, int b) {
            for (const Key& k : keys) {
                const qint64 va = k.values[std::size_t(a)];
                const qint64 vb = k.values[std::size_t(b)];
                if (va != vb)
                    return k.descending ? va > vb : va < vb;
            }
            return false;
        });
    }
    rebuildView();
}

bool Dataset::rowPassesFilter(int row)
{
    if (!m_filtered || (!m_filterHandler && !m_filterExpression))
        return true;
    const int saved = m_readRow;
    m_readRow = row;
    bool accept = true;
    try {
        if (m_filterExpression)
            accept = m_filterExpression->matches(*this);
        if (accept && m_filterHandler)
            accept = m_filterHandler(*this);
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return accept;
}

void Dataset::rebuildView()
{
    if (!m_filtered || (!m_filterHandler && !m_filterExpression)) {
        m_view = m_order;
    } else {
        m_view.clear();
        for (int r : m_order)
            if (r == m_editRow || rowPassesFilter(r))
                m_view.push_back(r);
    }
    invalidatePositions();
}

int Dataset::viewPosition(int row) const
{
    if (!m_positionsValid) {
        m_positions.assign(std::size_t(m_rowCount), -1);
        for (std::size_t i = 0; i < m_view.size(); ++i)
            m_positions[std::size_t(m_view[i])] = int(i);
        m_positionsValid = true;
    }
    if (row < 0 || row >= int(m_positions.size()))
        return -1;
    return m_positions[std::size_t(row)];
}

void Dataset::placeRowInOrder(int row)
{
    // Take the row out and put it back where the sort wants it; the rest keeps its order.
    // Unsorted, a row stays where it was edited or inserted.
    if (m_sortFields.isEmpty())
        return;
    auto it = std::find(m_order.begin(), m_order.end(), row);
    if (it != m_order.end())
        m_order.erase(it);
    if (m_sortFields.isEmpty()) {
        m_order.push_back(row);
    } else {
        auto pos = std::upper_bound(m_order.begin(), m_order.end(), row,
                                    [this](int a, int b) { return compareRows(a, b) < 0; });
        m_order.insert(pos, row);
    }
    if (!m_filtered) {
        m_view = m_order; // unfiltered, the view is the order
    } else {
        std::vector<quint8> shown(std::size_t(m_rowCount), 0);
        for (int r : m_view)
            shown[std::size_t(r)] = 1;
        shown[std::size_t(row)] = 1;
        m_view.clear();
        for (int r : m_order)
            if (shown[std::size_t(r)])
                m_view.push_back(r);
    }
    invalidatePositions();
}

void Dataset::setOnFilterRecord(FilterHandler handler)
{
    m_filterHandler = std::move(handler);
    if (isActive() && m_filtered) {
        rebuildView();
        setCursor(m_view.empty() ? -1 : 0, false);
        notifyDataSetChanged();
    }
}

void Dataset::setFilter(const QString& expression)
{
    std::unique_ptr<FilterExpression> parsed;
    if (!expression.trimmed().isEmpty())
        parsed = std::make_unique<FilterExpression>(expression);
    m_filterText = expression;
    m_filterExpression = std::move(parsed);
    if (isActive() && m_filtered) {
        rebuildView();
        setCursor(m_view.empty() ? -1 : 0, false);
        notifyDataSetChanged();
    }
}

void Dataset::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    if (isActive())
        checkBrowseMode();
    m_filtered = filtered;
    if (isActive()) {
        const int row = currentRow();
        rebuildView();
        const int pos = row >= 0 ? viewPosition(row) : -1;
        m_cursor = pos >= 0 ? pos : (m_view.empty() ? -1 : 0);
        m_bof = m_eof = m_view.empty();
        notifyDataSetChanged();
        doAfterScroll();
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation

void Dataset::checkActive() const
{
    if (!isActive())
        throw DatabaseError(QStringLiteral("%1: набор данных закрыт.").arg(m_name));
}

void Dataset::setCursor(int index, bool notifyScroll)
{
    const int old = m_cursor;
    m_cursor = index;
    if (notifyScroll && old != index)
        notifyScrolled(index - old);
}

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    setCursor(m_view.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.empty();
    doAfterScroll();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    setCursor(m_view.empty() ? -1 : int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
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

int Dataset::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    m_bof = m_eof = false;
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int target = m_cursor + distance;
    int index = target;
    if (target < 0) {
        index = 0;
        m_bof = true;
    } else if (target >= int(m_view.size())) {
        index = int(m_view.size()) - 1;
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
    if (recNo < 1 || recNo > int(m_view.size()))
        return;
    moveBy(recNo - 1 - m_cursor);
}

Dataset::Bookmark Dataset::bookmark() const
{
    const int row = currentRow();
    if (row < 0)
        return {};
    return {row, m_generation};
}

bool Dataset::bookmarkValid(const Bookmark& bookmark) const
{
    return isActive() && bookmark.row >= 0 && bookmark.generation == m_generation &&
           bookmark.row < m_rowCount && !m_deleted[std::size_t(bookmark.row)] &&
           viewPosition(bookmark.row) >= 0;
}

void Dataset::gotoBookmark(const Bookmark& bookmark)
{
    checkActive();
    if (bookmark.generation != m_generation || bookmark.row < 0 || bookmark.row >= m_rowCount)
        throw DatabaseError(QStringLiteral("%1: запись не найдена.").arg(m_name));
    const int pos = viewPosition(bookmark.row);
    if (pos < 0)
        throw DatabaseError(QStringLiteral("%1: запись не найдена.").arg(m_name));
    checkBrowseMode();
    m_bof = m_eof = false;
    if (pos != m_cursor) {
        setCursor(pos);
        doAfterScroll();
    }
}

// ---------------------------------------------------------------------------------------------
// Locate and lookup

Dataset::IndexKey Dataset::indexKey(const Field& field, const QVariant& value, bool caseInsensitive) const
{
    IndexKey key;
    if (!value.isValid())
        return key;
    QVariant v = value;
    if (field.isData()) {
        const int type = value.typeId();
        const bool native = (field.kind() == FieldKind::Integer && type == QMetaType::LongLong) ||
                            (field.kind() == FieldKind::Text && type == QMetaType::QString);
        if (!native) {
            try {
                v = field.convert(value);
            } catch (const DatabaseError&) {
                return key; // a value of another kind matches nothing
            }
        }
    }
    key.valid = v.isValid();
    switch (field.kind()) {
    case FieldKind::Integer:
        key.number = v.toLongLong();
        break;
    case FieldKind::Money:
        key.number = v.value<Money>().units();
        break;
    case FieldKind::DateTime:
        key.number = secondsOf(v.toDateTime());
        break;
    default:
        key.text = caseInsensitive ? v.toString().toCaseFolded() : v.toString();
        break;
    }
    return key;
}

bool Dataset::isNumericKey(const Field& field)
{
    return field.isData() && field.kind() != FieldKind::Text && field.kind() != FieldKind::Binary;
}

Dataset::Index& Dataset::indexFor(const Field& field, bool caseInsensitive)
{
    for (auto& index : m_indexes)
        if (index->field == &field && index->caseInsensitive == caseInsensitive)
            return *index;
    auto index = std::make_unique<Index>();
    index->field = &field;
    index->caseInsensitive = caseInsensitive;
    index->numeric = isNumericKey(field);
    if (index->numeric) {
        const Column& c = m_columns[std::size_t(field.m_column)];
        index->numbers.reserve(qsizetype(m_order.size()));
        for (int r : m_order)
            if (!c.nulls[std::size_t(r)])
                index->numbers.insert(c.numbers[std::size_t(r)], r);
    } else {
        index->texts.reserve(qsizetype(m_order.size()));
        for (int r : m_order)
            if (const QVariant v = indexedValue(field, r); v.isValid())
                index->add(indexKey(field, v, caseInsensitive), r);
    }
    m_indexes.push_back(std::move(index));
    return *m_indexes.back();
}

QVariant Dataset::indexedValue(const Field& field, int row)
{
    if (field.isData())
        return storedValue(row, field.m_column);
    const int saved = m_readRow;
    m_readRow = row;
    const QVariant v = field.value();
    m_readRow = saved;
    return v;
}

void Dataset::indexAddRow(int row)
{
    for (auto& index : m_indexes)
        if (const QVariant v = indexedValue(*index->field, row); v.isValid())
            index->add(indexKey(*index->field, v, index->caseInsensitive), row);
}

void Dataset::indexRemoveRow(int row)
{
    for (auto& index : m_indexes)
        if (const QVariant v = indexedValue(*index->field, row); v.isValid())
            index->remove(indexKey(*index->field, v, index->caseInsensitive), row);
}

void Dataset::dropIndexes()
{
    m_indexes.clear();
}

bool Dataset::locate(const QString& fieldName, const QVariant& value, LocateOptions options)
{
    checkActive();
    const Field* field = fieldByName(fieldName);
    const bool caseInsensitive = (options & CaseInsensitive) && isTextual(*field);
    int found = -1;
    if ((options & PartialKey) && isTextual(*field)) {
        // Starts-with matching walks the rows in their shown order.
        const QString wanted = value.toString();
        for (std::size_t i = 0; i < m_view.size(); ++i) {
            const QString text = field->textOf(valueAt(int(i), *field));
            if (text.startsWith(wanted, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)) {
                found = int(i);
                break;
            }
        }
    } else if (!field->isData()) {
        const QString wanted = field->textOf(value);
        for (std::size_t i = 0; i < m_view.size(); ++i) {
            if (QString::compare(field->textOf(valueAt(int(i), *field)), wanted,
                                 caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0) {
                found = int(i);
                break;
            }
        }
    } else {
        if (isEditing())
            checkBrowseMode();
        const IndexKey key = indexKey(*field, value, caseInsensitive);
        if (!key.valid)
            return false;
        indexFor(*field, caseInsensitive).forEachRow(key, [&](int r) {
            const int pos = viewPosition(r);
            if (pos >= 0 && (found < 0 || pos < found))
                found = pos;
        });
    }
    if (found < 0)
        return false;
    checkBrowseMode();
    m_bof = m_eof = false;
    if (found != m_cursor) {
        setCursor(found);
        doAfterScroll();
    }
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

int Dataset::lookupRow(const Field& keyField, const QVariant& keyValue)
{
    if (!isActive() || !keyValue.isValid() || !keyField.isData())
        return -1;
    const IndexKey key = indexKey(keyField, keyValue, false);
    if (!key.valid)
        return -1;
    int best = -1;
    int bestPos = std::numeric_limits<int>::max();
    int count = 0;
    const Index& index = indexFor(keyField, false);
    index.forEachRow(key, [&](int r) {
        if (++count == 1) {
            best = r;
            return;
        }
        // Several rows hold the value: the first in the shown order wins.
        if (count == 2)
            bestPos = viewPosition(best) < 0 ? std::numeric_limits<int>::max() : viewPosition(best);
        const int pos = viewPosition(r);
        if (pos >= 0 && pos < bestPos) {
            bestPos = pos;
            best = r;
        }
    });
    return best;
}

QVariant Dataset::lookup(const Field& keyField, const QVariant& keyValue, const Field& result)
{
    const int row = lookupRow(keyField, keyValue);
    if (row < 0)
        return QVariant();
    if (result.isData())
        return storedValue(row, result.m_column);
    const int saved = m_readRow;
    m_readRow = row;
    QVariant v;
    try {
        v = result.value();
    } catch (...) {
        m_readRow = saved;
        throw;
    }
    m_readRow = saved;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Editing

void Dataset::checkCanModify() const
{
    checkActive();
    if (m_readOnly)
        throw DatabaseError(DatabaseError::Reason::ReadOnly, QString());
}

void Dataset::beginInsert(bool appendAtEnd)
{
    checkCanModify();
    checkBrowseMode();
    const int row = addPhysicalRow();
    for (Column& c : m_columns)
        c.nulls[std::size_t(row)] = 1;
    int index = appendAtEnd ? int(m_view.size()) : std::max(m_cursor, 0);
    if (appendAtEnd) {
        m_order.push_back(row);
    } else {
        const int before = currentRow();
        auto it = before >= 0 ? std::find(m_order.begin(), m_order.end(), before) : m_order.end();
        m_order.insert(it, row);
    }
    m_view.insert(m_view.begin() + index, row);
    invalidatePositions();
    m_editRow = row;
    m_buffer.assign(m_columns.size(), QVariant());
    m_modified = false;
    m_state = State::Insert;
    m_cursor = index;
    m_bof = m_eof = false;
    ++g_dataGeneration;
    invalidateCalculated();
    // The master's linked values go into the new row.
    if (m_masterLink && m_masterLink->dataset()) {
        for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
            if (Field* f = findField(m_detailFields[i]); f && f->isData())
                m_buffer[std::size_t(f->m_column)] = f->convert(masterValue(m_masterFields[i]));
        }
    }
    notifyEditingChanged();
    notifyDataSetChanged();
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
    if (m_view.empty()) {
        append();
        return;
    }
    const int row = currentRow();
    m_buffer.resize(m_columns.size());
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = storedValue(row, int(c));
    m_editRow = row;
    m_modified = false;
    m_state = State::Edit;
    notifyEditingChanged();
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
    notifyUpdateData();
    notifyCheckBrowseMode();
    if (beforePost)
        beforePost(*this);
    if (!isEditing())
        return; // a detail saved this row first, as its master
    checkRequiredFields();
    if (!postMasterFirst())
        return;
    InternalPost();
    const bool saved = m_rowSaved;
    if (isEditing())
        finishEditing(); // a write step that neither wrote nor undid leaves the row as stored
    notifyEditingChanged();
    notifyDataSetChanged();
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
        if (!f->isData() || !f->isRequired() || m_buffer[std::size_t(f->m_column)].isValid())
            continue;
        if (m_detailFields.contains(f->fieldName(), Qt::CaseInsensitive) && m_masterLink &&
            m_masterLink->dataset())
            continue; // taken from the master when the row is written
        forEachLink([&f](DataLink* link) { link->focusControl(f.get()); });
        throw DatabaseError(DatabaseError::Reason::Required, f->displayLabel());
    }
}

bool Dataset::postMasterFirst()
{
    // A detail row is never written without its master: a master that is being inserted is
    // saved first, so that its key goes into the linked fields.
    Dataset* master = m_masterLink ? m_masterLink->dataset() : nullptr;
    if (!master || m_masterFields.isEmpty())
        return true;
    if (master->isActive() && master->state() == State::Insert) {
        bool saved = false;
        {
            const QScopedValueRollback following(m_postingMaster, true);
            master->post();
            saved = master->lastPostSaved();
        }
        if (!saved) {
            // The master's save was refused and reported; its row is gone, and so is this one.
            cancel();
            masterChanged();
            return false;
        }
        for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
            if (Field* f = findField(m_detailFields[i]); f && f->isData())
                m_buffer[std::size_t(f->m_column)] = f->convert(masterValue(m_masterFields[i]));
        }
        m_loadedMasterValue = masterValue(m_masterFields.first());
        m_masterValueLoaded = true;
    }
    for (int i = 0; i < m_detailFields.size(); ++i) {
        const Field* f = findField(m_detailFields[i]);
        if (f && f->isData() && !m_buffer[std::size_t(f->m_column)].isValid())
            throw DatabaseError(DatabaseError::Reason::Required, f->displayLabel());
    }
    return true;
}

void Dataset::InternalPost()
{
    writeRow();
    commitEditBuffer();
}

QString Dataset::writeTable() const
{
    if (m_table.isEmpty())
        throw DatabaseError(
            QStringLiteral("%1: запрос читает несколько таблиц, изменения записать некуда.").arg(m_name));
    return m_table;
}

namespace {

QVariant storageValue(const QVariant& value)
{
    if (!value.isValid())
        return QVariant();
    if (value.typeId() == qMetaTypeId<Money>())
        return QVariant(value.value<Money>().units());
    if (value.typeId() == QMetaType::QDateTime)
        return QVariant(dateTimeToStorage(value.toDateTime()));
    return value;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

void Dataset::runUpdateSql(const QString& sql, bool withNew)
{
    Statement st(*m_connection, sql);
    const QStringList names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i];
        bool old = false;
        if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            name = name.mid(4);
            old = true;
        }
        Field* f = findField(name);
        QVariant v;
        if (f && f->isData()) {
            if (old || !withNew)
                v = m_state == State::Insert ? QVariant() : storedValue(m_editRow, f->m_column);
            else
                v = m_buffer[std::size_t(f->m_column)];
        } else {
            v = m_params.value(name.toLower());
        }
        st.bindAt(i + 1, storageValue(v));
    }
    st.exec();
}

DatabaseError Dataset::namedError(const DatabaseError& error) const
{
    // The engine names a column by its name; the user knows it by its title.
    if (error.reason() == DatabaseError::Reason::Required && !error.subject().isEmpty())
        if (const Field* f = findField(error.subject()))
            return error.withSubject(f->displayLabel());
    return error;
}

void Dataset::checkRowUnchanged()
{
    // Inside the write transaction: the row in the file must still hold every value this
    // dataset read, or another program changed or deleted it since.
    if (m_table.isEmpty() || !m_keyField)
        return;
    QStringList columns;
    std::vector<const Field*> fields;
    for (const auto& f : m_fields) {
        if (!f->isData())
            continue;
        columns << quoted(f->fieldName());
        fields.push_back(f.get());
    }
    Statement st(*m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                    .arg(columns.join(QLatin1String(", ")), quoted(m_table),
                                         quoted(m_keyField->fieldName())));
    st.bindAt(1, storageValue(storedValue(m_editRow, m_keyField->m_column)));
    if (!st.next())
        throw DatabaseError(DatabaseError::Reason::Changed, QString());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QVariant inFile = storageValue(readColumn(st, int(i), fields[i]->kind()));
        const QVariant read = storageValue(storedValue(m_editRow, fields[i]->m_column));
        if (inFile.isValid() != read.isValid() || inFile != read)
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
    }
}

void Dataset::writeRow()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1: не задано соединение с базой данных.").arg(m_name));
    BusyScope busy;
    try {
        WriteTransaction transaction(*m_connection);
        writeRowStatements();
        transaction.commit();
    } catch (const DatabaseError& e) {
        throw namedError(e);
    }
}

void Dataset::writeRowStatements()
{
    const bool inserting = m_state == State::Insert;
    if (!inserting)
        checkRowUnchanged();
    if (m_hasUpdateSql) {
        const QString& sql = inserting ? m_updateSql.insertSql : m_updateSql.modifySql;
        if (sql.trimmed().isEmpty())
            throw DatabaseError(QStringLiteral("%1: для записи изменений нет запроса.").arg(m_name));
        runUpdateSql(sql, true);
        if (!inserting && m_connection->changes() == 0)
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
    } else {
        const QString table = writeTable();
        if (inserting) {
            QStringList columns;
            QStringList marks;
            std::vector<QVariant> values;
            for (auto& f : m_fields) {
                if (!f->isData() || f->isKey())
                    continue;
                columns << quoted(f->fieldName());
                marks << QStringLiteral("?");
                values.push_back(storageValue(m_buffer[std::size_t(f->m_column)]));
            }
            const QString sql = columns.isEmpty()
                                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table))
                                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(quoted(table), columns.join(QLatin1String(", ")),
                                               marks.join(QLatin1String(", ")));
            Statement st(*m_connection, sql);
            for (std::size_t i = 0; i < values.size(); ++i)
                st.bindAt(int(i) + 1, values[i]);
            st.exec();
        } else {
            if (!m_keyField)
                throw DatabaseError(QStringLiteral("%1: у таблицы нет ключа, запись не найти.").arg(m_name));
            QStringList sets;
            std::vector<QVariant> values;
            for (auto& f : m_fields) {
                if (!f->isData() || f->isKey())
                    continue;
                const QVariant now = m_buffer[std::size_t(f->m_column)];
                const QVariant before = storedValue(m_editRow, f->m_column);
                if (now == before && now.isValid() == before.isValid())
                    continue;
                sets << quoted(f->fieldName()) + QStringLiteral(" = ?");
                values.push_back(storageValue(now));
            }
            if (!sets.isEmpty()) {
                Statement st(*m_connection, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                                .arg(quoted(table), sets.join(QLatin1String(", ")),
                                                     quoted(m_keyField->fieldName())));
                std::size_t i = 0;
                for (; i < values.size(); ++i)
                    st.bindAt(int(i) + 1, values[i]);
                st.bindAt(int(i) + 1, storageValue(storedValue(m_editRow, m_keyField->m_column)));
                st.exec();
                if (m_connection->changes() == 0)
                    throw DatabaseError(DatabaseError::Reason::Changed, QString());
            }
        }
    }
    // The key the database assigned to a new row.
    if (inserting && m_keyField && !m_buffer[std::size_t(m_keyField->m_column)].isValid())
        m_buffer[std::size_t(m_keyField->m_column)] = QVariant(m_connection->lastInsertId());
}

void Dataset::commitEditBuffer()
{
    m_rowSaved = true;
    const int row = m_editRow;
    indexRemoveRow(row);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        storeValue(row, int(c), m_buffer[c]);
    finishEditing();
    indexAddRow(row);
    for (auto& texts : m_searchTexts)
        texts->forget(row);
    ++g_dataGeneration;
    invalidateCalculated();
    placeRowInOrder(row);
    const int pos = viewPosition(row);
    m_cursor = pos >= 0 ? pos : std::min(m_cursor, int(m_view.size()) - 1);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    {
        const QScopedValueRollback dropping(m_cancellingInsert, m_state == State::Insert);
        notifyCheckBrowseMode();
    }
    if (m_state == State::Insert) {
        const int row = m_editRow;
        m_deleted[std::size_t(row)] = 1;
        m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
        m_view.erase(std::remove(m_view.begin(), m_view.end(), row), m_view.end());
        invalidatePositions();
        if (m_cursor >= int(m_view.size()))
            m_cursor = int(m_view.size()) - 1;
    }
    finishEditing();
    ++g_dataGeneration;
    invalidateCalculated();
    notifyEditingChanged();
    notifyDataSetChanged();
}

void Dataset::remove()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    checkCanModify();
    if (m_view.empty())
        throw DatabaseError(QStringLiteral("%1: нет записи для удаления.").arg(m_name));
    notifyCheckBrowseMode();
    if (beforeDelete)
        beforeDelete(*this);
    if (m_state == State::Edit) {
        finishEditing();
        notifyEditingChanged();
    }
    InternalDelete();
    notifyDataSetChanged();
    if (afterDelete)
        afterDelete(*this);
    doAfterScroll();
}

void Dataset::InternalDelete()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1: не задано соединение с базой данных.").arg(m_name));
    const int row = currentRow();
    if (row < 0)
        return;
    {
        BusyScope busy;
        m_editRow = row; // the OLD_ values come from the stored row
        if (m_hasUpdateSql) {
            if (m_updateSql.deleteSql.trimmed().isEmpty())
                throw DatabaseError(QStringLiteral("%1: для удаления нет запроса.").arg(m_name));
            try {
                runUpdateSql(m_updateSql.deleteSql, false);
            } catch (...) {
                m_editRow = -1;
                throw;
            }
        } else {
            m_editRow = -1;
            const QString table = writeTable();
            if (!m_keyField)
                throw DatabaseError(QStringLiteral("%1: у таблицы нет ключа, запись не найти.").arg(m_name));
            Statement st(*m_connection, QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                            .arg(quoted(table), quoted(m_keyField->fieldName())));
            st.bindAt(1, storageValue(storedValue(row, m_keyField->m_column)));
            st.exec();
        }
        m_editRow = -1;
    }
    indexRemoveRow(row);
    m_deleted[std::size_t(row)] = 1;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    m_view.erase(m_view.begin() + m_cursor);
    invalidatePositions();
    ++g_dataGeneration;
    invalidateCalculated();
    if (m_cursor >= int(m_view.size()))
        m_cursor = int(m_view.size()) - 1;
    m_bof = m_eof = m_view.empty();
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    QVariant key;
    if (m_keyField && currentRow() >= 0)
        key = storedValue(currentRow(), m_keyField->m_column);
    const int oldCursor = m_cursor;
    loadRows(false);
    int pos = -1;
    if (key.isValid()) {
        indexFor(*m_keyField, false).forEachRow(indexKey(*m_keyField, key, false), [&](int r) {
            if (int p = viewPosition(r); p >= 0 && (pos < 0 || p < pos))
                pos = p;
        });
    }
    if (pos < 0)
        pos = m_view.empty() ? -1 : std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    m_cursor = pos;
    m_bof = m_eof = m_view.empty();
    notifyDataSetChanged();
    doAfterScroll();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    notifyUpdateData();
    if (m_modified)
        post();
    else
        cancel();
}

// ---------------------------------------------------------------------------------------------
// Notifications

template <typename F> void Dataset::forEachLink(F&& f)
{
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* source : sources)
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            source->forEachLink(f);
}

void Dataset::disableControls()
{
    ++m_disableCount;
}

void Dataset::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        forEachLink([](DataLink* link) { link->dataSetChanged(); });
    }
}

void Dataset::notifyActiveChanged()
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    forEachLink([](DataLink* link) { link->activeChanged(); });
}

void Dataset::notifyDataSetChanged()
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    forEachLink([](DataLink* link) { link->dataSetChanged(); });
}

void Dataset::notifyScrolled(int distance)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    forEachLink([distance](DataLink* link) { link->dataSetScrolled(distance); });
}

void Dataset::notifyRecordChanged(Field* field)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    forEachLink([field](DataLink* link) { link->recordChanged(field); });
}

void Dataset::notifyEditingChanged()
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    forEachLink([](DataLink* link) { link->editingChanged(); });
}

void Dataset::notifyUpdateData()
{
    forEachLink([](DataLink* link) { link->updateData(); });
}

void Dataset::notifyCheckBrowseMode()
{
    forEachLink([](DataLink* link) { link->checkBrowseMode(); });
}

void Dataset::notifyLayoutChanged()
{
    forEachLink([](DataLink* link) { link->layoutChanged(); });
}

void Dataset::doAfterScroll()
{
    if (afterScroll)
        afterScroll(*this);
}

// ---------------------------------------------------------------------------------------------
// Master-detail

void Dataset::setMasterSource(DataSource* source, const QString& masterFields, const QString& detailFields)
{
    if (!m_masterLink)
        m_masterLink = std::make_unique<MasterLink>(*this);
    m_masterFields = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_detailFields = detailFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_masterValueLoaded = false;
    m_masterLink->setDataSource(source);
}

DataSource* Dataset::masterSource() const
{
    return m_masterLink ? m_masterLink->dataSource() : nullptr;
}

QVariant Dataset::masterValue(const QString& name) const
{
    Dataset* master = m_masterLink ? m_masterLink->dataset() : nullptr;
    if (!master || !master->isActive())
        return QVariant();
    Field* f = master->findField(name);
    return f ? f->value() : QVariant();
}

void Dataset::masterChanged()
{
    if (!isActive() || m_masterFields.isEmpty() || m_postingMaster)
        return;
    const QVariant now = masterValue(m_masterFields.first());
    if (m_masterValueLoaded && now == m_loadedMasterValue && now.isValid() == m_loadedMasterValue.isValid())
        return;
    checkBrowseMode();
    loadRows(false);
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyDataSetChanged();
    doAfterScroll();
}

} // namespace arenda
