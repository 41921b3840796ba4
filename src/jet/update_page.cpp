/*
 * Edits data pages held in memory, keeps usage map bits and packs long values into rows. Rows fill
 * a page from its end downwards while their 2-byte entries grow upwards after the row count, with
 * free space in between. A row ends where the row before it starts, so a change of length means
 * laying out the rows again in the same order, which keeps row numbers valid. The editing
 * functions finish by refreshing the free-space field from the entries. writeLongValue() leaves
 * the storing of rows to a sink that returns their pointers.
 */
#include "jet/update_page.h"

#include <algorithm>

namespace jet::write {

PageFormat pageFormat(int jetVersion)
{
    // Versions other than 3 get the default values of PageFormat.
    if (jetVersion == 3)
        return PageFormat{3, 2048, 8, 2012, 2032, 2028};
    return PageFormat{};
}

Buffer newDataPage(const PageFormat& f, std::uint32_t owner)
{
    Buffer page(f.pageSize, 0);
    page[0] = 0x01;
    page[1] = 0x01;
    // The same value freeSpace() gives for a page without rows: everything after the row count.
    put16(page, 2, std::uint32_t(f.pageSize - f.rowCountOffset - 2));
    put32(page, 4, owner);
    return page;
}

unsigned rowCount(const PageFormat& f, std::span<const std::uint8_t> page) { return le16(page, f.rowCountOffset); }

std::uint16_t rowEntry(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row)
{
    // The entry mixes the offset with flag bits, so mask it with kRowOffsetMask before use as a
    // position. The row number is not checked here.
    return le16(page, f.rowCountOffset + 2 + 2 * row);
}

static std::size_t tableEnd(const PageFormat& f, unsigned rows) { return f.rowCountOffset + 2 + 2 * rows; }

// Start of the lowest row, i.e. where free space ends.
static std::size_t dataStart(const PageFormat& f, std::span<const std::uint8_t> page)
{
    const unsigned n = rowCount(f, page);
    // An empty page has its data start at the page end. Rows marked deleted count too, so their
    // bytes are not free space.
    std::size_t lowest = f.pageSize;
    for (unsigned i = 0; i < n; ++i)
        lowest = std::min<std::size_t>(lowest, rowEntry(f, page, i) & kRowOffsetMask);
    return lowest;
}

std::size_t freeSpace(const PageFormat& f, std::span<const std::uint8_t> page)
{
    const std::size_t end = tableEnd(f, rowCount(f, page));
    const std::size_t start = dataStart(f, page);
    // Entries that overlap the table give 0; the unsigned subtraction would otherwise wrap to a
    // huge number.
    return start > end ? start - end : 0;
}

Result<RowExtent> rowExtent(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row)
{
    const unsigned n = rowCount(f, page);
    // Also checks that the table itself fits, because a damaged count would send the entry reads
    // past the page.
    if (row >= n || tableEnd(f, n) > f.pageSize)
        return Status::corrupt("row " + std::to_string(row) + " is not on the page (" + std::to_string(n) + " rows)");
    const std::uint16_t entry = rowEntry(f, page, row);
    RowExtent e;
    e.flags = entry & ~kRowOffsetMask;
    e.start = entry & kRowOffsetMask;
    // With entries 2000 and 1950, row 1 covers 1950..2000, while row 0 runs from 2000 to the page
    // end.
    e.end = row == 0 ? f.pageSize : (rowEntry(f, page, row - 1) & kRowOffsetMask);
    // A start equal to the end is allowed: that is an empty row.
    if (e.start < tableEnd(f, n) || e.end > f.pageSize || e.start > e.end)
        return Status::corrupt("row " + std::to_string(row) + " has a bad extent");
    return e;
}

bool hasRoomFor(const PageFormat& f, std::span<const std::uint8_t> page, std::size_t length)
{
    // The 2 bytes are for the new row's own entry.
    return rowCount(f, page) < kMaxRowsPerPage && freeSpace(f, page) >= length + 2;
}

static void setFreeField(const PageFormat& f, Buffer& page)
{
    put16(page, 2, std::uint32_t(freeSpace(f, page)));
}

std::optional<unsigned> appendRow(const PageFormat& f, Buffer& page, std::span<const std::uint8_t> row,
                                  std::uint16_t flags)
{
    if (!hasRoomFor(f, page, row.size()))
        return std::nullopt;
    const unsigned n = rowCount(f, page);
    // New rows go below the lowest row; rows keep descending offsets by number.
    const std::size_t start = dataStart(f, page) - row.size();
    std::copy(row.begin(), row.end(), page.begin() + std::ptrdiff_t(start));
    // The flags must lie outside kRowOffsetMask, or they would change the offset they are combined
    // with.
    put16(page, f.rowCountOffset + 2 + 2 * n, std::uint32_t(start) | flags);
    put16(page, f.rowCountOffset, n + 1);
    // Comes after the entry and the count are written, because the free space is computed from
    // both.
    setFreeField(f, page);
    return n;
}

Result<bool> replaceRow(const PageFormat& f, Buffer& page, unsigned row, std::span<const std::uint8_t> bytes,
                        std::uint16_t flags)
{
    const unsigned n = rowCount(f, page);
    // The rows are copied out first, since the new layout writes over the bytes they come from.
    std::vector<Buffer> images(n);
    std::vector<std::uint16_t> rowFlags(n);
    std::size_t total = 0;
    for (unsigned i = 0; i < n; ++i) {
        auto e = rowExtent(f, page, i);
        if (!e.isOk())
            return e.status();
        if (i == row) {
            images[i].assign(bytes.begin(), bytes.end());
            rowFlags[i] = flags;
        } else {
            images[i].assign(page.begin() + std::ptrdiff_t(e->start), page.begin() + std::ptrdiff_t(e->end));
            rowFlags[i] = e->flags;
        }
        total += images[i].size();
    }
    if (row >= n)
        return Status::corrupt("row " + std::to_string(row) + " is not on the page");
    // Returns false for a lack of room. Up to here nothing was written, so the page is as it was
    // after this and after an error.
    if (tableEnd(f, n) + total > f.pageSize)
        return false;
    std::size_t end = f.pageSize;
    // Clears old row bytes, which would otherwise remain in the gap when the rows shrink.
    std::fill(page.begin() + std::ptrdiff_t(tableEnd(f, n)), page.end(), 0);
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t start = end - images[i].size();
        std::copy(images[i].begin(), images[i].end(), page.begin() + std::ptrdiff_t(start));
        put16(page, f.rowCountOffset + 2 + 2 * i, std::uint32_t(start) | rowFlags[i]);
        end = start;
    }
    setFreeField(f, page);
    return true;
}

