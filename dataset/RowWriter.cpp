/*
 * Turns the values of a row into an INSERT, UPDATE or DELETE and runs it in a write transaction.
 * insert, update and remove wrap their work in inTransaction; update first compares the row with
 * the database under the same lock. The row methods then choose: with m_target.updateSql set,
 * runUpdateSql binds the dataset's own statement by parameter names, otherwise the dialect writes
 * the statement and values are bound by position. Values pass through RowStore::toStorage before
 * they are bound.
 */
#include "dataset/RowWriter.h"

#include "dataset/DatabaseError.h"
#include "dataset/Field.h"
#include "dataset/RowStore.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

namespace arenda {

namespace {

// Two nulls are equal, but null differs from an empty text or 0, so turning one into the other
// counts as a change.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isValid() == b.isValid() && a == b;
}

} // namespace

RowWriter::RowWriter(SqlConnection& connection, Target target)
    : m_connection(connection), m_target(std::move(target))
{}

// The transaction object is destroyed as the exception leaves the try block, so its rollback is
// done before named runs. If a transaction was already open, committing and rolling back are left
// to its owner.
template <typename F> void RowWriter::inTransaction(F&& write)
{
    BusyScope busy;
    try {
        WriteTransaction transaction(m_connection);
        write();
        transaction.commit();
    } catch (const DatabaseError& e) {
        throw named(e);
    }
}

QVariant RowWriter::insert(const std::vector<QVariant>& values)
{
    QVariant key;
    inTransaction([&] { key = insertRow(values); });
    return key;
}

void RowWriter::update(const std::vector<QVariant>& before, const std::vector<QVariant>& after)
{
    // Check and write share one transaction: its write lock keeps other programs from changing the
    // row between them.
    inTransaction([&] {
        checkRowUnchanged(before);
        updateRow(before, after);
    });
}

void RowWriter::remove(const std::vector<QVariant>& before)
{
    inTransaction([&] { removeRow(before); });
}

// Called only when a statement has to be made for the table, so a dataset with its own update
// statements may read several tables.
const QString& RowWriter::writeTable() const
{
    if (m_target.table.isEmpty())
        throw DatabaseError(QStringLiteral("%1: запрос читает несколько таблиц, изменения записать некуда.")
                                .arg(m_target.datasetName));
    return m_target.table;
}

const Field& RowWriter::keyField() const
{
    if (!m_target.key)
        throw DatabaseError(
            QStringLiteral("%1: у таблицы нет ключа, запись не найти.").arg(m_target.datasetName));
    return *m_target.key;
}

// Names come from SQL parameters and engine errors, whose case need not match the field's.
const Field* RowWriter::findField(const QString& name) const
{
    for (const Field* f : m_target.fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

DatabaseError RowWriter::named(const DatabaseError& error) const
{
    // The engine names a column by its name; the user knows it by its title.
    if (error.reason() == DatabaseError::Reason::Required && !error.subject().isEmpty())
        if (const Field* f = findField(error.subject()))
            return error.withSubject(f->displayLabel());
    return error;
}

// Fills each parameter by name. For a field Price, :Price takes the value from after and
// :OLD_Price the one from before. An insert passes no before, so its OLD_ parameters are null; a
// delete passes no after, so both names read before. A name that is no field is looked up in the
// dataset's parameters.
void RowWriter::runUpdateSql(const QString& sql, const std::vector<QVariant>* before,
                             const std::vector<QVariant>* after)
{
    const std::unique_ptr<SqlStatement> st = m_connection.prepare(sql);
    const QStringList names = st->parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i];
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        if (old)
            name = name.mid(4);
        QVariant v;
        if (const Field* f = findField(name)) {
            const std::vector<QVariant>* values = old || !after ? before : after;
            v = values ? (*values)[std::size_t(f->column())] : QVariant();
        } else if (m_target.params) {
            // For a key the map lacks, value() returns an invalid QVariant, which is bound as
            // null.
            v = m_target.params->value(name.toLower());
        }
        st->bindAt(i + 1, RowStore::toStorage(v));
    }
    st->exec();
}

