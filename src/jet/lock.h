#pragma once

// Whole-file advisory locks on the database file, taken with flock().
//
// flock locks belong to the open file description, not to the process: two
// connections of one process exclude each other just as two processes do, and
// closing one connection never drops another's lock (fcntl locks get both of
// these wrong). Readers hold Shared while they read; a store holds Exclusive
// while it writes its journal and its pages, so nobody reads a half-applied
// store and two stores never interleave. A process that dies loses its locks.

#include "jet/status.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace jet {

class FileLock
{
public:
    enum class Mode { Shared, Exclusive };

    // Blocks until the lock is granted. A descriptor of -1 (memory files)
    // gives a lock that holds nothing.
    static Result<FileLock> acquire(int fd, Mode mode, const std::string& name);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// The locks of one connection, whose threads share its descriptor and so
// its flock lock: one thread's unlock would leave the others' queries
// uncovered. Queries are counted instead: the first to start takes the
// shared lock, the last to end drops it. A store of this connection waits
// for its queries to end and holds new ones back until it is done. Leases do
// not nest: a thread holding one must not ask for another.
//
// flock grants a shared lock while an exclusive one waits, so readers that
// overlap (threads of one connection, or other connections and processes)
// would keep a store out for ever. A gate lets the store in, as SQLite's
// pending lock does: a one-byte lock of the open file description on a byte
// far past any page the file can have (no side file, and a read-only
// descriptor can take it shared). A store holds it exclusive from before it
// asks for the exclusive flock until it is done; every query passes through
// it (takes it shared and drops it at once) before it counts as started. So
// while a store waits, no new query of any connection or process starts,
// and those under way run side by side to their end. Byte-range and flock
// locks are independent of each other on Linux.
//
// Where the gate cannot be had (a file system without these locks), queries
// proceed as they would without it, and one taking of the shared lock then
// admits a bounded number of queries: the next wait until those have ended
// and the lock has been dropped, so a store of another process still gets
// its turn now and then.
class ConnectionLock
{
public:
    // `fd` -1 (memory files) counts and excludes as well, without flock.
    ConnectionLock(int fd, std::string name) : m_fd(fd), m_name(std::move(name)), m_hasGate(fd >= 0) {}
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }
        void release();

    private:
        friend class ConnectionLock;
        Lease(ConnectionLock* owner, FileLock::Mode mode) : m_owner(owner), m_mode(mode) {}
        ConnectionLock* m_owner = nullptr;
        FileLock::Mode m_mode = FileLock::Mode::Shared;
    };

    // Blocks until granted.
    Result<Lease> acquire(FileLock::Mode mode);

private:
    Status lockFile(int operation);
    bool setGate(short type);
    void releaseShared();
    void releaseExclusive();

    const int m_fd;
    const std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Queries one taking of the shared lock admits when there is no gate.
    static constexpr int kQueriesPerHold = 32;

    bool m_hasGate;         // false once the file system refused the gate
    bool m_holdsGate = false; // the store under way holds it exclusive
    int m_passing = 0;      // queries passing the gate, which they hold shared for a moment
    int m_readers = 0;      // queries holding the shared lock
    int m_admitted = 0;     // since it was taken
    int m_storesWaiting = 0;
    bool m_storing = false;
};

} // namespace jet
