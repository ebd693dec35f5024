#include "dataset/DatasetLoader.h"

#include "dataset/Dataset.h"
#include "dataset/FilterExpression.h"
#include "dataset/MasterLink.h"
#include "dataset/RowReader.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QCollator>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace arenda {

// A dataset read side by side with others: its reader, its rows in order when the sort reads
// only stored fields, and the error that stopped the read.
struct DatasetLoader::Job
{
    Dataset* dataset = nullptr;
    std::unique_ptr<RowReader> reader;
    bool sortWhereRead = false;
    std::unique_ptr<RowOrder> sorted;
    std::exception_ptr error;
    bool done = false; // guarded by the reading's mutex
};

std::unique_ptr<RowReader> DatasetLoader::makeReader(const Dataset& dataset)
{
    if (!dataset.m_connection)
        throw DatabaseError(QStringLiteral("%1: не задано соединение с базой данных.").arg(dataset.m_name));
    std::vector<RowReader::DataField> fields;
    if (dataset.m_definedFields)
        for (const auto& f : dataset.m_fields)
            if (f->isData())
                fields.push_back({f->fieldName(), f->kind()});
    RowReader::Parameters parameters;
    if (dataset.m_master && dataset.m_master->dataset()) {
        // A detail's parameters come from its master's current row, read on this thread.
        const MasterLink* master = dataset.m_master.get();
        parameters = [master, params = dataset.m_params](const QString& name) {
            return master->dataset()->findField(name) ? master->masterValue(name)
                                                      : params.value(name.toLower());
        };
    } else {
        parameters = [params = dataset.m_params](const QString& name) {
            return params.value(name.toLower());
        };
    }
    // A dataset that sorts its rows itself does not have the engine sort them too.
    const QString sql = dataset.m_sortFields.isEmpty()
                            ? dataset.m_sql
                            : dataset.m_connection->dialect().withoutFinalOrder(dataset.m_sql);
    return std::make_unique<RowReader>(dataset.m_name, sql, std::move(fields), std::move(parameters));
}

void DatasetLoader::read(Dataset& dataset, RowReader& reader)
{
    BusyScope busy;
    reader.read(*dataset.m_connection);
}

void DatasetLoader::prepareFields(Dataset& dataset, const RowReader& reader)
{
    auto& fields = dataset.m_fields;
    if (!dataset.m_definedFields) {
        // One field per column, in the statement's order, ahead of calculated and lookup fields.
        std::vector<std::unique_ptr<Field>> own;
        for (auto& f : fields)
            if (!f->isData())
                own.push_back(std::move(f));
        fields.clear();
        int column = 0;
        for (const RowReader::DataField& data : reader.fields()) {
            fields.push_back(std::make_unique<Field>(dataset, data.name, data.kind, FieldRole::Data));
            fields.back()->m_column = column++;
        }
        for (auto& f : own)
            fields.push_back(std::move(f));
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i]->m_index = int(i);
    }
    int slot = 0;
    for (auto& f : fields)
        if (f->isCalculated())
            f->m_calcSlot = slot++;
    dataset.m_calcValues.assign(std::size_t(slot), QVariant());
    dataset.m_table = reader.singleTable();
    resolveKeyField(dataset, reader);
    ++dataset.m_fieldGeneration;
    for (auto& f : fields)
        if (f->isLookup())
            f->resolveLookup();
    dataset.resolveSortKeys();
    if (dataset.m_filterExpression)
        dataset.m_filterExpression->bind(dataset);
}

void DatasetLoader::resolveKeyField(Dataset& dataset, const RowReader& reader)
{
    dataset.m_keyField = nullptr;
    for (auto& f : dataset.m_fields)
        f->m_key = false;
    QString keyName = dataset.m_keyFieldName;
    if (keyName.isEmpty()) {
        // The primary key of the table the data fields come from (the first column's table
        // when they come from several).
        QString table = dataset.m_table;
        if (table.isEmpty() && !reader.columns().empty())
            table = reader.columns().front().table;
        if (!table.isEmpty())
            keyName = dataset.m_connection->dialect().primaryKey(*dataset.m_connection, table);
    }
    if (keyName.isEmpty())
        return;
    if (Field* f = dataset.findField(keyName); f && f->isData()) {
        dataset.m_keyField = f;
        f->m_key = true;
        f->setReadOnly(true);
    }
}