QVariant RowWriter::insertRow(const std::vector<QVariant>& values)
{
    const Field* key = m_target.key;
    // Decides the result: the database's key is returned only when the row came without one.
    const bool ownKey = key && values[std::size_t(key->column())].isValid();
    if (m_target.updateSql) {
        if (m_target.updateSql->insertSql.trimmed().isEmpty())
            throw DatabaseError(
                QStringLiteral("%1: для записи изменений нет запроса.").arg(m_target.datasetName));
        runUpdateSql(m_target.updateSql->insertSql, nullptr, &values);
        // Read at once, as the next insert on this connection replaces it.
        return key && !ownKey ? QVariant(m_connection.lastInsertId()) : QVariant();
    }
    const SqlDialect& dialect = m_connection.dialect();
    QStringList columns;
    std::vector<QVariant> bound;
    for (const Field* f : m_target.fields) {
        if (f == key)
            continue;
        columns << f->fieldName();
        bound.push_back(RowStore::toStorage(values[std::size_t(f->column())]));
    }
    const std::unique_ptr<SqlStatement> st =
        m_connection.prepare(dialect.insertRow(writeTable(), columns, key ? key->fieldName() : QString()));
    for (std::size_t i = 0; i < bound.size(); ++i)
        st->bindAt(int(i) + 1, bound[i]);
    // Such a dialect's statement yields the new key as a row. The key is read before stepping on,
    // and the stepping goes to the end so that the statement finishes.
    if (dialect.insertReturnsKey()) {
        QVariant assigned;
        if (st->next())
            assigned = QVariant(st->int64(0));
        while (st->next()) {
        }
        return key && !ownKey ? assigned : QVariant();
    }
    st->exec();
    return key && !ownKey ? QVariant(m_connection.lastInsertId()) : QVariant();
}

void RowWriter::checkRowUnchanged(const std::vector<QVariant>& before)
{
    // Inside the write transaction: the row in the database must still hold every value that
    // was read, or another program changed or deleted it since.
    if (m_target.table.isEmpty() || !m_target.key)
        return;
    // Selecting in the order of m_target.fields makes result column i the value of fields[i]
    // below.
    QStringList columns;
    for (const Field* f : m_target.fields)
        columns << f->fieldName();
    const std::unique_ptr<SqlStatement> st = m_connection.prepare(
        m_connection.dialect().selectRow(m_target.table, columns, m_target.key->fieldName()));
    st->bindAt(1, RowStore::toStorage(before[std::size_t(m_target.key->column())]));
    if (!st->next())
        throw DatabaseError(DatabaseError::Reason::Changed, QString());
    for (std::size_t i = 0; i < m_target.fields.size(); ++i) {
        const Field* f = m_target.fields[i];
        // Both sides are brought to their stored form, so money is compared as units and a
        // date-time as its text.
        const QVariant inDatabase = RowStore::toStorage(RowStore::fromStatement(*st, int(i), f->kind()));
        if (!sameValue(inDatabase, RowStore::toStorage(before[std::size_t(f->column())])))
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
    }
}

void RowWriter::updateRow(const std::vector<QVariant>& before, const std::vector<QVariant>& after)
{
    if (m_target.updateSql) {
        if (m_target.updateSql->modifySql.trimmed().isEmpty())
            throw DatabaseError(
                QStringLiteral("%1: для записи изменений нет запроса.").arg(m_target.datasetName));
        runUpdateSql(m_target.updateSql->modifySql, &before, &after);
        // The statement may carry conditions of its own, such as one on an OLD_ value; no row
        // changed is taken as a conflict.
        if (m_connection.changes() == 0)
            throw DatabaseError(DatabaseError::Reason::Changed, QString());
        return;
    }
    const QString& table = writeTable();
    const Field& key = keyField();
    QStringList columns;
    std::vector<QVariant> bound;
    for (const Field* f : m_target.fields) {
        const auto c = std::size_t(f->column());
        // Only changed columns are written; the key finds the row and is not set. If only Price
        // changed among Name, Price and Note, columns is [Price] and bound becomes [units, key].
        if (f == &key || sameValue(after[c], before[c]))
            continue;
        columns << f->fieldName();
        bound.push_back(RowStore::toStorage(after[c]));
    }
    // An UPDATE with no column to set would not be valid SQL.
    if (columns.isEmpty())
        return; // nothing changed
    // The key goes last because its parameter follows those of the columns.
    bound.push_back(RowStore::toStorage(before[std::size_t(key.column())]));
    const std::unique_ptr<SqlStatement> st =
        m_connection.prepare(m_connection.dialect().updateRow(table, columns, key.fieldName()));
    for (std::size_t i = 0; i < bound.size(); ++i)
        st->bindAt(int(i) + 1, bound[i]);
    st->exec();
    if (m_connection.changes() == 0)
        throw DatabaseError(DatabaseError::Reason::Changed, QString());
}

void RowWriter::removeRow(const std::vector<QVariant>& before)
{
    if (m_target.updateSql) {
        if (m_target.updateSql->deleteSql.trimmed().isEmpty())
            throw DatabaseError(QStringLiteral("%1: для удаления нет запроса.").arg(m_target.datasetName));
        runUpdateSql(m_target.updateSql->deleteSql, &before, nullptr);
        return;
    }
    const QString& table = writeTable();
    const Field& key = keyField();
    const std::unique_ptr<SqlStatement> st =
        m_connection.prepare(m_connection.dialect().deleteRow(table, key.fieldName()));
    st->bindAt(1, RowStore::toStorage(before[std::size_t(key.column())]));
    st->exec();
}

} // namespace arenda
