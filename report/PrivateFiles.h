#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace arenda {

// Files and folders created while this lives are readable by the user only (0600, folders
// 0700): a printed agreement holds the client's passport data.
class PrivateFiles
{
public:
#ifdef Q_OS_UNIX
    PrivateFiles() : m_saved(::umask(0077)) {}
    ~PrivateFiles()
    {
        ::umask(m_saved);
    }
#else
    PrivateFiles() = default;
#endif
    PrivateFiles(const PrivateFiles&) = delete;
    PrivateFiles& operator=(const PrivateFiles&) = delete;

private:
#ifdef Q_OS_UNIX
    mode_t m_saved;
#endif
};

} // namespace arenda
