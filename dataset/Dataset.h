#pragma once

#include "DatabaseError.h"
#include "Field.h"
#include "UpdateSql.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QCollator;

namespace arenda {

class Connection;
class DataLink;
class DataSource;
class FilterExpression;
class MasterLink;
class SearchTexts;
class Statement;

// A query or table read whole into memory when opened, with a cursor, a state, events and the
// writes of its rows back to the database. Rows are kept in typed columns; the visible order
// comes from the client-side sort and the filter.
class Dataset
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    // A remembered row. Valid while the row exists and the dataset was not re-read.
    struct Bookmark
    {
        int row = -1;
        quint64 generation = 0;
        bool isNull() const { return row < 0; }
    };

    struct SortField
    {
        QString field;
        bool descending = false;
    };

    enum LocateOption
    {
        CaseInsensitive = 0x1,
        PartialKey = 0x2
    };
    using LocateOptions = int;

    using Handler = std::function<void(Dataset&)>;
    using FilterHandler = std::function<bool(Dataset&)>;

    explicit Dataset(const QString& name = QString(), Connection* connection = nullptr);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    Connection* connection() const { return m_connection; }
    void setConnection(Connection* connection) { m_connection = connection; }

    const QString& sql() const { return m_sql; }
    void setSql(const QString& sql);
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void setUpdateSql(const UpdateSql& updateSql);
    bool hasUpdateSql() const { return m_hasUpdateSql; }
    // The key field; found from the statement's table when not set.
    void setKeyFieldName(const QString& name) { m_keyFieldName = name; }

    // Field definitions. When data fields are defined, the dataset has exactly these;
    // otherwise one field per column of the statement. Define fields while closed.
    Field* addDataField(const QString& name, FieldKind kind);
    Field* addCalculatedField(const QString& name, FieldKind kind = FieldKind::Text);
    Field* addLookupField(const QString& name, const QString& keyField, Dataset* lookupDataset,
                          const QString& lookupKeyField, const QString& resultField);

    // Opening and state.
    void open();
    void close();
    void setActive(bool active);
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const { return m_modified; }
    // No row to show and none being inserted.
    bool isEmpty() const;

