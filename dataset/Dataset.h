#pragma once

#include "dataset/DatabaseError.h"
#include "dataset/DatasetNotifier.h"
#include "dataset/Field.h"
#include "dataset/RowIndexes.h"
#include "dataset/RowOrder.h"
#include "dataset/RowStore.h"
#include "dataset/RowWriter.h"
#include "dataset/UpdateSql.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QCollator;

namespace arenda {

class DataSource;
class FilterExpression;
class MasterLink;
class RowReader;
class SqlConnection;

// A query or table read whole into memory when opened, with a cursor, a state, events and the
// writes of its rows back to the database. The rows live in a row store (RowStore) in the order
// of a RowOrder; RowIndexes find them by value; RowWriter writes them; the data links hear of
// every change through the DatasetNotifier. A read is all-or-nothing: the rows are read into a
// new store that replaces the old one only when the whole read succeeded.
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

    explicit Dataset(const QString& name = QString(), SqlConnection* connection = nullptr);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    SqlConnection* connection() const { return m_connection; }
    void setConnection(SqlConnection* connection) { m_connection = connection; }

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

    // Opening and state. A failed open leaves the dataset closed; a failed refresh leaves the
    // rows as they were; both raise the error.
    void open();
    void close();
    void setActive(bool active);
    // Opens the datasets in their order, reading those that depend on no other dataset side by
    // side (on a second connection to the same database when the engine gives one), so that
    // opening several large datasets takes about as long as reading the largest. What the
    // datasets do and tell on opening happens in their order, as if each were opened in turn;
    // the first that fails raises its error, and those after it stay closed.
    static void openAll(const std::vector<Dataset*>& datasets);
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
    int recordCount() const { return m_order.shownCount(); }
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
    // The shown position of the first row whose field equals the value, without moving; -1
    // when there is none. Found through the field's index.
    int indexOfValue(const Field& field, const QVariant& value);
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
    // Follows changes made elsewhere (another desk, another program) without reading every row
    // again: reads the rows with these keys anew and puts each in place as a save does — a row
    // that came is inserted where the order wants it, one that went (or no longer belongs to the
    // statement, or its filter) removed, one that changed placed anew — and its links hear each
    // as a row signal. The current row stays current while it is there (when it went, the row
    // at its place is), and the row being edited or inserted is left as it is: its key is
    // returned, for a later call. Raises the connection's error, with the rows as they were;
    // needs a key field (canRefreshRows).
    std::vector<qint64> refreshRows(const std::vector<qint64>& keys);
    bool canRefreshRows() const { return isActive() && m_keyField != nullptr && !m_sql.isEmpty(); }
    // Rows of `lookup` with these keys changed: the rows here that look them up show the new
    // values, and are placed by the order again when it sorts by them; nothing is read.
    void lookupRowsChanged(const Dataset& lookup, const std::vector<qint64>& keys);

    // Leaves edit or insert state: posts a modified row, cancels an unmodified one.
    void checkBrowseMode();
    // Whether the last post wrote its row: false when a write step refused it and undid it
    // (a guarded dataset), or when the row's master could not be saved before it.
    bool lastPostSaved() const { return m_rowSaved; }

    // A read-only dataset refuses to edit, insert and delete; controls show it read-only.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const { return isActive() && !m_readOnly; }

    void disableControls() { m_notifier.disable(); }
    void enableControls() { m_notifier.enable(); }
    bool controlsDisabled() const { return m_notifier.isDisabled(); }

    // Filtering: the handler and the expression apply while filtered is on.
    void setOnFilterRecord(FilterHandler handler);
    const FilterHandler& onFilterRecord() const { return m_filterHandler; }
    void setFilter(const QString& expression); // raises on a malformed expression
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }
    // Asks the filter about every row again (what it follows changed), keeping the current row
    // while it is still shown; filtered on or off as `filtered` says.
    void refilter(bool filtered);

    // Client-side sort, locale-aware and case-insensitive for text. A sorted dataset reads its
    // rows without the ORDER BY that ends its statement: its own order is the one shown.
    void setSortFields(const QList<SortField>& fields);
    const QList<SortField>& sortFields() const { return m_sortFields; }

    // Master-detail: the statement's parameters take the master's current fields of the same
    // name; the rows are re-read when the master row changes; a new row takes the master's
    // values of masterFields in detailFields (";"-separated lists). A detail whose rows cannot
    // be read again for another master row is closed, and the error raised.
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
    friend class DatasetLoader;

    void resolveSortKeys();
    RowOrder::Source orderSource();
    RowIndexes::ValueOf indexValues();
    QVariant valueOfRow(const Field& field, int row);

    int activeRow() const { return m_readRow >= 0 ? m_readRow : currentRow(); }
    int currentRow() const;
    bool rowPassesFilter(int row);
    void applyFilter();
    void setCursor(int index, bool notifyScroll = true);
    void moveTo(int index);
    void rowsReplaced(int keepRowAt);

    // Editing.
    void checkActive() const;
    void checkCanModify() const;
    void beginInsert(bool appendAtEnd);
    void finishEditing();
    void dropNewRow();
    std::vector<QVariant> storedRow(int row) const;
    void writeRow();
    void commitEditBuffer();
    void placeSavedRow(int row);
    // Refreshing rows: a row read again takes its place, comes or goes.
    void replaceRow(int row, const RowStore& read, int readRow);
    void addReadRow(const RowStore& read, int readRow);
    void removeReadRow(int row);
    // A row of the store goes: out of the indexes, the order and the shown rows.
    void dropStoredRow(int row);
    void followCurrentRow(int row, int oldIndex);
    void checkRequiredFields();
    bool postMasterFirst();
    void takeLinkedValues();
    bool isDroppingNewRow() const { return m_cancellingInsert; }
    RowWriter makeWriter();

    // Calculated fields.
    void ensureCalculated(int row);
    void invalidateCalculated() { m_calcRow = -2; }
    RowIndexes::TextSource textSource(const Field& field);

    void doAfterScroll();
    void masterChanged();

    // Bumped by every change of any dataset's rows, so that calculated values that read other
    // datasets are computed afresh; and by every read of rows, for bookmarks.
    static quint64 s_dataGeneration;
    static quint64 s_loadGeneration;

    QString m_name;
    SqlConnection* m_connection = nullptr;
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
    RowStore m_store;
    RowOrder m_order;
    RowIndexes m_indexes;
    quint64 m_generation = 0; // of the rows read, for bookmarks
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::vector<QVariant> m_buffer; // data-field values of the row being edited, by column
    int m_editRow = -1;
    int m_rowBeforeInsert = -1; // the store row current when the new row came; -1 when none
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

    DatasetNotifier m_notifier;
    std::unique_ptr<MasterLink> m_master;
};

} // namespace arenda