bool isFreeLongValueRow(const PageFormat& f, std::span<const std::uint8_t> page, unsigned row)
{
    auto e = rowExtent(f, page, row);
    if (!e.isOk())
        return false;
    // A free row has one of two forms: the deleted flag alone, or no flags and no length.
    // lvalLayout() repeats this test, so change both together.
    return e->flags == kRowDeleted || (e->flags == 0 && e->start == e->end);
}

namespace {

// The rows of an LVAL page with free rows emptied, or an error for a page
// whose entries do not describe it.
struct LvalLayout
{
    // images, flags and isFree run in parallel, and the index is the row number.
    std::vector<Buffer> images;
    std::vector<std::uint16_t> flags; // of live rows
    std::vector<bool> isFree;
    std::size_t liveBytes = 0;
    std::optional<unsigned> firstFree;
};

Result<LvalLayout> lvalLayout(const PageFormat& f, std::span<const std::uint8_t> page)
{
    LvalLayout l;
    const unsigned n = rowCount(f, page);
    for (unsigned i = 0; i < n; ++i) {
        auto e = rowExtent(f, page, i);
        if (!e.isOk())
            return e.status();
        const bool isFree = e->flags == kRowDeleted || (e->flags == 0 && e->start == e->end);
        l.isFree.push_back(isFree);
        l.flags.push_back(e->flags);
        // The bytes of a free row are left behind, which is how its space is regained at the next
        // relay.
        if (isFree) {
            l.images.emplace_back();
            if (!l.firstFree)
                l.firstFree = i;
        } else {
            l.images.emplace_back(page.begin() + std::ptrdiff_t(e->start), page.begin() + std::ptrdiff_t(e->end));
            l.liveBytes += l.images.back().size();
        }
    }
    return l;
}

// Writes the layout back, with a row count that may be one higher than before. The caller must
// have made sure that the rows fit.
void relayLvalPage(const PageFormat& f, Buffer& page, const LvalLayout& l)
{
    const unsigned n = unsigned(l.images.size());
    std::fill(page.begin() + std::ptrdiff_t(tableEnd(f, n)), page.end(), 0);
    std::size_t end = f.pageSize;
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t start = end - l.images[i].size();
        std::copy(l.images[i].begin(), l.images[i].end(), page.begin() + std::ptrdiff_t(start));
        std::uint16_t flags = l.flags[i];
        // A free row has the deleted flag when it is last or the next row is free too, and no
        // flags before a live row. For live, free, free, live, row 1 is flagged and row 2 is just
        // empty.
        if (l.isFree[i])
            flags = i + 1 == n || l.isFree[i + 1] ? kRowDeleted : 0;
        put16(page, f.rowCountOffset + 2 + 2 * i, std::uint32_t(start) | flags);
        end = start;
    }
    put16(page, f.rowCountOffset, n);
    setFreeField(f, page);
}

} // namespace

