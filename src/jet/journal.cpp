#include "jet/journal.h"

#include "jet/page_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

constexpr char kMagic[8] = {'C', 'V', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kFirstVersion = 1; // no identity; see journal.h
constexpr std::size_t kHeaderSize = 56;
constexpr std::size_t kFirstHeaderSize = 28;
constexpr std::size_t kWitnessSize = 12;
// Pages compared at recovery: every page of a file this small (read a run
// at a time), else page 0, the catalog's and the table's definitions and an
// even spread of the rest; each store reads them, so they are few.
constexpr std::size_t kAllPagesUpTo = 64;
constexpr std::size_t kSpreadWitnesses = 12;
constexpr std::size_t kLongestRun = 16; // pages read in one call
constexpr PageNo kCatalogDefinitionPage = 2;
// How long after its journal was written a first-format store can still
// have been changing the file (it writes a handful of pages).
constexpr std::int64_t kFirstFormatWindowNs = 10'000'000'000;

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

// A page's digest: FNV-1a over 64-bit words in four lanes, so a page costs
// a few hundred steps that do not wait on each other.
std::uint64_t pageDigest(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t lanes[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull,
                              0xc2b2ae3d27d4eb4full};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (std::size_t l = 0; l < 4; ++l) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i + 8 * l, 8);
            lanes[l] = (lanes[l] ^ word) * kPrime;
            lanes[l] ^= lanes[l] >> 29;
        }
    }
    for (; i < size; ++i)
        lanes[0] = (lanes[0] ^ data[i]) * kPrime;
    std::uint64_t h = size;
    for (std::uint64_t lane : lanes) {
        h = (h ^ lane) * kPrime;
        h ^= h >> 29;
    }
    return h;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putAt(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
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

// A complete and intact journal, as read.
struct Journal
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t version = 0;
    std::size_t pageSize = 0;
    std::uint64_t lengthBefore = 0;
    std::size_t count = 0;     // saved pages
    std::size_t pagesAt = 0;   // where the saved pages begin
    std::size_t witnesses = 0; // compared pages (version 2), from kHeaderSize
    std::int64_t writtenAtNs = 0; // the journal file's modification time
    bool isOfLaterVersion = false; // intact, but written by a later engine

    bool isEmpty() const { return bytes.empty() && !isOfLaterVersion; }
};

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The journal when it is complete and intact (of a later version: only
// marked so); empty otherwise (cut short or damaged).
Journal readValidJournal(const std::string& path)
{
    Journal j;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return j;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size >= off_t(kFirstHeaderSize + 8)) {
        j.bytes.resize(std::size_t(st.st_size));
        j.writtenAtNs = nanoseconds(st.st_mtim);
        std::size_t got = 0;
        if (!readAll(fd, j.bytes.data(), j.bytes.size(), 0, got).isOk() || got != j.bytes.size())
            j.bytes.clear();
    }
    ::close(fd);
    auto& bytes = j.bytes;
    if (bytes.empty() || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return {};
    const std::size_t body = bytes.size() - 8;
    j.version = std::uint32_t(get(bytes, 8, 4));
    if (journalChecksum(j.version, bytes.data(), body) != get(bytes, body, 8))
        return {};
    j.pageSize = get(bytes, 12, 4);
    j.lengthBefore = get(bytes, 16, 8);
    if (j.version == kFirstVersion) {
        j.count = get(bytes, 24, 4);
        j.pagesAt = kFirstHeaderSize;
    } else if (j.version == kVersion && body >= kHeaderSize) {
        j.count = get(bytes, 48, 4);
        j.witnesses = get(bytes, 52, 4);
        j.pagesAt = kHeaderSize + j.witnesses * kWitnessSize;
    } else if (j.version > kVersion) {
        Journal later;
        later.isOfLaterVersion = true;
        return later;
    } else {
        return {};
    }
    if (j.pageSize == 0 || j.pagesAt > body || (body - j.pagesAt) / (4 + j.pageSize) != j.count ||
        (body - j.pagesAt) % (4 + j.pageSize) != 0)
        return {};
    return j;
}

// The pages compared at recovery, ascending: those of the file before the
// store that it does not write; all of them in a small file, else a few.
std::vector<PageNo> witnessPages(std::uint64_t fileLength, std::size_t pageSize, const std::vector<PageNo>& written,
                                 const std::vector<PageNo>& definition)
{
    const auto pages = PageNo(std::min<std::uint64_t>(fileLength / pageSize, 0xFFFFFF));
    std::vector<PageNo> out;
    const auto add = [&](PageNo p) {
        if (p < pages)
            out.push_back(p);
    };
    if (pages <= kAllPagesUpTo) {
        for (PageNo p = 0; p < pages; ++p)
            add(p);
    } else {
        add(0);
        add(kCatalogDefinitionPage);
        for (PageNo p : definition)
            add(p);
        for (std::size_t k = 0; k < kSpreadWitnesses; ++k)
            add(PageNo(1 + (std::uint64_t(pages - 1) * k) / kSpreadWitnesses));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::erase_if(out, [&](PageNo p) { return std::find(written.begin(), written.end(), p) != written.end(); });
    return out;
}

// Calls `use(page, bytes)` for each of `pages` (ascending), reading runs of
// consecutive pages in one call; `bytes` is null for a page past the end.
template <typename Use>
Status forEachPage(int fd, std::size_t pageSize, const std::vector<PageNo>& pages, Use use)
{
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t n = 1;
        while (n < kLongestRun && i + n < pages.size() && pages[i + n] == pages[i] + n)
            ++n;
        run.resize(n * pageSize);
        std::size_t got = 0;
        if (Status s = readAll(fd, run.data(), run.size(), std::uint64_t(pages[i]) * pageSize, got); !s.isOk())
            return s;
        for (std::size_t k = 0; k < n; ++k)
            use(pages[i + k], (k + 1) * pageSize <= got ? run.data() + k * pageSize : nullptr);
        i += n;
    }
    return Status::ok();
}

// Why the file `fd` names is not the one `journal` was written for; empty
// when it is.
Result<std::string> otherFileReason(const Journal& journal, int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return Status::ioError("cannot look at the file: " + errnoText());
    const auto length = std::uint64_t(st.st_size);
    if (length < journal.lengthBefore)
        return "the file is shorter than before the store (" + std::to_string(length) + " < " +
               std::to_string(journal.lengthBefore) + " bytes)";
    if (journal.version == kFirstVersion) {
        const std::int64_t changedAt = nanoseconds(st.st_ctim);
        if (changedAt > journal.writtenAtNs + kFirstFormatWindowNs)
            return std::string("the file was changed after the store ended (the journal carries no identity)");
        return std::string();
    }
    const auto& b = journal.bytes;
    if (get(b, 32, 8) != std::uint64_t(st.st_dev) || get(b, 40, 8) != std::uint64_t(st.st_ino))
        return std::string("another file was moved over it");
    if (length > get(b, 24, 8))
        return "the file is longer than the store could make it (" + std::to_string(length) + " > " +
               std::to_string(get(b, 24, 8)) + " bytes)";
    std::vector<PageNo> numbers;
    std::vector<std::uint64_t> digests;
    for (std::size_t i = 0; i < journal.witnesses; ++i) {
        const std::size_t at = kHeaderSize + i * kWitnessSize;
        numbers.push_back(PageNo(get(b, at, 4)));
        digests.push_back(get(b, at + 4, 8));
    }
    if (!std::is_sorted(numbers.begin(), numbers.end()))
        return std::string("its compared pages are out of order");
    std::string differs;
    std::size_t i = 0;
    Status s = forEachPage(fd, journal.pageSize, numbers, [&](PageNo number, const std::uint8_t* bytes) {
        if (differs.empty() && (bytes == nullptr || pageDigest(bytes, journal.pageSize) != digests[i]))
            differs = "page " + std::to_string(number) + " differs from the file the store wrote";
        ++i;
    });
    if (!s.isOk())
        return s;
    return differs;
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    struct tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Moves a journal that is not to be played back out of the way, under a name
// no store or recovery reads; when that is refused, empties it. Tells `log`
// either way; `reason` completes "a journal ...".
Status setAside(const std::string& databasePath, const std::string& reason, const JournalLog& log)
{
    const std::string path = journalPath(databasePath);
    const std::string base = path + ".orphan-" + utcStamp();
    std::string aside = base;
    for (int n = 2; n < 1000 && ::access(aside.c_str(), F_OK) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    const auto tell = [&](const std::string& line) {
        if (log)
            log(line);
        else
            std::fprintf(stderr, "jet: %s\n", line.c_str());
    };
    const std::string what = path + ": a journal " + reason + "; not played back";
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        static_cast<void>(syncDirectoryOf(path));
        tell(what + ", set aside as " + aside);
        return Status::ok();
    }
    const std::string refused = errnoText();
    if (Status s = clearJournal(databasePath); !s.isOk())
        return Status::ioError(what + ", and it can neither be set aside (" + refused + ") nor emptied");
    tell(what + "; it cannot be set aside (" + refused + "), so it was emptied");
    return Status::ok();
}

} // namespace

std::string journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

std::uint64_t journalChecksum(std::uint32_t version, const std::uint8_t* data, std::size_t size)
{
    // The page digest costs a fraction of byte-wise FNV-1a.
    return version == kFirstVersion ? fnv1a(data, size) : pageDigest(data, size);
}

bool hasJournal(const std::string& databasePath)
{
    struct stat st{};
    return ::stat(journalPath(databasePath).c_str(), &st) == 0 && st.st_size > 0;
}

Status writeJournal(const std::string& databasePath, int fd, std::size_t pageSize, const std::vector<PageNo>& pages,
                    const std::vector<PageNo>& definition)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return Status::ioError(databasePath + ": " + errnoText());
    const auto fileLength = std::uint64_t(st.st_size);
    std::uint64_t longest = fileLength;
    for (PageNo p : pages)
        longest = std::max(longest, std::uint64_t(p + 1) * pageSize);
    const std::vector<PageNo> witnesses = witnessPages(fileLength, pageSize, pages, definition);

    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put(out, kVersion, 4);
    put(out, pageSize, 4);
    put(out, fileLength, 8);
    put(out, longest, 8);
    put(out, std::uint64_t(st.st_dev), 8);
    put(out, std::uint64_t(st.st_ino), 8);
    const std::size_t countAt = out.size();
    put(out, 0, 4);
    put(out, witnesses.size(), 4);
    bool isShort = false;
    if (Status s = forEachPage(fd, pageSize, witnesses,
                               [&](PageNo p, const std::uint8_t* bytes) {
                                   isShort = isShort || bytes == nullptr;
                                   put(out, p, 4);
                                   put(out, bytes ? pageDigest(bytes, pageSize) : 0, 8);
                               });
        !s.isOk())
        return Status::ioError(databasePath + ": " + s.message());
    if (isShort)
        return Status::ioError(databasePath + ": the file grew shorter while a store began");
    std::vector<std::uint8_t> page(pageSize);
    std::uint32_t count = 0;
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
    putAt(out, countAt, count, 4);
    put(out, journalChecksum(kVersion, out.data(), out.size()), 8);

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

Result<bool> rollbackJournal(const std::string& databasePath, int fd, const JournalLog& log)
{
    const std::string path = journalPath(databasePath);
    const Journal journal = readValidJournal(path);
    if (journal.isEmpty()) {
        if (hasJournal(databasePath)) {
            // Torn while being written: the store never touched the file.
            if (Status s = clearJournal(databasePath); !s.isOk())
                return s;
        }
        return false;
    }
    if (journal.isOfLaterVersion) {
        if (Status s = setAside(databasePath, "written by a later version of this program", log); !s.isOk())
            return s;
        return false;
    }
    int ownFd = -1;
    bool isWritable = true;
    if (fd < 0) {
        ownFd = ::open(databasePath.c_str(), O_RDWR | O_CLOEXEC);
        if (ownFd < 0 && (errno == EACCES || errno == EROFS)) {
            // Enough to see whose journal it is; only playing it back needs writing.
            isWritable = false;
            ownFd = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (ownFd < 0)
            return Status::ioError(databasePath + ": " + errnoText());
        fd = ownFd;
    }
    const auto closeOwn = [&] {
        if (ownFd >= 0)
            ::close(ownFd);
        ownFd = -1;
    };
    auto reason = otherFileReason(journal, fd);
    if (!reason.isOk()) {
        closeOwn();
        return Status::ioError(databasePath + ": " + reason.status().message());
    }
    if (!reason->empty()) {
        closeOwn();
        if (Status s = setAside(databasePath, "left by a store into another file (" + *reason + ")", log);
            !s.isOk())
            return s;
        return false;
    }
    if (!isWritable) {
        closeOwn();
        return Status::ioError(databasePath + ": an interrupted store needs rolling back, but the file cannot be "
                               "opened for writing: " + std::strerror(EACCES));
    }
    if (journal.version == kFirstVersion) {
        // From now on this rollback is the last change to the file: if it is
        // cut short, the next recovery still finds the file untouched since.
        const int jfd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (jfd >= 0) {
            static_cast<void>(::futimens(jfd, nullptr));
            static_cast<void>(::fdatasync(jfd));
            ::close(jfd);
        }
    }
    const std::size_t pageSize = journal.pageSize;
    Status s;
    for (std::size_t i = 0; i < journal.count && s.isOk(); ++i) {
        const std::size_t at = journal.pagesAt + i * (4 + pageSize);
        const auto page = PageNo(get(journal.bytes, at, 4));
        s = writeAll(fd, journal.bytes.data() + at + 4, pageSize, std::uint64_t(page) * pageSize, databasePath);
    }
    if (s.isOk() && ::ftruncate(fd, off_t(journal.lengthBefore)) != 0)
        s = Status::ioError(databasePath + ": cannot restore the file length: " + errnoText());
    if (s.isOk() && ::fdatasync(fd) != 0)
        s = Status::ioError(databasePath + ": flush failed: " + errnoText());
    closeOwn();
    if (s.isOk())
        s = clearJournal(databasePath);
    if (!s.isOk())
        return s;
    return true;
}

Status recoverOnOpen(const PageFile& file, const JournalLog& log)
{
    if (file.fd() < 0 || !hasJournal(file.name()))
        return Status::ok();
    auto lock = FileLock::acquire(file.fd(), FileLock::Mode::Exclusive, file.name());
    if (!lock.isOk())
        return lock.status();
    auto rolled = rollbackJournal(file.name(), file.isReadOnly() ? -1 : file.fd(), log);
    return rolled.isOk() ? Status::ok() : rolled.status();
}

Result<ConnectionLock::Lease> lockForReading(ConnectionLock& locks, const PageFile& file, const JournalLog& log)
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
        // (a live one would hold the exclusive lock): roll it back, or set
        // it aside when it is another file's, then read.
        lock->release();
        auto exclusive = locks.acquire(FileLock::Mode::Exclusive);
        if (!exclusive.isOk())
            return exclusive.status();
        auto rolled = rollbackJournal(file.name(), file.isReadOnly() ? -1 : file.fd(), log);
        if (!rolled.isOk())
            return rolled.status();
    }
}

} // namespace jet
