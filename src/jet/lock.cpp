#include "jet/lock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/file.h>

namespace jet {

Result<FileLock> FileLock::acquire(int fd, Mode mode, const std::string& name)
{
    if (fd < 0)
        return FileLock();
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return Status::ioError(name + ": cannot lock the file: " + std::strerror(errno));
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_fd = -1;
}

} // namespace jet