std::size_t longValueRoom(const PageFormat& f, std::span<const std::uint8_t> page)
{
    auto l = lvalLayout(f, page);
    if (!l.isOk())
        return 0;
    // A new row needs another table entry only when there is no free one to reuse.
    const std::size_t n = l->images.size() + (l->firstFree ? 0 : 1);
    if (n > kMaxRowsPerPage)
        return 0;
    const std::size_t used = tableEnd(f, unsigned(n)) + l->liveBytes;
    return used < f.pageSize ? f.pageSize - used : 0;
}

Result<std::optional<unsigned>> putLongValueRow(const PageFormat& f, Buffer& page, std::span<const std::uint8_t> row)
{
    auto l = lvalLayout(f, page);
    if (!l.isOk())
        return l.status();
    // An empty optional means no room, which is not an error; the page has not been touched.
    if (longValueRoom(f, page) < row.size())
        return std::optional<unsigned>();
    unsigned at = 0;
    // Takes the lowest free number; otherwise the row goes after the last one.
    if (l->firstFree) {
        at = *l->firstFree;
    } else {
        at = unsigned(l->images.size());
        l->images.emplace_back();
        l->flags.push_back(0);
        l->isFree.push_back(false);
    }
    l->images[at].assign(row.begin(), row.end());
    l->flags[at] = 0;
    l->isFree[at] = false;
    relayLvalPage(f, page, *l);
    return std::optional<unsigned>(at);
}

Status freeLongValueRow(const PageFormat& f, Buffer& page, unsigned row)
{
    auto l = lvalLayout(f, page);
    if (!l.isOk())
        return l.status();
    if (row >= l->images.size())
        return Status::corrupt("row " + std::to_string(row) + " is not on the page");
    // The row keeps its entry, so later rows keep their numbers and pointers to them stay valid.
    l->images[row].clear();
    l->isFree[row] = true;
    relayLvalPage(f, page, *l);
    return Status::ok();
}

Buffer newUsageMap(PageNo start, std::size_t bitmapBytes)
{
    // Byte 0 stays 0, the kind that setMapBit() and mapPages() accept; bytes 1 to 4 hold the first
    // page and the bitmap follows.
    Buffer map(5 + bitmapBytes, 0);
    put32(map, 1, start);
    return map;
}

