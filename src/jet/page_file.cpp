/*
 * Opens a database from a path or from memory, checks and decodes its header, then reads and
 * writes whole pages by number. Opening records the file's identity and stamp before readHeader
 * picks the format and database key, on which the page size and page encoding of later calls
 * depend. Reads go through readRaw, which reports a short read by its byte count and leaves the
 * verdict to its caller. A negative descriptor marks a memory file throughout. The stamp and path
 * checks compare the file now with what was recorded at opening.
 */
#include "jet/page_file.h"

#include "jet/rc4.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

// Offsets into page 0. The engine name and version are read as stored; the code page, database
// key, password and creation date are read after parseHeader has decoded the region that starts at
// kKeyRegionOffset.
constexpr std::size_t kEngineNameOffset = 0x04;
constexpr std::size_t kVersionOffset = 0x14;
constexpr std::size_t kKeyRegionOffset = 0x18;
constexpr std::size_t kCodePageOffset = 0x3C;
constexpr std::size_t kDatabaseKeyOffset = 0x3E;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kCreationDateOffset = 0x72;

constexpr std::array<std::uint8_t, 4> kHeaderKey{0xC7, 0xDA, 0x39, 0x6B};

bool hasPrefix(Bytes b, std::size_t offset, const char* text)
{
    const std::size_t n = std::strlen(text);
    return fits(b, offset, n) && std::memcmp(b.data() + offset, text, n) == 0;
}

std::string errnoText()
{
    return std::strerror(errno);
}

std::int64_t nanoseconds(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A copy over a file may pause between two writes; a file changed within
// this long may still be being written, one left alone longer is as it stays.
// A change time further ahead of this clock is another clock's (a shared
// folder's server), which says nothing of when the file was written.
bool wasChangedMomentsAgo(const FileStamp& stamp)
{
    // The window has two sides: a change 0.2 s ago or 0.2 s ahead counts as recent, one 0.6 s away
    // either way does not. The change time is used because a copy tool can set the modification
    // time back but not this one.
    constexpr std::int64_t kMomentNs = 500'000'000;
    struct timespec clock
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const std::int64_t now = nanoseconds(clock);
    return stamp.changedNs > now - kMomentNs && stamp.changedNs < now + kMomentNs;
}

// Whether `head` could be the start of a database's first page, as a file
// being copied holds while the copy runs.
bool beginsAsDatabase(Bytes head)
{
    static constexpr std::uint8_t kJet[] = {0, 1, 0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ',
                                            'J', 'e', 't', ' ', 'D', 'B'};
    static constexpr std::uint8_t kAce[] = {0, 1, 0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ',
                                            'A', 'C', 'E', ' ', 'D', 'B'};
    // Only the bytes present are compared, so a head cut off in the middle of the name still
    // matches and an empty one matches too. Both patterns are 19 bytes long, so one length serves
    // for both.
    const std::size_t n = std::min(head.size(), sizeof kJet);
    return std::memcmp(head.data(), kJet, n) == 0 || std::memcmp(head.data(), kAce, n) == 0;
}

// Jet4 stores the password XOR the whole days of the creation date repeated;
// a database without one holds the bare mask.
bool jet4HasPassword(Bytes region)
{
    double created = 0;
    const std::uint64_t bits = le64(region, kCreationDateOffset);
    std::memcpy(&created, &bits, sizeof created);
    std::uint32_t mask = 0;
    // Converting a double outside the int32 range is undefined, and NaN fails this test as well;
    // the mask then stays 0. floor rounds down for dates before day 0 too: -1.25 gives -2.
    if (created >= -2147483648.0 && created < 2147483648.0)
        mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(created)));
    // The mask repeats every four bytes, lowest first: day 36526 is 0x8EAE, so a database without
    // a password holds AE 8E 00 00 ten times over.
    for (std::size_t i = 0; i < 40; ++i) {
        const auto m = static_cast<std::uint8_t>(mask >> (8 * (i % 4)));
        if ((u8(region, kPasswordOffset + i) ^ m) != 0)
            return true;
    }
    return false;
}

} // namespace

