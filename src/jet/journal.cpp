#include "jet/journal.h"

#include "jet/page_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

constexpr char kMagic[8] = {'C', 'V', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 28;

std::string errnoText() { return std::strerror(errno); }

std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = (v << 8) | in[at + std::size_t(i)];
    return v;
}

Status writeAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset, const std::string& name)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Status::ioError(name + ": write failed: " + errnoText());
        done += std::size_t(n);
    }
    return Status::ok();
}

Status readAll(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Status::ioError("read failed: " + errnoText());
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return Status::ok();
}

// Flushes the directory holding `path`, so that creating or deleting the
// journal is itself durable.
Status syncDirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status::ioError(dir + ": " + errnoText());
    const int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0 ? Status::ok() : Status::ioError(dir + ": flush failed: " + errnoText());
}

// The journal's bytes when it is complete and intact; empty otherwise.
std::vector<std::uint8_t> readValidJournal(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size >= off_t(kHeaderSize + 8)) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        if (!readAll(fd, bytes.data(), bytes.size(), 0, got).isOk() || got != bytes.size())
            bytes.clear();
    }
    ::close(fd);
    if (bytes.empty() || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 || get(bytes, 8, 4) != kVersion)
        return {};
    const std::size_t body = bytes.size() - 8;
    if (fnv1a(bytes.data(), body) != get(bytes, body, 8))
        return {};
    const std::size_t pageSize = get(bytes, 12, 4);
    const std::size_t count = get(bytes, 24, 4);
    if (pageSize == 0 || kHeaderSize + count * (4 + pageSize) != body)
        return {};
    return bytes;
}

} // namespace

std::string journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

bool hasJournal(const std::string& databasePath)
{
    struct stat st{};
    return ::stat(journalPath(databasePath).c_str(), &st) == 0 && st.st_size > 0;
}

Status writeJournal(const std::string& databasePath, int fd, std::size_t pageSize, const std::vector<PageNo>& pages)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return Status::ioError(databasePath + ": " + errnoText());
    const auto fileLength = std::uint64_t(st.st_size);

    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put(out, kVersion, 4);
    put(out, pageSize, 4);
    put(out, fileLength, 8);
    const std::size_t countAt = out.size();
    put(out, 0, 4);
    std::uint32_t count = 0;
    std::vector<std::uint8_t> page(pageSize);
    for (PageNo p : pages) {
        if (std::uint64_t(p + 1) * pageSize > fileLength)
            continue; // appended by the store: undone by the length
        std::size_t got = 0;
        if (Status s = readAll(fd, page.data(), pageSize, std::uint64_t(p) * pageSize, got); !s.isOk())
            return Status::ioError(databasePath + ": page " + std::to_string(p) + ": " + s.message());
        put(out, p, 4);
        out.insert(out.end(), page.begin(), page.end());
        ++count;
    }
    for (int i = 0; i < 4; ++i)
        out[countAt + std::size_t(i)] = std::uint8_t(count >> (8 * i));
    put(out, fnv1a(out.data(), out.size()), 8);

    // The journal file stays between stores (emptied, not deleted), so only
    // its creation needs the directory flushed.
    const std::string path = journalPath(databasePath);
    int jfd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool isNew = jfd >= 0;
    if (!isNew && errno == EEXIST)
        jfd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (jfd < 0)
        return Status::ioError(path + ": cannot create the journal: " + errnoText());
    Status s = writeAll(jfd, out.data(), out.size(), 0, path);
    if (s.isOk() && ::ftruncate(jfd, off_t(out.size())) != 0)
        s = Status::ioError(path + ": " + errnoText());
    if (s.isOk() && ::fdatasync(jfd) != 0)
        s = Status::ioError(path + ": flush failed: " + errnoText());
    if (s.isOk() && isNew)
        s = syncDirectoryOf(path);
    if (!s.isOk())
        static_cast<void>(::ftruncate(jfd, 0));
    ::close(jfd);
    return s;
}

Status clearJournal(const std::string& databasePath)
{
    const std::string path = journalPath(databasePath);
    const int jfd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (jfd < 0)
        return errno == ENOENT ? Status::ok() : Status::ioError(path + ": " + errnoText());
    Status s;
    if (::ftruncate(jfd, 0) != 0 || ::fdatasync(jfd) != 0)
        s = Status::ioError(path + ": cannot empty the journal: " + errnoText());
    ::close(jfd);
    return s;
}

Result<bool> rollbackJournal(const std::string& databasePath, int fd)
{
    const std::string path = journalPath(databasePath);
    const std::vector<std::uint8_t> journal = readValidJournal(path);
    if (journal.empty()) {
        if (hasJournal(databasePath)) {
            // Torn while being written: the store never touched the file.
            if (Status s = clearJournal(databasePath); !s.isOk())
                return s;
        }
        return false;
    }
    int ownFd = -1;
    if (fd < 0) {
        ownFd = ::open(databasePath.c_str(), O_RDWR | O_CLOEXEC);
        if (ownFd < 0)
            return Status::ioError(databasePath + ": an interrupted store needs rolling back, but the file cannot be "
                                   "opened for writing: " + errnoText());
        fd = ownFd;
    }
    const std::size_t pageSize = get(journal, 12, 4);
    const std::uint64_t fileLength = get(journal, 16, 8);
    const std::size_t count = get(journal, 24, 4);
    Status s;
    for (std::size_t i = 0; i < count && s.isOk(); ++i) {
        const std::size_t at = kHeaderSize + i * (4 + pageSize);
        const auto page = PageNo(get(journal, at, 4));
        s = writeAll(fd, journal.data() + at + 4, pageSize, std::uint64_t(page) * pageSize, databasePath);
    }
    if (s.isOk() && ::ftruncate(fd, off_t(fileLength)) != 0)
        s = Status::ioError(databasePath + ": cannot restore the file length: " + errnoText());
    if (s.isOk() && ::fdatasync(fd) != 0)
        s = Status::ioError(databasePath + ": flush failed: " + errnoText());
    if (ownFd >= 0)
        ::close(ownFd);
    if (s.isOk())
        s = clearJournal(databasePath);
    if (!s.isOk())
        return s;
    return true;
}

Status recoverOnOpen(const PageFile& file)
{
    if (file.fd() < 0 || !hasJournal(file.name()))
        return Status::ok();
    auto lock = FileLock::acquire(file.fd(), FileLock::Mode::Exclusive, file.name());
    if (!lock.isOk())
        return lock.status();
    auto rolled = rollbackJournal(file.name(), file.isReadOnly() ? -1 : file.fd());
    return rolled.isOk() ? Status::ok() : rolled.status();
}

Result<ConnectionLock::Lease> lockForReading(ConnectionLock& locks, const PageFile& file)
{
    for (;;) {
        auto lock = locks.acquire(FileLock::Mode::Shared);
        if (!lock.isOk())
            return lock;
        // Checked under the lock: a store's journal and pages are those of
        // the file at the path, and so must a reader's be.
        if (Status s = file.checkStillAtPath(); !s.isOk())
            return s;
        if (file.fd() < 0 || !hasJournal(file.name()))
            return lock;
        // A journal seen under a shared lock belongs to a store that died
        // (a live one would hold the exclusive lock): roll it back, then read.
        lock->release();
        auto exclusive = locks.acquire(FileLock::Mode::Exclusive);
        if (!exclusive.isOk())
            return exclusive.status();
        auto rolled = rollbackJournal(file.name(), file.isReadOnly() ? -1 : file.fd());
        if (!rolled.isOk())
            return rolled.status();
    }
}

} // namespace jet
