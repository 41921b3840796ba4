#pragma once

// Data pages (type 0x01): table rows, usage-map rows and long-value rows.
//
//   OFFSET Jet3/Jet4  SIZE  MEANING
//   0 / 0             1     0x01
//   2 / 2             2     free space in bytes
//   4 / 4             4     owner: TDEF page, "LVAL", 0 (usage maps) or 1 (page 1)
//   8 / 12 (RCO)      2     number of row-offset entries
//   RCO+2+2i          2     entry of row i: offset (low 13 bits) | flags
//
// Rows are packed from the page end downwards in row order: row 0 ends at
// the page end, row i ends where row i-1 starts. Flags never change extents.

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/page_file.h"

#include <array>
#include <cstdint>

namespace jet {

// A set of a page's rows, a bit each (a walk reads at most 256 rows a page).
using RowSet = std::array<std::uint64_t, 4>;

struct RowSlot
{
    std::uint16_t start = 0; // first byte of the row inside the page
    std::uint16_t end = 0;   // one past its last byte
    std::uint16_t flags = 0; // kRowOverflowTarget / kRowOverflowPointer bits of the entry

    bool isDeleted() const { return (flags & kRowDeleted) == kRowDeleted; }
    bool isOverflowPointer() const { return flags == kRowOverflowPointer; }
    bool isOverflowTarget() const { return flags == kRowOverflowTarget; }
    std::uint16_t length() const { return static_cast<std::uint16_t>(end - start); }
};

class DataPage
{
public:
    // Checks the page type and the row-offset table; Corrupt otherwise.
    static Result<DataPage> parse(const PageFile& file, PageNo number, Page bytes);
    // The same over bytes the caller keeps alive and unchanged while the page is used.
    static Result<DataPage> view(const PageFile& file, PageNo number, Bytes bytes);

    DataPage(DataPage&&) = default; // moving the owned bytes keeps their address
    DataPage& operator=(DataPage&&) = default;
    DataPage(const DataPage&) = delete;
    DataPage& operator=(const DataPage&) = delete;

    PageNo number() const { return m_number; }
    std::uint32_t owner() const { return le32(m_bytes, 4); }
    std::uint16_t freeSpace() const { return le16(m_bytes, 2); }
    std::uint16_t rowCount() const { return m_rowCount; }
    Bytes bytes() const { return m_bytes; }

    // Extent and flags of row `row`; Corrupt when the entry points outside the
    // page or its extent is inverted (deleted rows are not checked beyond
    // that: their bytes are never read).
    Result<RowSlot> slot(std::uint8_t row) const;
    // The same without building a Status: false where slot() gives Corrupt.
    bool readSlot(std::uint8_t row, RowSlot& out) const;
    // The bytes of a slot returned by slot().
    Bytes rowBytes(const RowSlot& s) const { return slice(m_bytes, s.start, s.length()); }

    // Free space as it must be after the entries and rows as they stand:
    // lowest row start - end of the row-offset table.
    std::size_t computeFreeSpace() const;
    // The row-offset entries (rowCount() of them, inside the page).
    const std::uint8_t* entries() const { return m_bytes.data() + m_rowCountOffset + 2; }
    // First byte after the row-offset table.
    std::size_t offsetTableEnd() const { return m_rowCountOffset + 2 + 2 * std::size_t(m_rowCount); }

private:
    DataPage(const PageFile& file, PageNo number, Page owned, Bytes bytes);
    static Result<DataPage> checked(DataPage page);

    const PageFile* m_file = nullptr;
    PageNo m_number = kNoPage;
    Page m_owned; // empty for a view
    Bytes m_bytes;
    std::size_t m_rowCountOffset = 0;
    std::uint16_t m_rowCount = 0;
};

// The slot of a row from its offset entry and where it ends (the offset of
// the entry before it; the page end for row 0). `tableEnd` is the first
// byte after the offset table. False where slot() gives Corrupt. Inline: a
// table walk reads every row's slot.
inline bool slotFromEntry(std::uint16_t entry, std::size_t end, std::size_t tableEnd, std::size_t pageSize,
                          RowSlot& s)
{
    s.start = entry & kRowOffsetMask;
    s.flags = entry & kRowDeleted;
    s.end = static_cast<std::uint16_t>(end);
    if (s.isDeleted())
        return true;
    return s.start >= tableEnd && s.start <= s.end && s.end <= pageSize;
}

inline bool DataPage::readSlot(std::uint8_t row, RowSlot& s) const
{
    if (row >= m_rowCount)
        return false;
    // checked() has seen the whole offset table inside the page.
    const std::uint8_t* entries = m_bytes.data() + m_rowCountOffset + 2;
    const std::size_t end =
        row == 0 ? m_bytes.size() : le16At(entries + 2 * (std::size_t(row) - 1)) & kRowOffsetMask;
    return slotFromEntry(le16At(entries + 2 * std::size_t(row)), end, offsetTableEnd(), m_bytes.size(), s);
}

} // namespace jet
