#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace testsupport {

// For its lifetime, the test process may read a database file but not write the file itself
// (File) or its folder (Folder), as a desk's user without those rights. Root may write anything,
// so a test run as root becomes an ordinary user for that time (the file and folder are handed
// so that only the denied one stays out of reach); any other user loses the write permission.
class WithoutWriteAccess
{
public:
    enum Deny
    {
        File,
        Folder
    };

    WithoutWriteAccess(const QString& path, Deny deny);
    ~WithoutWriteAccess();

    WithoutWriteAccess(const WithoutWriteAccess&) = delete;
    WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;

private:
    static constexpr uid_t OrdinaryUser = 65534; // nobody
    QByteArray m_file;
    QByteArray m_folder;
    QByteArray m_owned;
    QByteArray m_changed;
    bool m_asRoot = false;
};

} // namespace testsupport