    // Fields; names are matched without regard to case.
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(std::size_t(index)).get(); }
    Field* findField(const QString& name) const;
    Field* fieldByName(const QString& name) const; // raises when there is none
    Field* keyField() const { return m_keyField; }

    // Navigation.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return int(m_view.size()); }
    int recNo() const { return m_cursor + 1; } // 1-based; 0 when there is no row
    void setRecNo(int recNo);

    Bookmark bookmark() const;
    void gotoBookmark(const Bookmark& bookmark);
    bool bookmarkValid(const Bookmark& bookmark) const;
    void freeBookmark(Bookmark& bookmark) { bookmark = Bookmark(); }

    // Finds the first row (in the shown order) whose field equals the value and makes it
    // current. Exact matching by default; CaseInsensitive compares text without regard to
    // case; PartialKey matches text that starts with the value.
    bool locate(const QString& fieldName, const QVariant& value, LocateOptions options = 0);
    // The value of resultField in the row whose keyField equals keyValue, without moving.
    QVariant lookup(const QString& keyFieldName, const QVariant& keyValue, const QString& resultFieldName);
    QVariant lookup(const Field& keyField, const QVariant& keyValue, const Field& resultField);
    // Changes whenever the dataset's fields are built anew.
    quint64 fieldGeneration() const { return m_fieldGeneration; }

    // Editing.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();
    void refresh();
    // Leaves edit or insert state: posts a modified row, cancels an unmodified one.
    void checkBrowseMode();
    // Whether the last post wrote its row: false when a write step refused it and undid it
    // (a guarded dataset), or when the row's master could not be saved before it.
    bool lastPostSaved() const { return m_rowSaved; }

    // A read-only dataset refuses to edit, insert and delete; controls show it read-only.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const { return isActive() && !m_readOnly; }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Filtering: the handler and the expression apply while filtered is on.
    void setOnFilterRecord(FilterHandler handler);
    const FilterHandler& onFilterRecord() const { return m_filterHandler; }
    void setFilter(const QString& expression); // raises on a malformed expression
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }

    // Client-side sort, locale-aware and case-insensitive for text.
    void setSortFields(const QList<SortField>& fields);
    const QList<SortField>& sortFields() const { return m_sortFields; }

    // Master-detail: the statement's parameters take the master's current fields of the same
    // name; the rows are re-read when the master row changes; a new row takes the master's
    // values of masterFields in detailFields (";"-separated lists).
    void setMasterSource(DataSource* source, const QString& masterFields, const QString& detailFields);
    DataSource* masterSource() const;

    // Events.
    Handler beforePost;
    Handler afterPost;
    Handler beforeDelete;
    Handler afterDelete;
    Handler onCalcFields;
    Handler afterScroll;
    Handler onNewRecord;
    Handler afterOpen;

    // Reading a row other than the current one (for grids): index is 0-based in shown order.
    QVariant valueAt(int index, const Field& field);
    QString displayTextAt(int index, const Field& field);
    int currentIndex() const { return m_cursor; }
    // The edit row is being drawn when index == currentIndex().
    // Runs f while the fields read the row at the shown index instead of the current one.
    void readRowAt(int index, const std::function<void()>& f);

    // Searching a text within the text of a field. The upper-cased text of the field is kept per
    // row once read, and read again after its row changed (for a calculated or lookup field not
    // computed from its own row alone: after any change of data), so searches walk kept texts.
    // The shown position, from `from` on, of the first row whose upper-cased text contains the
    // upper-cased text (or starts with it); -1 when there is none or the text is empty.
    int findText(const Field& field, const QString& text, bool fromBegin, int from = 0);
    // The upper-cased text of the field in the row being read: the current row, or the row a
    // filter handler is asked about.
    QString searchText(const Field& field);
    // Reads at most `rows` texts of the field that are not kept yet; true when all are kept.
    bool prepareSearchTexts(const Field& field, int rows);

    // Used by fields.
    QVariant fieldValue(const Field& field);
    void setFieldValue(Field& field, const QVariant& value);
    // Sets a read-only field (the key after an insert, for example).
    void setFieldValueInternal(Field& field, const QVariant& value);

protected:
    // The two steps that write to the database: the pending insert or edit of the current row,
    // and the delete of the current row. Overridden by datasets that guard them.
    virtual void InternalPost();
    virtual void InternalDelete();