void DatasetLoader::installRows(Dataset& dataset, RowReader& reader, RowOrder* sorted, bool opening)
{
    RowStore previous = std::move(dataset.m_store);
    dataset.m_store = std::move(reader.store());
    const Dataset::State state = dataset.m_state;
    if (opening)
        dataset.m_state = Dataset::State::Browse; // fields read the rows while they are sorted
    dataset.m_indexes.clear();
    dataset.invalidateCalculated();
    ++Dataset::s_dataGeneration;
    try {
        RowOrder order;
        if (sorted) {
            order = std::move(*sorted);
        } else {
            order.setKeys(dataset.m_order.keys());
            order.sortAll(dataset.orderSource());
        }
        std::swap(dataset.m_order, order);
        try {
            dataset.applyFilter();
        } catch (...) {
            std::swap(dataset.m_order, order);
            throw;
        }
    } catch (...) {
        // The rows as they were, or none.
        dataset.m_store = std::move(previous);
        dataset.m_state = state;
        dataset.m_indexes.clear();
        dataset.invalidateCalculated();
        throw;
    }
    dataset.m_generation = ++Dataset::s_loadGeneration;
    if (dataset.m_master)
        dataset.m_master->rowsReadForMaster();
}

void DatasetLoader::finishOpen(Dataset& dataset, RowReader& reader, RowOrder* sorted)
{
    prepareFields(dataset, reader);
    installRows(dataset, reader, sorted, true);
    const bool empty = dataset.m_order.shownCount() == 0;
    dataset.m_cursor = empty ? -1 : 0;
    dataset.m_bof = true;
    dataset.m_eof = empty;
    dataset.m_notifier.activeChanged();
    if (dataset.afterOpen)
        dataset.afterOpen(dataset);
    dataset.doAfterScroll();
}

void DatasetLoader::open(Dataset& dataset)
{
    if (dataset.isActive())
        return;
    const std::unique_ptr<RowReader> reader = makeReader(dataset);
    read(dataset, *reader);
    finishOpen(dataset, *reader, nullptr);
}

void DatasetLoader::reread(Dataset& dataset)
{
    const std::unique_ptr<RowReader> reader = makeReader(dataset);
    read(dataset, *reader);
    installRows(dataset, *reader, nullptr, false);
}

std::unique_ptr<RowReader> DatasetLoader::readRows(Dataset& dataset, const std::vector<qint64>& keys)
{
    const std::unique_ptr<RowReader> statement = makeReader(dataset);
    const SqlDialect& dialect = dataset.m_connection->dialect();
    QStringList list;
    for (const qint64 key : keys)
        list << QString::number(key);
    // The dataset's own statement, narrowed to the keys: its joins, conditions and parameters
    // decide as they do for all its rows.
    const QString sql =
        QStringLiteral("SELECT * FROM (%1) AS ByKey WHERE ByKey.%2 IN (%3)")
            .arg(dialect.withoutFinalOrder(dataset.m_sql)
                     .trimmed()
                     .remove(QRegularExpression(QStringLiteral(";\\s*$"))),
                 dialect.quoted(dataset.m_keyField->fieldName()), list.join(QLatin1String(", ")));
    std::vector<RowReader::DataField> fields;
    for (const auto& f : dataset.m_fields)
        if (f->isData())
            fields.push_back({f->fieldName(), f->kind()});
    auto reader =
        std::make_unique<RowReader>(dataset.m_name, sql, std::move(fields), statement->parameters());
    read(dataset, *reader);
    return reader;
}

