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

} // namespace jet