private:
    friend class DataSource;
    friend class MasterLink;

    struct Column
    {
        FieldKind kind = FieldKind::Text;
        std::vector<qint64> numbers;   // Integer, Money, DateTime (seconds since the epoch)
        std::vector<QString> texts;    // Text
        std::vector<QByteArray> blobs; // Binary
        std::vector<quint8> nulls;
    };

    // Building.
    void prepareFields(Statement& statement);
    void readRows(Statement& statement);
    void bindParams(Statement& statement);
    void loadRows(bool prepare);
    void resolveKeyField(Statement& statement);
    QVariant readColumn(Statement& statement, int column, FieldKind kind) const;

    // Row store.
    int addPhysicalRow();
    QVariant storedValue(int row, int column) const;
    void storeValue(int row, int column, const QVariant& value);
    int activeRow() const;
    int currentRow() const;

    // Order and view.
    void rebuildOrder();
    void rebuildView();
    bool rowPassesFilter(int row);
    void placeRowInOrder(int row);
    bool rowLess(int a, int b);
    int compareRows(int a, int b);
    int viewPosition(int row) const;
    void invalidatePositions() { m_positionsValid = false; }
    void setCursor(int index, bool notifyScroll = true);

    // Indexes for locate and lookup.
    struct IndexKey
    {
        bool valid = false;
        qint64 number = 0;
        QString text;
    };
    struct Index;
    Index& indexFor(const Field& field, bool caseInsensitive);
    int lookupRow(const Field& keyField, const QVariant& keyValue);
    static bool isNumericKey(const Field& field);
    void resolveLookup(Field& field) const;
    QVariant indexedValue(const Field& field, int row);
    void indexAddRow(int row);
    void indexRemoveRow(int row);
    void dropIndexes();
    IndexKey indexKey(const Field& field, const QVariant& value, bool caseInsensitive) const;

    // Kept search texts.
    SearchTexts& searchTextsFor(const Field& field);
    const QString& keptSearchText(SearchTexts& texts, int row);
    QString readSearchText(const Field& field, int row);

    // Editing.
    void checkActive() const;
    void checkCanModify() const;
    void beginInsert(bool appendAtEnd);
    void finishEditing();
    void writeRow();
    void writeRowStatements();
    void commitEditBuffer();
    void runUpdateSql(const QString& sql, bool withNew);
    QString writeTable() const;
    void checkRequiredFields();
    bool postMasterFirst();
    void checkRowUnchanged();
    DatabaseError namedError(const DatabaseError& error) const;

    // Calculated fields.
    void ensureCalculated(int row);
    void invalidateCalculated() { m_calcRow = -2; }

    // Notifications.
    void notifyActiveChanged();
    void notifyDataSetChanged();
    void notifyScrolled(int distance);
    void notifyRecordChanged(Field* field);
    void notifyEditingChanged();
    void notifyUpdateData();
    void notifyCheckBrowseMode();
    void notifyLayoutChanged();
    template <typename F> void forEachLink(F&& f);
    void doAfterScroll();

    void masterChanged();
    QVariant masterValue(const QString& name) const;

    QString m_name;
    Connection* m_connection = nullptr;
    QString m_sql;
    QMap<QString, QVariant> m_params; // lower-case names
    UpdateSql m_updateSql;
    bool m_hasUpdateSql = false;
    QString m_keyFieldName;

    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_definedFields = false;
    quint64 m_fieldGeneration = 0;
    Field* m_keyField = nullptr;
    QString m_table; // the one table the data fields come from; empty when several

    State m_state = State::Inactive;
    std::vector<Column> m_columns;
    std::vector<quint8> m_deleted;
    int m_rowCount = 0;
    quint64 m_generation = 0;
    std::vector<int> m_order;             // live rows in sort order
    std::vector<int> m_view;              // rows shown: m_order less the filtered-out rows
    mutable std::vector<int> m_positions; // row -> position in m_view, or -1
    mutable bool m_positionsValid = false;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::vector<QVariant> m_buffer; // data-field values of the row being edited, by column
    int m_editRow = -1;
    bool m_modified = false;
    bool m_rowSaved = false;
    bool m_readOnly = false;
    bool m_cancellingInsert = false; // dropping a row that was never saved
    int m_readRow = -1;              // row being read by valueAt or the sort, instead of the current one

    std::vector<QVariant> m_calcValues;
    int m_calcRow = -2;
    quint64 m_calcGeneration = 0;
    bool m_calculating = false;

    QList<SortField> m_sortFields;
    std::unique_ptr<QCollator> m_collator;

    FilterHandler m_filterHandler;
    QString m_filterText;
    std::unique_ptr<FilterExpression> m_filterExpression;
    bool m_filtered = false;

    std::vector<std::unique_ptr<Index>> m_indexes;
    std::vector<std::unique_ptr<SearchTexts>> m_searchTexts;
    QString m_liveSearchText; // the text of the row being edited, never kept

    std::vector<DataSource*> m_sources;
    int m_disableCount = 0;
    bool m_pendingChange = false;

    std::unique_ptr<MasterLink> m_masterLink;
    QStringList m_masterFields;
    QStringList m_detailFields;
    QVariant m_loadedMasterValue;
    bool m_masterValueLoaded = false;
    bool m_postingMaster = false; // saving the master before this row: its changes are not followed
};

} // namespace arenda
