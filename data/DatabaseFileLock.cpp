/*
 * Takes a flock on a descriptor of its own and keeps that descriptor open for as long as the lock
 * is to last.
 */
#include "data/DatabaseFileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace arenda {

DatabaseFileLock::DatabaseFileLock(const QString& path, Mode mode)
{
    // O_NONBLOCK keeps the open itself from waiting, for example on a pipe.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return;
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int result = 0;
    do {
        result = ::flock(m_fd, operation);
    } while (result != 0 && errno == EINTR);
    m_locked = result == 0;
    // EWOULDBLOCK means a conflicting lock; a failed open returned earlier, leaving this false.
    m_heldElsewhere = !m_locked && errno == EWOULDBLOCK;
}

DatabaseFileLock::~DatabaseFileLock()
{
    release();
}

void DatabaseFileLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // also drops the lock
        m_fd = -1;
    }
    m_locked = false;
}

} // namespace arenda
