#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

// Makes a folder or a file read-only for as long as it lives: a folder in
// which no file can be made, renamed or removed, while the files already in
// it keep their own permissions, as on a locked-down lab machine. The
// superuser writes through permission bits, so for it the path is made
// immutable instead, where the file system and its capabilities allow.
// isLocked() tells whether that took; a test skips when it did not.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(QString path) : m_path(std::move(path))
    {
        m_isRoot = ::geteuid() == 0;
        m_permissions = QFile::permissions(m_path);
        m_isLocked = m_isRoot
                         ? setImmutable(true)
                         : QFile::setPermissions(m_path, m_permissions & ~QFileDevice::Permissions(0x2222));
        m_isLocked = m_isLocked && refusesWrites();
    }
    ~ReadOnlyPath() { unlock(); }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool isLocked() const { return m_isLocked; }

    void unlock()
    {
        if (m_isRoot)
            setImmutable(false);
        else
            QFile::setPermissions(m_path, m_permissions);
        m_isLocked = false;
    }

private:
    bool setImmutable(bool isImmutable) const
    {
        const bool isFolder = QFileInfo(m_path).isDir();
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | (isFolder ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool isSet = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (isSet) {
            flags = isImmutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            isSet = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return isSet;
    }

    // Proof that the lock holds for this process.
    bool refusesWrites() const
    {
        if (QFileInfo(m_path).isDir()) {
            QFile probe(m_path + QStringLiteral("/.write-probe"));
            if (!probe.open(QIODevice::WriteOnly))
                return true;
            probe.remove();
            return false;
        }
        QFile file(m_path);
        return !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
    }

    QString m_path;
    bool m_isRoot = false;
    bool m_isLocked = false;
    QFileDevice::Permissions m_permissions;
};
