#include "data/DatabaseBackup.h"

#include "data/DatabaseCreation.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/StorageCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace arenda {

namespace {

// The shares of the work: the copy, then the source's tables read while the copy checks itself.
constexpr int CopiedAt = 30;
constexpr int CheckedAt = 95;
constexpr int TriesWhileChanging = 3;
// How often a long statement tells its progress.
constexpr qint64 ReportEveryMs = 40;

// Tells the progress between the steps of the work and, while one long statement runs, now
// and then from the engine's interruption hook of the connections it reads.
class Reporter
{
public:
    explicit Reporter(const BackupProgress& progress) : m_progress(progress) { m_clock.start(); }

    void at(int percent)
    {
        m_percent = percent;
        if (m_progress.report)
            m_progress.report(percent);
        m_clock.restart();
    }
    bool tick()
    {
        if (m_progress.report && m_clock.elapsed() >= ReportEveryMs)
            at(m_percent);
        return m_progress.stopRequested && m_progress.stopRequested();
    }
    // Statements of the connection tell the progress while they run.
    void watch(SqlConnection& connection)
    {
        connection.setInterruption([this] { return tick(); });
    }
    // As before the work.
    void unwatch(SqlConnection& connection) const { connection.setInterruption(m_progress.stopRequested); }
    void stopIfRequested() const
    {
        if (m_progress.stopRequested && m_progress.stopRequested())
            throw DatabaseError(DatabaseError::Reason::Interrupted, QString());
    }

private:
    const BackupProgress& m_progress;
    QElapsedTimer m_clock;
    int m_percent = 0;
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

std::unique_ptr<DatabaseConnection> openFile(const QString& path, const QString& password)
{
    auto connection = std::make_unique<DatabaseConnection>();
    connection->setDatabase(path);
    connection->setPassword(password);
    connection->connect();
    return connection;
}

// The engine's full integrity check of a file: every message it gives is a fault.
void checkIntegrity(SqlConnection& connection, const QString& what)
{
    const std::unique_ptr<StorageCheck> check = connection.storageCheck();
    QString first;
    int findings = 0;
    try {
        check->integrity(false, [&](const QString& finding) {
            if (findings++ == 0)
                first = finding;
        });
    } catch (const DatabaseError& error) {
        // A damaged page can stop the check itself, before or after its messages.
        if (error.reason() == DatabaseError::Reason::Interrupted)
            throw;
        if (findings++ == 0)
            first = error.message();
    }
    if (findings > 0)
        throw DatabaseError(QStringLiteral("%1 повреждена: %2 (сообщений проверки целостности: %3).")
                                .arg(what, first)
                                .arg(findings));
}

// The first table whose copy differs, as a sentence; empty when every table matches.
QString difference(const std::vector<DatabaseCopy::TableResult>& tables)
{
    for (const DatabaseCopy::TableResult& table : tables) {
        if (!table.matches())
            return QStringLiteral(
                       "таблица %1: в копии строк %2, контрольная сумма %3; в базе данных строк %4, "
                       "контрольная сумма %5")
                .arg(table.table)
                .arg(table.target.rows)
                .arg(QString::fromLatin1(table.target.checksum))
                .arg(table.source.rows)
                .arg(QString::fromLatin1(table.source.checksum));
    }
    return QString();
}

// The copy's own checks on threads of their own while the calling thread reads the source: the
// engine's integrity check on one connection to the copy, its tables' summaries on another.
class CopyChecks
{
public:
    CopyChecks(const QString& path, const QString& password,
               const std::vector<DatabaseCopy::Compared>& tables, const BackupProgress& progress)
        : m_path(path), m_password(password), m_tables(tables), m_progress(progress)
    {
        m_integrity = std::thread([this] {
            run(m_integrityError, m_integrityDone,
                [this](SqlConnection& copy) { checkIntegrity(copy, QStringLiteral("Копия")); });
        });
        m_rows = std::thread([this] {
            run(m_rowsError, m_rowsDone,
                [this](SqlConnection& copy) { m_summaries = DatabaseCopy::summarize(copy, m_tables); });
        });
    }
    ~CopyChecks()
    {
        m_abandoned = true;
        join();
    }
    CopyChecks(const CopyChecks&) = delete;
    CopyChecks& operator=(const CopyChecks&) = delete;