// Reads the jobs side by side: a helper thread on another connection to the same database
// takes the next job not taken yet, while this thread reads jobs too and puts the rows of each
// dataset in place, in the datasets' order, as soon as they are read; so a dataset sorted by
// its lookups is sorted here while the helper still reads.
class DatasetLoader::SideBySide
{
public:
    explicit SideBySide(std::vector<Job>& jobs) : m_jobs(jobs) {}
    ~SideBySide()
    {
        // Leaving early (an error): the helper takes no more jobs and is waited for.
        m_next = m_jobs.size();
        if (m_helper)
            m_helper->wait();
    }

    void startHelper(SqlConnection& connection)
    {
        if (QThread::idealThreadCount() < 2 || m_jobs.size() < 2 || connection.inTransaction())
            return;
        m_helper.reset(QThread::create([this, &connection] {
            try {
                // Opening costs the key's derivation; meanwhile this thread reads already.
                const std::unique_ptr<SqlConnection> other = connection.openAnother();
                if (other)
                    while (readNext(*other)) {
                    }
            } catch (...) {
                // Whatever the helper does not read is read by this thread.
            }
        }));
        m_helper->start();
    }

    // Reads the next job not taken yet; false when there is none.
    bool readNext(SqlConnection& connection)
    {
        const std::size_t i = m_next++;
        if (i >= m_jobs.size())
            return false;
        Job& job = m_jobs[i];
        const std::unique_ptr<QCollator> collator = RowOrder::collator();
        try {
            job.reader->read(connection);
            if (job.sortWhereRead) {
                auto order = std::make_unique<RowOrder>();
                order->setKeys(job.dataset->m_order.keys());
                order->sortAll({&job.reader->store(), nullptr, collator.get()});
                job.sorted = std::move(order);
            }
        } catch (...) {
            job.error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        job.done = true;
        m_doneChanged.notify_all();
        return true;
    }

    // Waits until the job is read: reading another one meanwhile when one is left.
    void waitFor(Job& job, SqlConnection& connection)
    {
        for (;;) {
            {
                const std::lock_guard lock(m_mutex);
                if (job.done)
                    return;
            }
            if (!readNext(connection))
                break;
        }
        std::unique_lock lock(m_mutex);
        m_doneChanged.wait(lock, [&job] { return job.done; });
    }

private:
    std::vector<Job>& m_jobs;
    std::atomic<std::size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    std::unique_ptr<QThread> m_helper;
};

void DatasetLoader::openAll(const std::vector<Dataset*>& datasets)
{
    // The datasets that depend on no other one, on one connection, are read side by side.
    std::vector<Job> jobs;
    SqlConnection* connection = nullptr;
    for (Dataset* dataset : datasets) {
        if (dataset->isActive() || !dataset->m_connection ||
            (dataset->m_master && dataset->m_master->dataset()))
            continue;
        if ((connection && dataset->m_connection != connection) ||
            std::any_of(jobs.begin(), jobs.end(), [dataset](const Job& j) { return j.dataset == dataset; }))
            continue;
        connection = dataset->m_connection;
        Job job;
        job.dataset = dataset;
        job.reader = makeReader(*dataset);
        if (dataset->m_definedFields) {
            dataset->resolveSortKeys();
            job.sortWhereRead = dataset->m_order.isSorted() && dataset->m_order.keysInStore();
        }
        jobs.push_back(std::move(job));
    }
    BusyScope busy;
    SideBySide reading(jobs);
    if (connection)
        reading.startHelper(*connection);
    // Each dataset is opened in its turn, as soon as its rows are read.
    for (Dataset* dataset : datasets) {
        auto job =
            std::find_if(jobs.begin(), jobs.end(), [dataset](const Job& j) { return j.dataset == dataset; });
        if (job == jobs.end()) {
            open(*dataset);
            continue;
        }
        reading.waitFor(*job, *connection);
        if (job->error)
            std::rethrow_exception(job->error);
        if (!dataset->isActive())
            finishOpen(*dataset, *job->reader, job->sorted.get());
        job->reader.reset(); // the rows are the dataset's now
    }
}

} // namespace arenda
