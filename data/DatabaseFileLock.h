#pragma once

#include <QString>

namespace arenda {

// An advisory lock on a file (flock) that tells the programs working on a database file apart
// from a tool that needs the file alone: the program holds a shared lock on its database while
// it runs, and arenda-db holds an exclusive one while it re-keys a file or builds a new one. It
// is not the engine's own lock and does not disturb it. The lock is never waited for: it is
// taken at once or not at all.
class DatabaseFileLock
{
public:
    enum class Mode
    {
        Shared,
        Exclusive
    };

    // Tries to lock the file at path (which must exist); isLocked() tells the outcome.
    DatabaseFileLock(const QString& path, Mode mode);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

    bool isLocked() const { return m_locked; }
    // Another process holds a lock that keeps this one out (rather than the file missing or
    // being unreadable).
    bool isHeldElsewhere() const { return m_heldElsewhere; }

    // Gives the lock back. Close the engine's connections to the file first: closing a file
    // drops the process's engine locks on it.
    void release();

private:
    int m_fd = -1;
    bool m_locked = false;
    bool m_heldElsewhere = false;
};

} // namespace arenda
