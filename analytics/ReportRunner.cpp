#include "analytics/ReportRunner.h"

#include "analytics/ReportError.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

#include <QCoreApplication>
#include <QThread>

namespace arenda {

struct ReportRunner::Job
{
    Work work;
    Done done;
    bool cancelled = false;
    QString failure;
};

ReportRunner::ReportRunner(SqlConnection& database, QObject* parent)
    : QObject(parent), m_database(database), m_cancel(std::make_shared<std::atomic<bool>>(false))
{}

ReportRunner::~ReportRunner()
{
    m_pending.reset();
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ReportRunner::run(Work work, Done done)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->done = std::move(done);
    if (m_thread) {
        if (m_pending)
            emit ended(true, QString());
        m_pending = std::move(job);
        m_cancel->store(true);
        return;
    }
    start(std::move(job));
}

void ReportRunner::cancel()
{
    if (m_pending) {
        m_pending.reset();
        emit ended(true, QString());
    }
    if (m_thread)
        m_cancel->store(true);
}

void ReportRunner::waitForIdle()
{
    while (m_thread || m_pending) {
        if (m_thread)
            m_thread->wait();
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::processEvents();
    }
}

void ReportRunner::start(std::shared_ptr<Job> job)
{
    m_cancel->store(false);
    m_running = job;
    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    m_thread = QThread::create([this, job, cancel] {
        try {
            if (!m_reader || !m_reader->isConnected()) {
                m_reader = m_database.openAnother();
                if (!m_reader)
                    throw ReportError(QStringLiteral("Не удалось открыть базу данных для отчёта."));
                // Reports read much of the database: the engine may keep more of it in memory.
                m_reader->setBulkReads(true);
            }
            m_reader->setInterruption([cancel] { return cancel->load(); });
            job->work(*m_reader);
            m_reader->setInterruption(nullptr);
        } catch (const DatabaseError& error) {
            if (m_reader)
                m_reader->setInterruption(nullptr);
            if (error.reason() == DatabaseError::Reason::Interrupted || cancel->load())
                job->cancelled = true;
            else
                job->failure = error.message();
        } catch (const ReportError& error) {
            job->failure = error.message();
        } catch (const std::exception& error) {
            job->failure = QString::fromUtf8(error.what());
        }
        if (cancel->load())
            job->cancelled = true;
    });
    connect(m_thread, &QThread::finished, this, &ReportRunner::finish, Qt::QueuedConnection);
    m_thread->start();
    emit started();
}

void ReportRunner::finish()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    const std::shared_ptr<Job> job = std::move(m_running);
    if (job) {
        if (!job->cancelled && job->failure.isEmpty() && job->done)
            job->done();
        emit ended(job->cancelled, job->failure);
    }
    if (m_pending)
        start(std::move(m_pending));
}

} // namespace arenda
