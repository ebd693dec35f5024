#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

// The parent of a process: a server process's parent is the server's postmaster, which takes new
// connections. 0 when it cannot be read.
inline qint64 parentProcess(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid …"; the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// A process of the test server stopped (SIGSTOP) for the lifetime of the object, or until
// resumed: a server that hangs keeps its connections open and answers nothing.
class StoppedProcess
{
public:
    explicit StoppedProcess(qint64 pid) : m_pid(pid)
    {
        m_stopped = pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
    }
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool isStopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped = false;
};

} // namespace testsupport
