#pragma once

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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

    WithoutWriteAccess(const QString& path, Deny deny)
        : m_file(QFile::encodeName(path)), m_folder(QFile::encodeName(QFileInfo(path).absolutePath()))
    {
        m_asRoot = geteuid() == 0;
        if (m_asRoot) {
            ::chmod(m_folder.constData(), 0755);
            ::chmod(m_file.constData(), 0644);
            const QByteArray& ownedByUser = deny == File ? m_folder : m_file;
            QVERIFY(::chown(ownedByUser.constData(), OrdinaryUser, gid_t(-1)) == 0);
            m_owned = ownedByUser;
            QVERIFY(::setresuid(OrdinaryUser, OrdinaryUser, 0) == 0);
        } else {
            m_changed = deny == File ? m_file : m_folder;
            ::chmod(m_changed.constData(), deny == File ? 0444 : 0555);
        }
    }

    ~WithoutWriteAccess()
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