    // Waits for both, telling the progress meanwhile; raises what either of them raised.
    std::vector<TableCopy::Summary> finish(Reporter& reporter)
    {
        while (!m_integrityDone || !m_rowsDone) {
            reporter.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(ReportEveryMs / 2));
        }
        join();
        if (m_integrityError)
            std::rethrow_exception(m_integrityError);
        if (m_rowsError)
            std::rethrow_exception(m_rowsError);
        return m_summaries;
    }

private:
    void run(std::exception_ptr& error, std::atomic<bool>& done,
             const std::function<void(SqlConnection&)>& work)
    {
        try {
            const std::unique_ptr<DatabaseConnection> copy = openFile(m_path, m_password);
            copy->setInterruption(
                [this] { return m_abandoned || (m_progress.stopRequested && m_progress.stopRequested()); });
            work(*copy);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }
    void join()
    {
        if (m_integrity.joinable())
            m_integrity.join();
        if (m_rows.joinable())
            m_rows.join();
    }

    const QString m_path;
    const QString m_password;
    const std::vector<DatabaseCopy::Compared> m_tables;
    const BackupProgress& m_progress;
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_integrityDone{false};
    std::atomic<bool> m_rowsDone{false};
    std::exception_ptr m_integrityError;
    std::exception_ptr m_rowsError;
    std::vector<TableCopy::Summary> m_summaries;
    std::thread m_integrity;
    std::thread m_rows;
};

} // namespace

std::unique_ptr<SqlConnection> openCheckedBackup(const QString& path, const QString& password,
                                                 const BackupProgress& progress)
{
    Reporter reporter(progress);
    std::unique_ptr<DatabaseConnection> backup;
    try {
        backup = openFile(path, password);
        reporter.watch(*backup);
        reporter.at(0);
        checkIntegrity(*backup, QStringLiteral("Резервная копия"));
        if (readDbVersion(*backup) != QLatin1String(RequiredDbVersion))
            throw DatabaseError(QStringLiteral("Резервная копия — не база данных этой версии программы."));
        const int additions = readAdditionsVersion(*backup);
        if (additions > KnownAdditions)
            throw DatabaseError(
                QStringLiteral("Резервная копия сделана более новой версией программы (дополнения "
                               "%1, эта версия знает %2). Обновите программу.")
                    .arg(additions)
                    .arg(KnownAdditions));
    } catch (const DatabaseError& error) {
        if (error.reason() == DatabaseError::Reason::Interrupted)
            throw;
        throw DatabaseError(
            QStringLiteral("Резервная копия «%1» не годится: %2").arg(shown(path), error.message()));
    }
    reporter.unwatch(*backup);
    reporter.at(100);
    return backup;
}

BackupResult writeBackup(SqlConnection& source, const QString& path, const QString& password,
                         const BackupProgress& progress)
{
    BackupResult result;
    result.path = path;
    Reporter reporter(progress);
    reporter.unwatch(source);
    const bool byEngine = source.canBackUp();
    try {
        writeNewFile(path, [&](const QString& temporary) {
            for (int attempt = 1;; ++attempt) {
                reporter.at(0);
                bool snapshot = false;
                try {
                    if (byEngine) {
                        source.backUp(temporary, [&](qint64 done, qint64 total) {
                            reporter.at(total > 0 ? int(done * CopiedAt / total) : 0);
                        });
                    } else {
                        // A server: its tables as one snapshot shows them, into a file of the
                        // program's schema; compared within the same snapshot.
                        const std::unique_ptr<DatabaseConnection> copy = openFile(temporary, password);
                        reporter.watch(source);
                        source.beginSnapshot();
                        snapshot = true;
                        createSchema(*copy);
                        DatabaseCopy::copy(source, *copy, [&](const QString&, qint64) { reporter.tick(); });
                    }
                    reporter.at(CopiedAt);
                    // The copy checks itself meanwhile the source is read.
                    const std::vector<DatabaseCopy::Compared> tables = DatabaseCopy::compared(source);
                    CopyChecks checks(temporary, password, tables, progress);
                    reporter.watch(source);
                    const std::vector<TableCopy::Summary> sourceSide =
                        DatabaseCopy::summarize(source, tables, [&](int done, int total) {
                            reporter.at(CopiedAt + (total > 0 ? done * (CheckedAt - CopiedAt) / total : 0));
                        });
                    result.tables = DatabaseCopy::results(tables, sourceSide, checks.finish(reporter));
                    if (snapshot) {
                        snapshot = false;
                        source.commit();
                    }
                } catch (...) {
                    if (snapshot) {
                        try {
                            source.rollback();
                        } catch (const DatabaseError&) {
                        }
                    }
                    reporter.unwatch(source);
                    throw;
                }
                reporter.unwatch(source);
                const QString differs = difference(result.tables);
                if (differs.isEmpty())
                    break;
                // A file that others changed while it was compared is copied again.
                if (!byEngine || attempt >= TriesWhileChanging || !source.changedSinceBackUp())
                    throw DatabaseError(
                        QStringLiteral("Копия не совпадает с базой данных (%1).").arg(differs));
                reporter.stopIfRequested();
            }
        });
    } catch (const DatabaseError& error) {
        if (error.reason() == DatabaseError::Reason::Interrupted)
            throw;
        throw DatabaseError(
            QStringLiteral("Не удалось сделать резервную копию «%1»: %2").arg(shown(path), error.message()));
    }
    reporter.at(100);
    return result;
}

} // namespace arenda
