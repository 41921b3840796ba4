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

ConnectionLock::Lease::Lease(Lease&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_mode(other.m_mode)
{
}

ConnectionLock::Lease& ConnectionLock::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_mode = other.m_mode;
    }
    return *this;
}

void ConnectionLock::Lease::release()
{
    if (m_owner == nullptr)
        return;
    if (m_mode == FileLock::Mode::Shared)
        m_owner->releaseShared();
    else
        m_owner->releaseExclusive();
    m_owner = nullptr;
}

Status ConnectionLock::lockFile(int operation)
{
    if (m_fd < 0)
        return Status::ok();
    while (::flock(m_fd, operation) != 0) {
        if (errno != EINTR)
            return Status::ioError(m_name + ": cannot lock the file: " + std::strerror(errno));
    }
    return Status::ok();
}

Result<ConnectionLock::Lease> ConnectionLock::acquire(FileLock::Mode mode)
{
    std::unique_lock lock(m_mutex);
    if (mode == FileLock::Mode::Shared) {
        m_changed.wait(lock,
                       [&] { return !m_storing && m_storesWaiting == 0 && m_admitted < kQueriesPerHold; });
        // Taken with the mutex held: the other threads wait for it anyway.
        if (m_readers == 0) {
            if (Status s = lockFile(LOCK_SH); !s.isOk())
                return s;
        }
        ++m_readers;
        ++m_admitted;
        return Lease(this, mode);
    }
    ++m_storesWaiting;
    m_changed.wait(lock, [&] { return !m_storing && m_readers == 0; });
    --m_storesWaiting;
    m_storing = true;
    lock.unlock();
    // Never held with a shared lock on the same descriptor: flock would
    // convert that one instead of waiting.
    Status s = lockFile(LOCK_EX);
    if (s.isOk())
        return Lease(this, mode);
    lock.lock();
    m_storing = false;
    m_changed.notify_all();
    return s;
}

void ConnectionLock::releaseShared()
{
    std::lock_guard lock(m_mutex);
    if (--m_readers > 0)
        return;
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_admitted = 0;
    m_changed.notify_all();
}

void ConnectionLock::releaseExclusive()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_storing = false;
    m_changed.notify_all();
}

} // namespace jet
