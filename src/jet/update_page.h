#pragma once

// Page-level writing shared by the builder and the row updater: data pages,
// usage-map rows and long-value (LVAL) rows.
//
// Data page (type 0x01), offsets for Jet3 / Jet4:
//   OFFSET      SIZE  MEANING
//   0           1     0x01
//   1           1     0x01
//   2           2     free space = start of the last row - (RCO + 2 + 2 * nrows)
//   4           4     owner: TDEF page, "LVAL" for long values, 0 for usage maps
//   8 (Jet4)    4     unknown, written 0
//   RCO         2     nrows (RCO = 8 Jet3, 12 Jet4)
//   RCO + 2     2*n   row offsets; low 13 bits = row start, 0x4000 = pointer
//                     row or deleted, 0x8000 = overflow target or deleted
// Rows are packed from the page end downwards in row-number order; row i
// ends where row i-1 starts. Row numbers are identities (index entries and
// overflow pointers name them), so a rewrite moves bytes and never renumbers.
//
// Usage map row, type 0: byte 0 = 0x00, bytes 1-4 start page S, then a
// bitmap in which bit k (LSB first) stands for page S + k.

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jet::write {

using Buffer = std::vector<std::uint8_t>;

struct PageFormat
{
    int jetVersion = 4;
    std::size_t pageSize = 4096;
    std::size_t rowCountOffset = 12;
    std::size_t maxRowSize = 4060;  // largest row a data page takes
    std::size_t lvalSingleMax = 4076; // largest long value kept in one LVAL row
    std::size_t lvalChunkMax = 4072;  // data bytes per row of an LVAL chain
};

PageFormat pageFormat(int jetVersion);

constexpr std::size_t kMaxRowsPerPage = 255;

inline void put16(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}
inline void append16(Buffer& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void append32(Buffer& b, std::uint32_t v)
{
    append16(b, v);
    append16(b, v >> 16);
}

// pg_row: byte 0 row number, bytes 1-3 page (24-bit LE).
inline std::uint32_t packRowPointer(PageNo page, unsigned row) { return (page << 8) | (row & 0xFF); }

// A fresh, empty data page with the given owner.
Buffer newDataPage(const PageFormat& f, std::uint32_t owner);

// Row-offset table access; `page` must be a data page of format f.
unsigned rowCount(const PageFormat& f, std::span<const std::uint8_t> page);
std::uint16_t rowEntry(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row);
std::size_t freeSpace(const PageFormat& f, std::span<const std::uint8_t> page);

struct RowExtent
{
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint16_t flags = 0;
};
// The bytes of row `row`, from its entry and the previous one. Corrupt when
// the entries do not describe a slice of the page.
Result<RowExtent> rowExtent(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row);

// Whether a row of `length` bytes can be appended.
bool hasRoomFor(const PageFormat& f, std::span<const std::uint8_t> page, std::size_t length);
// Appends a row with the given flags and returns its row number; nullopt
// when the page lacks room.
std::optional<unsigned> appendRow(const PageFormat& f, Buffer& page, std::span<const std::uint8_t> row,
                                  std::uint16_t flags = 0);

// Replaces row `row` with `bytes` and `flags`, re-laying every row of the page
// from the page end so the space of the old image is reused. Row numbers and
// the other rows' flags stay. Returns false (page unchanged) when it does not fit.
Result<bool> replaceRow(const PageFormat& f, Buffer& page, unsigned row, std::span<const std::uint8_t> bytes,
                        std::uint16_t flags);

// Long-value (LVAL) pages. A row there is free when it is marked deleted
// (0xC000) or empty: nothing reads an empty long value. Whenever a row is
// placed or freed the page is re-laid: free rows keep their numbers and
// give up their bytes. mdb-reader sizes a row from the entry before it
// without masking that entry's flags, so a free row is marked deleted only
// where no live row follows it; the others stay empty and unmarked.

// The longest row that can be placed on the page now (0 when none can).
std::size_t longValueRoom(const PageFormat& f, std::span<const std::uint8_t> page);
// Places `row` in the first free row, or as a new row when none is free, and
// returns its number; nullopt (page unchanged) when it does not fit.
Result<std::optional<unsigned>> putLongValueRow(const PageFormat& f, Buffer& page,
                                                std::span<const std::uint8_t> row);
// Frees row `row`.
Status freeLongValueRow(const PageFormat& f, Buffer& page, unsigned row);
// Whether row `row` is free (see above).
bool isFreeLongValueRow(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row);

// Type-0 usage map row of `bitmapBytes` bytes starting at `start`.
Buffer newUsageMap(PageNo start, std::size_t bitmapBytes);
// Sets or clears the bit of `page` in a usage map row. Returns false when the
// map is not type 0 or the page lies outside its range.
bool setMapBit(std::span<std::uint8_t> map, PageNo page, bool isSet);
// Pages whose bit is set in a type-0 map.
std::vector<PageNo> mapPages(std::span<const std::uint8_t> map);

} // namespace jet::write

namespace jet::write {

// Long values (memo, OLE). The field stored in the row is a 12-byte header:
//   0  3  length of the data in bytes (24-bit LE)
//   3  1  0x80 inline (data follows the header), 0x40 one LVAL row, 0x00 chain
//   4  4  pg_row of the (first) LVAL row, 0 when inline
//   8  4  zero
// Chain rows are a 4-byte pg_row of the next chunk (0 in the last) + data;
// their sizes add up exactly to the length, or readers cut the value short.

constexpr std::size_t kInlineLongValueMax = 64;

// Stores one LVAL row somewhere and gives its pg_row.
using LvalRowSink = std::function<Result<std::uint32_t>(std::span<const std::uint8_t> row)>;

// The row field for `data`: inline when `mayInline` and it is short (an
// empty value always), else written to LVAL rows through `sink` first. An
// LVAL-held field is always 12 bytes.
Result<Buffer> writeLongValue(const PageFormat& f, std::span<const std::uint8_t> data, bool mayInline,
                             const LvalRowSink& sink);

} // namespace jet::write
