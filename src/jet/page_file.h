#pragma once

// The file as numbered pages, decoded: page n is at n x page size, and when
// the database key is not zero every page but 0 is RC4-encoded with
// LE32(key XOR n). Pages are values: read() hands out a copy, so nothing
// points into a shared buffer that a later read could change.
//
// A path-backed file keeps its descriptor open and reads with pread, so every
// read sees what other connections have stored by then; nothing is cached.

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jet {

using Page = std::vector<std::uint8_t>;

struct DatabaseHeader
{
    int version = 4;  // 3 or 4
    int codePage = 0; // as named in the header (informational for Jet4)
    std::uint32_t databaseKey = 0;
    bool hasPassword = false; // read anyway: neither Jet3 nor Jet4 enforce it on the file
};

// The header of the database whose page 0 begins with `head` (at least
// 0x100 bytes; ACE and foreign files refused as openPath refuses them).
// `name` goes into the messages.
Result<DatabaseHeader> parseHeader(Bytes head, const std::string& name);

// What the file's status says of its bytes: any write changes its length
// or its change times.
struct FileStamp
{
    std::uint64_t length = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class PageFile
{
public:
    // Opens and checks page 0. ACE (version >= 2) and other engines are refused
    // with Unsupported; a short or foreign file with Corrupt. A file changed
    // moments ago that is shorter than its header page, and whose bytes begin
    // as a database's (none at all, too), gives the stale Status instead: a
    // copy over it in place is under way.
    static Result<std::unique_ptr<PageFile>> openPath(const std::string& path, bool readOnly);
    static Result<std::unique_ptr<PageFile>> openMemory(std::vector<std::uint8_t> bytes);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const std::string& name() const { return m_name; } // path, or "<memory>"
    const FormatConstants& format() const { return *m_format; }
    const DatabaseHeader& header() const { return m_header; }
    std::size_t pageSize() const { return m_format->pageSize; }

    // The decoded page; Corrupt when it lies (partly) past the end of the file.
    Result<Page> read(PageNo page) const;

    // Pages first .. first+count-1 decoded into `out` (count x page size bytes,
    // the caller's buffer: nothing allocated or zeroed); Corrupt naming the
    // first page that lies (partly) past the end of the file.
    Status readPages(PageNo first, std::size_t count, std::uint8_t* out) const;

    // Whole pages currently in the file (re-measured on every call).
    Result<PageNo> pageCount() const;

    // Encodes with the page key and stores `page` (which may be the page just
    // past the end, to append). Requires: data.size() == pageSize().
    Status write(PageNo page, Bytes data);
    // Flushes written pages to stable storage (no-op in memory).
    Status sync();

    // Ok while the path still names the file opened; IoError once it has been
    // removed, renamed away or replaced (a copy moved over it): reads would
    // answer from a file no other reader sees, and a store would be lost
    // with it. Memory files are always Ok.
    Status checkStillAtPath() const;

    // The file's stamp now (an impossible one when it cannot be looked at);
    // memory files have one that never changes.
    FileStamp stamp() const;
    // Whether the file may be in the middle of being written over: it is
    // another or holds other bytes than when it was opened (as far as its
    // stamp tells), or it was changed moments ago. Memory files never are.
    bool mayBeBeingWritten() const;

    int fd() const { return m_fd; } // -1 for memory files
    bool isReadOnly() const { return m_readOnly; }
    const std::vector<std::uint8_t>& memory() const { return m_memory; }

private:
    PageFile() = default;
    Status readHeader();
    Status readRaw(std::uint64_t offset, std::uint8_t* out, std::size_t length, std::size_t& got) const;

    std::string m_name;
    int m_fd = -1;
    std::uint64_t m_device = 0; // of the file opened, to see it replaced
    std::uint64_t m_inode = 0;
    FileStamp m_opened;
    bool m_readOnly = true;
    std::vector<std::uint8_t> m_memory;
    const FormatConstants* m_format = &FormatConstants::jet4();
    DatabaseHeader m_header;
};

// "<file>: page <n>: " / "<file>: page <n> (table <t>): " for messages.
std::string where(const PageFile& file, PageNo page, const std::string& table = {});

} // namespace jet