std::string where(const PageFile& file, PageNo page, const std::string& table)
{
    std::string s = file.name() + ": page " + std::to_string(page);
    if (!table.empty())
        s += " (table " + table + ")";
    return s + ": ";
}

Result<std::unique_ptr<PageFile>> PageFile::openPath(const std::string& path, bool readOnly)
{
    // The constructor is private, so make_unique cannot be used. From here on an early return
    // destroys the object, and its destructor closes the descriptor.
    std::unique_ptr<PageFile> file(new PageFile);
    file->m_name = path;
    file->m_readOnly = readOnly;
    file->m_fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    // Only a refusal to write falls back to reading; other errors, such as a missing file, are
    // reported below. m_readOnly is set so that write() refuses up front.
    if (file->m_fd < 0 && !readOnly && (errno == EACCES || errno == EROFS)) {
        file->m_readOnly = true;
        file->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (file->m_fd < 0) {
        if (errno == ENOENT)
            return Status::notFound(path + ": no such file");
        return Status::ioError(path + ": " + errnoText());
    }
    struct stat st
    {
    };
    if (::fstat(file->m_fd, &st) != 0)
        return Status::ioError(path + ": " + errnoText());
    if (!S_ISREG(st.st_mode))
        return Status::ioError(path + ": not a regular file");
    // Device and inode identify the file itself, whatever its path names later; checkStillAtPath
    // compares them.
    file->m_device = static_cast<std::uint64_t>(st.st_dev);
    file->m_inode = static_cast<std::uint64_t>(st.st_ino);
    // Taken before readHeader, which judges by this stamp whether a short file may still be
    // growing. A write that comes after it shows up as a difference in mayBeBeingWritten.
    file->m_opened = {static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    if (Status s = file->readHeader(); !s.isOk())
        return s;
    return file;
}

Result<std::unique_ptr<PageFile>> PageFile::openMemory(std::vector<std::uint8_t> bytes)
{
    std::unique_ptr<PageFile> file(new PageFile);
    file->m_name = "<memory>";
    file->m_readOnly = false;
    file->m_memory = std::move(bytes);
    if (Status s = file->readHeader(); !s.isOk())
        return s;
    return file;
}

Status PageFile::checkStillAtPath() const
{
    if (m_fd < 0)
        return Status::ok();
    struct stat st
    {
    };
    // Looks up the path afresh, not the open descriptor, which goes on naming the old file after a
    // rename or replacement. A missing path or another inode gives the stale Status, other
    // failures an IoError.
    if (::stat(m_name.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return Status::stale(m_name + ": the file was removed or renamed since it was opened");
        return Status::ioError(m_name + ": " + errnoText());
    }
    if (static_cast<std::uint64_t>(st.st_dev) != m_device || static_cast<std::uint64_t>(st.st_ino) != m_inode)
        return Status::stale(m_name + ": the file was replaced since it was opened; open it again");
    return Status::ok();
}

FileStamp PageFile::stamp() const
{
    if (m_fd < 0)
        return {};
    struct stat st
    {
    };
    // No real file has this stamp, so it differs from m_opened and mayBeBeingWritten answers true
    // when the file cannot be examined.
    if (::fstat(m_fd, &st) != 0)
        return {~std::uint64_t(0), -1, -1};
    return {static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool PageFile::mayBeBeingWritten() const
{
    if (m_fd < 0)
        return false;
    const FileStamp now = stamp();
    // stamp() follows the open descriptor, so the path needs a test of its own. A path that cannot
    // be looked up counts as being written too.
    return now != m_opened || !checkStillAtPath().isOk() || wasChangedMomentsAgo(now);
}

PageFile::~PageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Reads up to `length` bytes and returns Ok even at the end of the file; `got` tells how many
// arrived, and callers must compare it with what they need.
Status PageFile::readRaw(std::uint64_t offset, std::uint8_t* out, std::size_t length, std::size_t& got) const
{
    got = 0;
    if (m_fd < 0) {
        // Without this test the subtraction below would wrap around for an offset past the end.
        if (offset < m_memory.size()) {
            got = std::min<std::uint64_t>(length, m_memory.size() - offset);
            std::memcpy(out, m_memory.data() + offset, got);
        }
        return Status::ok();
    }
    // pread may deliver less than asked or be interrupted by a signal, so the loop goes on until
    // the buffer is full or a zero count marks the end of the file.
    while (got < length) {
        const ssize_t n = ::pread(m_fd, out + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Status::ioError(m_name + ": read at byte " + std::to_string(offset) + ": " + errnoText());
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return Status::ok();
}

Result<DatabaseHeader> parseHeader(Bytes head, const std::string& name)
{
    // The minimum size puts the name and version bytes read below inside `head`.
    if (head.size() < 0x100 || u8(head, 0) != 0 || u8(head, 1) != 1)
        return Status::corrupt(name + ": not an Access database (no database header on page 0)");
    // Tested before the Jet name so that a newer database is reported as unsupported instead of
    // corrupt.
    if (hasPrefix(head, kEngineNameOffset, "Standard ACE DB"))
        return Status::unsupported(name + ": Access 2007 and later (.accdb) files are not supported");
    if (!hasPrefix(head, kEngineNameOffset, "Standard Jet DB"))
        return Status::corrupt(name + ": not an Access database (unknown engine name on page 0)");
    const int version = u8(head, kVersionOffset);
    if (version >= 2)
        return Status::unsupported(name + ": Access 2007 and later (.accdb) files are not supported");
    const FormatConstants& format = version == 0 ? FormatConstants::jet3() : FormatConstants::jet4();

    // Decoding works on a copy, as `head` is the caller's. A head shorter than 4096 bytes is
    // followed by zeros, which keeps the fixed offsets inside the array.
    std::array<std::uint8_t, 4096> region{};
    std::copy_n(head.begin(), std::min(head.size(), region.size()), region.begin());
    rc4Apply(kHeaderKey, std::span(region).subspan(kKeyRegionOffset, format.headerKeyRegion));
    const Bytes plain(region.data(), region.size());
    DatabaseHeader header;
    header.version = format.version;
    header.codePage = le16(plain, kCodePageOffset);
    header.databaseKey = le32(plain, kDatabaseKeyOffset);
    // Jet3 uses no date mask: once decoded, one nonzero byte among the 20 means a password is set.
    if (format.version == 3) {
        header.hasPassword = std::any_of(region.begin() + kPasswordOffset, region.begin() + kPasswordOffset + 20,
                                         [](std::uint8_t b) { return b != 0; });
    } else {
        header.hasPassword = jet4HasPassword(plain);
    }
    return header;
}

Status PageFile::readHeader()
{
    // The page size is not known until the version has been read, so a fixed 4096 bytes are asked
    // for and checked against the format afterwards.
    std::array<std::uint8_t, 4096> raw{};
    std::size_t got = 0;
    if (Status s = readRaw(0, raw.data(), raw.size(), got); !s.isOk())
        return s;
    const auto beingWritten = [&] {
        return Status::stale(m_name + ": the file is shorter than its header page (" + std::to_string(got) +
                             " bytes), as while it is being written; open it again");
    };
    const bool mayBeBeingWritten = m_fd >= 0 && wasChangedMomentsAgo(m_opened);
    // Must come before parseHeader, which would call a head this short corrupt.
    if (mayBeBeingWritten && got < 0x100 && beginsAsDatabase(Bytes(raw.data(), got)))
        return beingWritten();
    auto header = parseHeader(Bytes(raw.data(), got), m_name);
    if (!header.isOk())
        return header.status();
    // m_format starts out as Jet4, so it has to follow the version before its page size is
    // compared or any page is read.
    m_format = header->version == 3 ? &FormatConstants::jet3() : &FormatConstants::jet4();
    if (got < m_format->pageSize)
        return mayBeBeingWritten ? beingWritten() : Status::corrupt(m_name + ": file is shorter than one page");
    m_header = *header;
    return Status::ok();
}

Result<Page> PageFile::read(PageNo page) const
{
    const std::size_t size = pageSize();
    Page data(size);
    std::size_t got = 0;
    // Widened before multiplying: page 0xFFFFFF times 4096 does not fit in 32 bits.
    if (Status s = readRaw(static_cast<std::uint64_t>(page) * size, data.data(), size, got); !s.isOk())
        return s;
    if (got != size)
        return Status::corrupt(where(*this, page) + "lies past the end of the file");
    applyPageKey(m_header.databaseKey, page, data);
    return data;
}

Status PageFile::readPages(PageNo first, std::size_t count, std::uint8_t* out) const
{
    const std::size_t size = pageSize();
    std::size_t got = 0;
    if (Status s = readRaw(static_cast<std::uint64_t>(first) * size, out, count * size, got); !s.isOk())
        return s;
    // The whole pages received give the first missing one: from page 10 with 4096-byte pages, 9000
    // bytes hold 2 whole pages, so page 12 is named. `out` then holds bytes that have not been
    // decoded.
    if (got != count * size)
        return Status::corrupt(where(*this, PageNo(first + got / size)) + "lies past the end of the file");
    if (m_header.databaseKey != 0) {
        // The key depends on the page number, so the block cannot be decoded in one run.
        for (std::size_t i = 0; i < count; ++i)
            applyPageKey(m_header.databaseKey, PageNo(first + i), std::span(out + i * size, size));
    }
    return Status::ok();
}

Result<PageNo> PageFile::pageCount() const
{
    std::uint64_t bytes = m_memory.size();
    if (m_fd >= 0) {
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0)
            return Status::ioError(m_name + ": " + errnoText());
        bytes = static_cast<std::uint64_t>(st.st_size);
    }
    // A partial page at the end is not counted, and the result is capped at the largest 24-bit
    // number.
    return static_cast<PageNo>(std::min<std::uint64_t>(bytes / pageSize(), 0xFFFFFF));
}

Status PageFile::write(PageNo page, Bytes data)
{
    if (data.size() != pageSize())
        return Status::invalidArgument(where(*this, page) + "write of a partial page");
    if (m_readOnly)
        return Status::ioError(where(*this, page) + "file is open read-only");
    // Encoding works in place, so a copy keeps the caller's page decoded.
    Page encoded(data.begin(), data.end());
    applyPageKey(m_header.databaseKey, page, encoded);
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * pageSize();
    if (m_fd < 0) {
        // Writing past the end grows the buffer; a gap before the new page is filled with zeros.
        if (m_memory.size() < offset + encoded.size())
            m_memory.resize(offset + encoded.size());
        std::memcpy(m_memory.data() + offset, encoded.data(), encoded.size());
        return Status::ok();
    }
    std::size_t done = 0;
    // pwrite may store part of the page; the loop resumes behind it. An error midway leaves the
    // first `done` bytes stored.
    while (done < encoded.size()) {
        const ssize_t n =
            ::pwrite(m_fd, encoded.data() + done, encoded.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Status::ioError(where(*this, page) + "write failed: " + errnoText());
        }
        done += static_cast<std::size_t>(n);
    }
    return Status::ok();
}

Status PageFile::sync()
{
    // A finished pwrite may still sit in the system's cache; fsync waits until it has been handed
    // to the device.
    if (m_fd >= 0 && ::fsync(m_fd) != 0)
        return Status::ioError(m_name + ": flush failed: " + errnoText());
    return Status::ok();
}

} // namespace jet
