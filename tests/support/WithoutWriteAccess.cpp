/*
 * Takes write access away by mode bits, or for root by changing the user of the process, and gives
 * it back on destruction. As root, the file or folder that is not denied is handed to the ordinary
 * user.
 */
#include "tests/support/WithoutWriteAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

WithoutWriteAccess::WithoutWriteAccess(const QString& path, Deny deny)
    : m_file(QFile::encodeName(path)), m_folder(QFile::encodeName(QFileInfo(path).absolutePath()))
{
    m_asRoot = geteuid() == 0;
    if (m_asRoot) {
        ::chmod(m_folder.constData(), 0755);
        ::chmod(m_file.constData(), 0644);
        const QByteArray& ownedByUser = deny == File ? m_folder : m_file;
        QVERIFY(::chown(ownedByUser.constData(), OrdinaryUser, gid_t(-1)) == 0);
        m_owned = ownedByUser;
        // This follows the chown, which needs root. The saved user id stays 0, and that is what
        // lets the destructor become root again.
        QVERIFY(::setresuid(OrdinaryUser, OrdinaryUser, 0) == 0);
    } else {
        m_changed = deny == File ? m_file : m_folder;
        ::chmod(m_changed.constData(), deny == File ? 0444 : 0555);
    }
}

WithoutWriteAccess::~WithoutWriteAccess()
{
    if (m_asRoot) {
        if (::setresuid(0, 0, 0) != 0)
            qFatal("could not return to root");
        if (::chown(m_owned.constData(), 0, gid_t(-1)) != 0)
            qWarning("could not give %s back", m_owned.constData());
    } else {
        ::chmod(m_changed.constData(), m_changed == m_file ? 0644 : 0700);
    }
}

} // namespace testsupport