bool setMapBit(std::span<std::uint8_t> map, PageNo page, bool isSet)
{
    if (map.size() < 5 || map[0] != 0x00)
        return false;
    const PageNo start = le32(map, 1);
    // Pages before the start would wrap in the subtraction below. For these, as for pages past the
    // bitmap, the result is false and the map is unchanged.
    if (page < start)
        return false;
    const std::size_t bit = page - start;
    if (5 + bit / 8 >= map.size())
        return false;
    // With start 100, page 113 is bit 13: byte 5 + 1, mask 0x20.
    const auto mask = std::uint8_t(1u << (bit % 8));
    if (isSet)
        map[5 + bit / 8] |= mask;
    else
        map[5 + bit / 8] &= std::uint8_t(~mask);
    return true;
}

std::vector<PageNo> mapPages(std::span<const std::uint8_t> map)
{
    std::vector<PageNo> pages;
    if (map.size() < 5 || map[0] != 0x00)
        return pages;
    const PageNo start = le32(map, 1);
    // Undoes the arithmetic of setMapBit(): bit 5 of byte 6 is start + 13. The pages come out in
    // ascending order.
    for (std::size_t i = 5; i < map.size(); ++i)
        for (unsigned b = 0; b < 8; ++b)
            if (map[i] & (1u << b))
                pages.push_back(start + PageNo((i - 5) * 8 + b));
    return pages;
}

} // namespace jet::write

namespace jet::write {

static Buffer longValueHeader(std::size_t length, std::uint8_t kind, std::uint32_t pointer)
{
    Buffer h(12, 0);
    // The length takes three bytes, low one first: 0x012345 becomes 45 23 01. This is why
    // writeLongValue() refuses more than 0xFFFFFF.
    h[0] = std::uint8_t(length);
    h[1] = std::uint8_t(length >> 8);
    h[2] = std::uint8_t(length >> 16);
    h[3] = kind;
    put32(h, 4, pointer);
    return h;
}

Result<Buffer> writeLongValue(const PageFormat& f, std::span<const std::uint8_t> data, bool mayInline,
                             const LvalRowSink& sink)
{
    if (data.size() > 0xFFFFFF)
        return Status::invalidArgument("long value of " + std::to_string(data.size()) + " bytes is too long");
    // Empty data goes inline even when mayInline is false, so the sink never gets an empty row.
    if (data.empty() || (mayInline && data.size() <= kInlineLongValueMax)) {
        Buffer field = longValueHeader(data.size(), 0x80, 0);
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }
    if (data.size() <= f.lvalSingleMax) {
        auto pointer = sink(data);
        if (!pointer.isOk())
            return pointer.status();
        return longValueHeader(data.size(), 0x40, *pointer);
    }
    // Write the chain from its tail so every chunk knows its successor.
    const std::size_t chunks = (data.size() + f.lvalChunkMax - 1) / f.lvalChunkMax;
    // 0 marks the end of the chain; the last chunk, which is written first, carries it.
    std::uint32_t next = 0;
    for (std::size_t c = chunks; c-- > 0;) {
        const std::size_t from = c * f.lvalChunkMax;
        // Just the last chunk can be shorter. With a maximum of 100, 250 bytes go out as 50 from
        // 200, then 100 from 100, then 100 from 0.
        const std::size_t size = std::min(f.lvalChunkMax, data.size() - from);
        Buffer row(4, 0);
        put32(row, 0, next);
        row.insert(row.end(), data.begin() + std::ptrdiff_t(from), data.begin() + std::ptrdiff_t(from + size));
        auto pointer = sink(row);
        // Chunks already handed to the sink are not taken back here, so after a failure the caller
        // has to deal with them.
        if (!pointer.isOk())
            return pointer.status();
        next = *pointer;
    }
    // After the loop, next points to the first chunk, where reading starts.
    return longValueHeader(data.size(), 0x00, next);
}

} // namespace jet::write
