#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace arenda {

class SqlConnection;

// Computes reports off the windows' thread, on a reading connection of its own to the program's
// database (opened on that thread the first time, kept while the runner lives). One report runs at
// a time: asking for another while one runs cancels the running one and runs the new one after
// it. cancel() stops the running statement (the engine's interruption), and the report ends
// without a result.
class ReportRunner : public QObject
{
    Q_OBJECT
public:
    // Runs on the runner's thread with the reading connection; raises a DatabaseError.
    using Work = std::function<void(SqlConnection&)>;
    // Runs on the windows' thread once the work has finished.
    using Done = std::function<void()>;

    explicit ReportRunner(SqlConnection& database, QObject* parent = nullptr);
    ~ReportRunner() override; // cancels what runs and waits for it

    void run(Work work, Done done);
    void cancel();
    bool isRunning() const { return m_thread != nullptr; }
    // Waits until nothing runs or is waiting to run (for tests and for closing).
    void waitForIdle();

signals:
    void started();
    // The work ended: done was called, or it was cancelled, or it failed (message is then the
    // user's text; empty otherwise).
    void ended(bool cancelled, const QString& message);

private:
    struct Job;
    void start(std::shared_ptr<Job> job);
    void finish();

    SqlConnection& m_database;
    std::unique_ptr<SqlConnection> m_reader; // used by the runner's thread while a job runs
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThread* m_thread = nullptr;
    std::shared_ptr<Job> m_running;
    std::shared_ptr<Job> m_pending;
};

} // namespace arenda
