#include "jet/lock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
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

// The gate's byte: page numbers have 24 bits, so no page of any file reaches
// it, and nothing else locks bytes of the file on this system.
constexpr off_t kGateByte = off_t(1) << 40;

bool ConnectionLock::setGate(short type)
{
    struct flock gate
    {
    };
    gate.l_type = type;
    gate.l_whence = SEEK_SET;
    gate.l_start = kGateByte;
    gate.l_len = 1;
    const int command = type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW;
    while (::fcntl(m_fd, command, &gate) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

Result<ConnectionLock::Lease> ConnectionLock::acquire(FileLock::Mode mode)
{
    std::unique_lock lock(m_mutex);
    if (mode == FileLock::Mode::Shared) {
        m_changed.wait(lock, [&] {
            return !m_storing && m_storesWaiting == 0 && (m_hasGate || m_admitted < kQueriesPerHold);
        });
        if (m_hasGate) {
            // Passed without the mutex: while a store of another connection
            // holds the gate, this connection's queries under way must still
            // be able to end and drop the shared lock that store waits for.
            ++m_passing;
            lock.unlock();
            const bool passed = setGate(F_RDLCK) && setGate(F_UNLCK);
            lock.lock();
            --m_passing;
            if (!passed)
                m_hasGate = false;
            if (m_passing == 0)
                m_changed.notify_all();
        }
        // Taken with the mutex held: the other threads wait for it anyway.
        if (m_readers == 0) {
            if (Status s = lockFile(LOCK_SH); !s.isOk())
                return s;
        }
        ++m_readers;
        ++m_admitted;
        return Lease(this, mode);
    }
    // The gate belongs to the descriptor, which this connection's queries
    // share: it is taken only once none of them is passing it, and none
    // starts passing until the store is done.
    ++m_storesWaiting;
    m_changed.wait(lock, [&] { return !m_storing && m_passing == 0; });
    --m_storesWaiting;
    m_storing = true;
    const bool useGate = m_hasGate;
    lock.unlock();
    // A descriptor open read-only (a rollback on a read-only connection)
    // cannot hold it exclusive; that store goes without.
    const bool holdsGate = useGate && setGate(F_WRLCK);
    lock.lock();
    m_holdsGate = holdsGate;
    // Never asked with a shared lock on the same descriptor: flock would
    // convert that one instead of waiting.
    m_changed.wait(lock, [&] { return m_readers == 0; });
    lock.unlock();
    Status s = lockFile(LOCK_EX);
    if (s.isOk())
        return Lease(this, mode);
    lock.lock();
    if (m_holdsGate)
        setGate(F_UNLCK);
    m_holdsGate = false;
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
    if (m_holdsGate)
        setGate(F_UNLCK);
    m_holdsGate = false;
    m_storing = false;
    m_changed.notify_all();
}

} // namespace jet
