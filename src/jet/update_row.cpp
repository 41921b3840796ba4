#include "jet/update_row.h"

#include "jet/catalog.h"
#include "jet/cursor.h"
#include "jet/memo.h"
#include "jet/page_cache.h"
#include "jet/tdef.h"
#include "jet/text_codec.h"
#include "jet/update_encode.h"
#include "jet/update_page.h"
#include "jet/usage_map.h"

#include <algorithm>
#include <optional>
#include <set>

namespace jet {

namespace {

using write::Buffer;

constexpr RowPointer kPageMapRow{1, 0}; // database page map: set bit = free page

// The pages of one store: read from the file once, edited in memory.
class Workspace
{
public:
    Workspace(const PageFile& file, const TableDef& def, PageNo pageCount, CodePage& codePage)
        : m_file(file), m_def(def), m_codePage(codePage), m_format(write::pageFormat(file.format().version))
    {
        m_plan.originalPageCount = pageCount;
    }

    const PageFile& file() const { return m_file; }
    CodePage& codePage() { return m_codePage; }

    const write::PageFormat& format() const { return m_format; }
    const TableDef& def() const { return m_def; }
    PagePlan takePlan() { return std::move(m_plan); }

    std::string where(PageNo page) const { return jet::where(m_file, page, m_def.name); }

    // The page as this store last left it.
    Result<const Page*> read(PageNo page)
    {
        if (auto it = m_plan.pages.find(page); it != m_plan.pages.end())
            return &it->second;
        if (auto it = m_read.find(page); it != m_read.end())
            return &it->second;
        auto bytes = m_file.read(page);
        if (!bytes.isOk())
            return bytes.status();
        if (bytes->size() != m_format.pageSize)
            return Status::corrupt(where(page) + "short page");
        return &m_read.emplace(page, std::move(*bytes)).first->second;
    }

    Result<Page*> edit(PageNo page)
    {
        if (auto it = m_plan.pages.find(page); it != m_plan.pages.end())
            return &it->second;
        auto bytes = read(page);
        if (!bytes.isOk())
            return bytes.status();
        Page copy = **bytes;
        m_read.erase(page);
        return &m_plan.pages.emplace(page, std::move(copy)).first->second;
    }

    PageNo append(Page page)
    {
        const PageNo number = m_plan.originalPageCount + m_appended++;
        m_plan.pages.emplace(number, std::move(page));
        return number;
    }

    bool isAppended(PageNo page) const { return page >= m_plan.originalPageCount; }
    bool isPlanned(PageNo page) const { return m_plan.pages.count(page) != 0; }
    PageNo originalPageCount() const { return m_plan.originalPageCount; }
    PageNo appendedCount() const { return m_appended; }

private:
    const PageFile& m_file;
    const TableDef& m_def;
    CodePage& m_codePage;
    write::PageFormat m_format;
    PagePlan m_plan;
    std::map<PageNo, Page> m_read;
    PageNo m_appended = 0;
};

bool isDataPageOf(const Page& page, std::uint32_t owner)
{
    return page[0] == static_cast<std::uint8_t>(PageType::Data) && le32(page, 4) == owner;
}

// The bytes of usage-map row `at` inside its (edited) holder page.
Result<std::span<std::uint8_t>> mapRow(Workspace& ws, RowPointer at)
{
    auto page = ws.edit(at.page);
    if (!page.isOk())
        return page.status();
    auto extent = write::rowExtent(ws.format(), **page, at.row);
    if (!extent.isOk())
        return Status::corrupt(ws.where(at.page) + "usage map: " + extent.status().message());
    if (extent->end == extent->start)
        return Status::corrupt(ws.where(at.page) + "usage map row " + std::to_string(at.row) + " is empty");
    return std::span<std::uint8_t>(**page).subspan(extent->start, extent->end - extent->start);
}

Status markInMap(Workspace& ws, RowPointer at, PageNo page, bool isSet);

std::size_t bitsPerBitmapPage(const Workspace& ws) { return (ws.format().pageSize - 4) * 8; }

// Sets or clears `page` on the bitmap page (type 0x05) of a type-1 map that covers it.
Status setBitmapPageBit(Workspace& ws, PageNo bitmapPage, PageNo page, bool isSet)
{
    auto bits = ws.edit(bitmapPage);
    if (!bits.isOk())
        return bits.status();
    Page& b = **bits;
    if (b[0] != static_cast<std::uint8_t>(PageType::UsageBitmap))
        return Status::corrupt(ws.where(bitmapPage) + "is not a usage bitmap page");
    const std::size_t bit = page % bitsPerBitmapPage(ws);
    const auto mask = std::uint8_t(1u << (bit % 8));
    b[4 + bit / 8] = isSet ? std::uint8_t(b[4 + bit / 8] | mask) : std::uint8_t(b[4 + bit / 8] & ~mask);
    return Status::ok();
}

Page newBitmapPage(const Workspace& ws)
{
    Page bitmap(ws.format().pageSize, 0);
    bitmap[0] = static_cast<std::uint8_t>(PageType::UsageBitmap);
    bitmap[1] = 0x01;
    return bitmap;
}

// A type-0 map whose pages lie too far apart for its bitmap becomes a type-1
// map of the same row length: byte 0 = 1, then the numbers of bitmap pages
// (type 0x05), the j-th covering pages j*B .. j*B+B-1, B = (page size-4)*8.
Status toReferenceMap(Workspace& ws, RowPointer at, std::span<std::uint8_t> map, const std::vector<PageNo>& pages)
{
    const std::size_t bitsPerPage = (ws.format().pageSize - 4) * 8;
    const std::size_t slots = (map.size() - 1) / 4;
    const PageNo last = *std::max_element(pages.begin(), pages.end());
    if (last / bitsPerPage >= slots)
        return Status::unsupported(ws.where(at.page) + "usage map cannot take page " + std::to_string(last));
    std::map<std::size_t, PageNo> bitmapPages;
    for (PageNo p : pages) {
        const std::size_t slot = p / bitsPerPage;
        if (!bitmapPages.count(slot)) {
            bitmapPages[slot] = ws.append(newBitmapPage(ws));
        }
    }
    std::fill(map.begin(), map.end(), 0);
    map[0] = 0x01;
    for (const auto& [slot, bitmapPage] : bitmapPages)
        write::put32(map, 1 + 4 * slot, bitmapPage);
    for (PageNo p : pages)
        if (Status s = markInMap(ws, at, p, true); !s.isOk())
            return s;
    return Status::ok();
}

// Sets or clears `page` in the map at `at`. A type-0 map whose range does not
// reach the page is moved to a new start page when all its pages still fit.
Status markInMap(Workspace& ws, RowPointer at, PageNo page, bool isSet)
{
    if (at.isNull())
        return Status::ok();
    auto row = mapRow(ws, at);
    if (!row.isOk())
        return row.status();
    std::span<std::uint8_t> map = *row;
    if (map[0] == 0x00) {
        if (map.size() < 5)
            return Status::corrupt(ws.where(at.page) + "usage map row is too short");
        if (write::setMapBit(map, page, isSet) || !isSet)
            return Status::ok();
        std::vector<PageNo> pages = write::mapPages(map);
        pages.push_back(page);
        const PageNo first = *std::min_element(pages.begin(), pages.end());
        const PageNo last = *std::max_element(pages.begin(), pages.end());
        if (std::size_t(last - first) >= (map.size() - 5) * 8)
            return toReferenceMap(ws, at, map, pages);
        std::fill(map.begin() + 1, map.end(), 0);
        write::put32(map, 1, first);
        for (PageNo p : pages)
            write::setMapBit(map, p, true);
        return Status::ok();
    }
    if (map[0] == 0x01) {
        const std::size_t bitsPerPage = (ws.format().pageSize - 4) * 8;
        const std::size_t slot = page / bitsPerPage;
        const PageNo bitmapPage = 1 + 4 * slot + 4 <= map.size() ? le32(map, 1 + 4 * slot) : 0;
        if (bitmapPage == 0)
            return isSet ? Status::unsupported(ws.where(at.page) + "usage map has no bitmap page for page " +
                                               std::to_string(page))
                         : Status::ok();
        return setBitmapPageBit(ws, bitmapPage, page, isSet);
    }
    return Status::corrupt(ws.where(at.page) + "unknown usage map type " + std::to_string(map[0]));
}

// A new page at the end of the file, entered in the given maps. The database
// page map learns of it when the store is complete (recordAppendedPages).
Result<PageNo> appendPage(Workspace& ws, std::uint32_t owner, RowPointer owned, RowPointer free)
{
    const PageNo page = ws.append(write::newDataPage(ws.format(), owner));
    for (RowPointer map : {owned, free})
        if (Status s = markInMap(ws, map, page, true); !s.isOk())
            return s;
    return page;
}

// --- The database page map (page 1, row 0) --------------------------------
// A set bit means free, and Access counts every page outside the map's range
// as free too, so a page we append must end up inside the range with its bit
// clear, or Access may hand it out again and overwrite what we stored there.

// Whether a page the map did not cover so far is free once it is covered.
// Pages already in the file may hold rows of a writer that never recorded
// them; keeping those out of reuse costs space until a compaction, reusing
// them would lose data. Pages past the end are free; the ones this store
// appends are cleared one by one afterwards.
bool isFreeOnceCovered(const Workspace& ws, PageNo page) { return page >= ws.originalPageCount(); }

// The page map row (bytes and flags), checked to be on the data page Access keeps it on.
Result<std::pair<std::span<std::uint8_t>, write::RowExtent>> pageMapRow(Workspace& ws)
{
    auto page = ws.edit(kPageMapRow.page);
    if (!page.isOk())
        return page.status();
    if ((**page)[0] != static_cast<std::uint8_t>(PageType::Data))
        return Status::corrupt(ws.where(kPageMapRow.page) + "the database page map is not on a data page");
    auto extent = write::rowExtent(ws.format(), **page, kPageMapRow.row);
    if (!extent.isOk())
        return Status::corrupt(ws.where(kPageMapRow.page) + "database page map: " + extent.status().message());
    if (extent->end == extent->start)
        return Status::corrupt(ws.where(kPageMapRow.page) + "the database page map is empty");
    return std::pair{std::span<std::uint8_t>(**page).subspan(extent->start, extent->end - extent->start), *extent};
}

// The bitmap page of a type-1 page map for `slot`, added when the slot has
// none (which counted every page of the slot as free).
Result<PageNo> pageMapBitmap(Workspace& ws, std::size_t slot)
{
    auto row = pageMapRow(ws);
    if (!row.isOk())
        return row.status();
    const std::span<std::uint8_t> map = row->first;
    if (1 + 4 * slot + 4 > map.size())
        return Status::unsupported(ws.where(kPageMapRow.page) + "the database page map cannot reach page " +
                                   std::to_string(slot * bitsPerBitmapPage(ws)));
    if (const PageNo existing = le32(map, 1 + 4 * slot); existing != 0)
        return existing;
    Page bitmap = newBitmapPage(ws);
    const std::size_t bits = bitsPerBitmapPage(ws);
    for (std::size_t k = 0; k < bits; ++k)
        if (isFreeOnceCovered(ws, PageNo(slot * bits + k)))
            bitmap[4 + k / 8] |= std::uint8_t(1u << (k % 8));
    const PageNo number = ws.append(std::move(bitmap));
    auto again = pageMapRow(ws);
    if (!again.isOk())
        return again.status();
    write::put32(again->first, 1 + 4 * slot, number);
    return number;
}

// A type-0 page map that does not reach `page` becomes type 1, keeping its row
// length (as Jackcess converts maps): every bitmap page that covers a page in
// use is written out, the rest stay absent, which means free.
Status pageMapToReference(Workspace& ws, std::span<const std::uint8_t> inlineMap, PageNo page)
{
    const PageNo start = le32(inlineMap, 1);
    const std::size_t count = (inlineMap.size() - 5) * 8;
    const auto wasFree = [&](PageNo p) {
        if (p < start || p - start >= count)
            return isFreeOnceCovered(ws, p);
        return (inlineMap[5 + (p - start) / 8] & (1u << ((p - start) % 8))) != 0;
    };
    const std::size_t bits = bitsPerBitmapPage(ws);
    const std::size_t slots = (inlineMap.size() - 1) / 4;
    const PageNo last = std::max<PageNo>(PageNo(start + count), ws.originalPageCount());
    std::map<std::size_t, Page> bitmaps;
    for (PageNo p = 0; p < last; ++p) {
        if (wasFree(p) || bitmaps.count(p / bits))
            continue;
        Page bitmap = newBitmapPage(ws);
        const PageNo first = PageNo(p / bits * bits);
        for (std::size_t k = 0; k < bits; ++k)
            if (wasFree(PageNo(first + k)))
                bitmap[4 + k / 8] |= std::uint8_t(1u << (k % 8));
        bitmaps.emplace(p / bits, std::move(bitmap));
    }
    if (page / bits >= slots || (!bitmaps.empty() && bitmaps.rbegin()->first >= slots))
        return Status::unsupported(ws.where(kPageMapRow.page) + "the database page map cannot reach page " +
                                   std::to_string(page));
    Buffer reference(inlineMap.size(), 0);
    reference[0] = 0x01;
    for (auto& [slot, bitmap] : bitmaps)
        write::put32(reference, 1 + 4 * slot, ws.append(std::move(bitmap)));
    auto row = pageMapRow(ws);
    if (!row.isOk())
        return row.status();
    std::copy(reference.begin(), reference.end(), row->first.begin());
    return Status::ok();
}

// A type-0 page map grown (or moved down) to cover `page`; false when page 1
// has no room for the longer row.
Result<bool> widenPageMap(Workspace& ws, std::span<const std::uint8_t> inlineMap, std::uint16_t flags, PageNo page)
{
    const PageNo start = le32(inlineMap, 1);
    const std::size_t count = (inlineMap.size() - 5) * 8;
    const PageNo newStart = std::min(start, page);
    const std::uint64_t end = std::max<std::uint64_t>(std::uint64_t(start) + count, std::uint64_t(page) + 1);
    const std::size_t needed = std::size_t((end - newStart + 7) / 8);
    // Grown in steps of 64 pages so that appending page after page does not
    // re-lay page 1 every time.
    for (const std::size_t bytes : {(needed + 7) / 8 * 8, needed}) {
        Buffer wider = write::newUsageMap(newStart, bytes);
        for (std::size_t k = 0; k < bytes * 8; ++k) {
            const PageNo p = PageNo(newStart + k);
            const bool isFree = p >= start && p - start < count
                                    ? (inlineMap[5 + (p - start) / 8] & (1u << ((p - start) % 8))) != 0
                                    : isFreeOnceCovered(ws, p);
            write::setMapBit(wider, p, isFree);
        }
        write::setMapBit(wider, page, false);
        auto holder = ws.edit(kPageMapRow.page);
        if (!holder.isOk())
            return holder.status();
        auto fitted = write::replaceRow(ws.format(), **holder, kPageMapRow.row, wider, flags);
        if (!fitted.isOk())
            return Status::corrupt(ws.where(kPageMapRow.page) + fitted.status().message());
        if (*fitted)
            return true;
    }
    return false;
}

// Marks `page` as in use (not free) in the database page map, widening or
// converting the map when its range does not reach the page.
Status recordInUse(Workspace& ws, PageNo page)
{
    auto row = pageMapRow(ws);
    if (!row.isOk())
        return row.status();
    const std::span<std::uint8_t> map = row->first;
    if (map[0] == 0x01) {
        auto bitmapPage = pageMapBitmap(ws, page / bitsPerBitmapPage(ws));
        if (!bitmapPage.isOk())
            return bitmapPage.status();
        return setBitmapPageBit(ws, *bitmapPage, page, false);
    }
    if (map[0] != 0x00)
        return Status::corrupt(ws.where(kPageMapRow.page) + "unknown usage map type " + std::to_string(map[0]));
    if (map.size() < 5)
        return Status::corrupt(ws.where(kPageMapRow.page) + "the database page map is too short");
    if (write::setMapBit(map, page, false))
        return Status::ok();
    const Buffer inlineMap(map.begin(), map.end()); // the row moves when page 1 is re-laid
    auto widened = widenPageMap(ws, inlineMap, row->second.flags, page);
    if (!widened.isOk())
        return widened.status();
    if (*widened)
        return Status::ok();
    if (Status s = pageMapToReference(ws, inlineMap, page); !s.isOk())
        return s;
    return recordInUse(ws, page);
}

// Every page this store appended, including bitmap pages the map itself
// needed on the way, marked as in use.
Status recordAppendedPages(Workspace& ws)
{
    for (PageNo i = 0; i < ws.appendedCount(); ++i)
        if (Status s = recordInUse(ws, ws.originalPageCount() + i); !s.isOk())
            return s;
    return Status::ok();
}

// The bytes of usage-map row `at` as this store has left them, read only.
Result<std::span<const std::uint8_t>> mapRowAsLeft(Workspace& ws, RowPointer at)
{
    auto page = ws.read(at.page);
    if (!page.isOk())
        return page.status();
    auto extent = write::rowExtent(ws.format(), **page, at.row);
    if (!extent.isOk() || extent->end - extent->start < 5)
        return Status::corrupt(ws.where(at.page) + "bad usage map row " + std::to_string(at.row));
    return std::span<const std::uint8_t>(**page).subspan(extent->start, extent->end - extent->start);
}

// The pages a map lists, as this store has left it.
Result<std::vector<PageNo>> readUsageMapFrom(Workspace& ws, RowPointer at)
{
    auto row = mapRowAsLeft(ws, at);
    if (!row.isOk())
        return row.status();
    const std::span<const std::uint8_t> map = *row;
    if (map[0] == 0x00)
        return write::mapPages(map);
    std::vector<PageNo> pages;
    const std::size_t bitsPerPage = (ws.format().pageSize - 4) * 8;
    for (std::size_t slot = 0; 1 + 4 * slot + 4 <= map.size(); ++slot) {
        const PageNo bitmapPage = le32(map, 1 + 4 * slot);
        if (bitmapPage == 0)
            continue;
        auto bits = ws.read(bitmapPage);
        if (!bits.isOk())
            return bits.status();
        for (std::size_t i = 4; i < ws.format().pageSize; ++i)
            for (unsigned b = 0; b < 8; ++b)
                if ((**bits)[i] & (1u << b))
                    pages.push_back(PageNo(slot * bitsPerPage + (i - 4) * 8 + b));
    }
    return pages;
}

// A data page of the table, other than `exclude`, with room for a row of
// `length` bytes: from the free-space map, then the last owned page, then a
// new page.
Result<PageNo> pageWithRoom(Workspace& ws, std::size_t length, const std::set<PageNo>& exclude)
{
    const TableDef& def = ws.def();
    std::vector<PageNo> candidates;
    for (RowPointer mapAt : {def.freePages, def.ownedPages}) {
        if (mapAt.isNull())
            continue;
        auto map = readUsageMapFrom(ws, mapAt);
        if (!map.isOk())
            return map.status();
        if (mapAt == def.ownedPages && !map->empty())
            candidates.push_back(map->back());
        else
            candidates.insert(candidates.end(), map->rbegin(), map->rend());
    }
    for (PageNo p : candidates) {
        if (exclude.count(p))
            continue;
        auto page = ws.read(p);
        if (!page.isOk())
            continue; // a map entry past the end or unreadable: not a candidate
        if (isDataPageOf(**page, def.page) && write::hasRoomFor(ws.format(), **page, length))
            return p;
    }
    return appendPage(ws, def.page, def.ownedPages, def.freePages);
}

struct Change
{
    const ColumnDef* column = nullptr;
    Buffer stored; // the text as stored: encoded, before any long-value header
};

// Whether `page` can be set in the map at `at` without the map growing new
// bitmap pages: inside a type-0 map's range or close enough to its pages for
// the range to move, or on a bitmap page a type-1 map already has.
Result<bool> mapTakesWithoutGrowing(Workspace& ws, RowPointer at, PageNo page)
{
    if (at.isNull())
        return true;
    auto row = mapRowAsLeft(ws, at);
    if (!row.isOk())
        return row.status();
    const std::span<const std::uint8_t> map = *row;
    if (map[0] == 0x00) {
        std::vector<PageNo> pages = write::mapPages(map);
        pages.push_back(page);
        const auto [first, last] = std::minmax_element(pages.begin(), pages.end());
        return std::size_t(*last - *first) < (map.size() - 5) * 8;
    }
    const std::size_t slot = page / bitsPerBitmapPage(ws);
    return map[0] == 0x01 && 1 + 4 * slot + 4 <= map.size() && le32(map, 1 + 4 * slot) != 0;
}

// Pages of the file that the database page map lists as free, ascending.
// Only pages inside the map's range count: a page it does not cover may hold
// rows a writer never recorded. Nothing when the map cannot be read.
std::vector<PageNo> freePagesOfFile(Workspace& ws)
{
    std::vector<PageNo> free;
    auto holder = ws.read(kPageMapRow.page);
    if (!holder.isOk() || (**holder)[0] != static_cast<std::uint8_t>(PageType::Data))
        return free;
    auto extent = write::rowExtent(ws.format(), **holder, kPageMapRow.row);
    if (!extent.isOk() || extent->end - extent->start < 5)
        return free;
    const Buffer map((**holder).begin() + std::ptrdiff_t(extent->start),
                     (**holder).begin() + std::ptrdiff_t(extent->end));
    const auto keep = [&](std::uint64_t p) {
        if (p < ws.originalPageCount())
            free.push_back(PageNo(p));
    };
    if (map[0] == 0x00) {
        for (PageNo p : write::mapPages(map))
            keep(p);
        return free;
    }
    if (map[0] != 0x01)
        return free;
    const std::size_t bits = bitsPerBitmapPage(ws);
    for (std::size_t slot = 0; 1 + 4 * slot + 4 <= map.size(); ++slot) {
        const PageNo bitmapPage = le32(map, 1 + 4 * slot);
        if (bitmapPage == 0)
            continue; // absent: free, but never written as such by anyone we know
        auto bitmap = ws.read(bitmapPage);
        if (!bitmap.isOk() || (**bitmap)[0] != static_cast<std::uint8_t>(PageType::UsageBitmap))
            continue;
        for (std::size_t k = 0; k < bits; ++k)
            if ((**bitmap)[4 + k / 8] & (1u << (k % 8)))
                keep(slot * bits + k);
    }
    return free;
}

// Every page a table of the file is defined on or lists in its maps or its
// long-value columns' maps, with the pages holding those maps and their
// bitmap pages. The database page map may still call one of them free (a
// writer that appended it without recording it there); such a page is never
// handed out again. An error when some table cannot be read: then no page
// can be known to be free.
Result<std::set<PageNo>> pagesInUse(Workspace& ws)
{
    PageCache pages(ws.file());
    std::size_t unreadable = 0;
    auto catalog = readCatalog(pages, ws.codePage(), &unreadable);
    if (!catalog.isOk())
        return catalog.status();
    if (unreadable > 0)
        return Status::corrupt(ws.file().name() + ": catalog rows cannot be read");
    std::set<PageNo> used;
    const auto addMap = [&](RowPointer at) -> Status {
        if (at.isNull())
            return Status::ok();
        used.insert(at.page);
        auto row = mapRowAsLeft(ws, at);
        if (!row.isOk())
            return row.status();
        for (std::size_t slot = 0; (*row)[0] == 0x01 && 1 + 4 * slot + 4 <= row->size(); ++slot)
            if (const PageNo bitmap = le32(*row, 1 + 4 * slot); bitmap != 0)
                used.insert(bitmap);
        auto listed = readUsageMapFrom(ws, at);
        if (!listed.isOk())
            return listed.status();
        used.insert(listed->begin(), listed->end());
        return Status::ok();
    };
    std::map<PageNo, std::string> tables = {{kCatalogPage, "MSysObjects"}};
    for (const CatalogEntry& e : *catalog)
        if (e.isTable())
            tables.emplace(e.tablePage(), e.name);
    for (const auto& [tdef, name] : tables) {
        auto def = readTableDef(ws.file(), tdef, name, ws.codePage());
        if (!def.isOk())
            return def.status();
        used.insert(def->pages.begin(), def->pages.end());
        std::vector<RowPointer> maps = {def->ownedPages, def->freePages};
        for (const LongValueColumn& lv : def->longValueColumns) {
            maps.push_back(lv.ownedPages);
            maps.push_back(lv.freePages);
        }
        for (RowPointer map : maps)
            if (Status s = addMap(map); !s.isOk())
                return s;
    }
    return used;
}

// Where a long-value column's new LVAL rows go, best fit first (the row
// goes where the least room is left over, so whole pages stay for whole
// chunks): the column's own LVAL pages, rows this store freed included;
// then a page the database page map lists as free and no table lists; only
// then a new page at the end of the file. A page is entered in the column's
// owned and free-space maps when it becomes the column's; a column whose
// maps cannot take a page refuses only when no page is left that they can
// take.
class LvalPages
{
public:
    LvalPages(Workspace& ws, const LongValueColumn* column, std::string columnName)
        : m_ws(ws), m_column(column), m_columnName(std::move(columnName))
    {
    }

    Result<std::uint32_t> place(std::span<const std::uint8_t> row)
    {
        const write::PageFormat& f = m_ws.format();
        if (!m_listed) {
            m_listed = true;
            if (m_column) {
                if (auto owned = readUsageMapFrom(m_ws, m_column->ownedPages); owned.isOk())
                    m_pages = std::move(*owned);
            }
        }
        std::optional<PageNo> best;
        std::size_t bestRoom = 0;
        for (PageNo p : m_pages) {
            auto page = m_ws.read(p);
            if (!page.isOk() || !isDataPageOf(**page, kLvalOwner))
                continue; // past the end or not a long-value page: not a candidate
            const std::size_t room = write::longValueRoom(f, **page);
            if (room >= row.size() && (!best || room < bestRoom)) {
                best = p;
                bestRoom = room;
            }
        }
        if (!best) {
            auto added = newPage();
            if (!added.isOk())
                return added.status();
            best = *added;
        }
        auto page = m_ws.edit(*best);
        if (!page.isOk())
            return page.status();
        auto placed = write::putLongValueRow(f, **page, row);
        if (!placed.isOk())
            return Status::corrupt(m_ws.where(*best) + placed.status().message());
        if (!*placed)
            return Status::corrupt(m_ws.where(*best) + "long-value page has no room for a row");
        return write::packRowPointer(*best, **placed);
    }

private:
    // A page the file lists as free, made an LVAL page of the column, or
    // else a page appended to the file.
    Result<PageNo> newPage()
    {
        const write::PageFormat& f = m_ws.format();
        if (m_column) {
            if (!m_freeListed) {
                m_freeListed = true;
                m_free = freePagesOfFile(m_ws);
                if (!m_free.empty()) {
                    auto used = pagesInUse(m_ws);
                    if (used.isOk())
                        std::erase_if(m_free, [&](PageNo p) { return used->count(p) != 0; });
                    else
                        m_free.clear();
                }
            }
            while (!m_free.empty()) {
                const PageNo p = m_free.front();
                m_free.erase(m_free.begin());
                // Pages 0-2 are never free; a page this store already
                // changes (maps, page 1) or the column lists is not free either.
                if (p < 3 || m_ws.isPlanned(p) ||
                    std::find(m_pages.begin(), m_pages.end(), p) != m_pages.end())
                    continue;
                bool takes = true;
                for (RowPointer map : {m_column->ownedPages, m_column->freePages}) {
                    auto can = mapTakesWithoutGrowing(m_ws, map, p);
                    if (!can.isOk())
                        return can.status();
                    takes = takes && *can;
                }
                if (!takes)
                    continue;
                for (RowPointer map : {m_column->ownedPages, m_column->freePages})
                    if (Status s = markInMap(m_ws, map, p, true); !s.isOk())
                        return s;
                if (Status s = recordInUse(m_ws, p); !s.isOk())
                    return s;
                auto page = m_ws.edit(p);
                if (!page.isOk())
                    return page.status();
                **page = write::newDataPage(f, kLvalOwner);
                m_pages.push_back(p);
                return p;
            }
        }
        auto added = m_column ? appendPage(m_ws, kLvalOwner, m_column->ownedPages, m_column->freePages)
                              : appendPage(m_ws, kLvalOwner, RowPointer{}, RowPointer{});
        if (!added.isOk()) {
            if (added.status().code() != Status::Code::Unsupported)
                return added.status();
            return Status::unsupported(m_ws.where(m_ws.originalPageCount()) + "column " + m_columnName +
                                       ": no room left for long values: its pages are full, the file has no "
                                       "free page its usage map can take, and " + added.status().message());
        }
        m_pages.push_back(*added);
        return *added;
    }

    Workspace& m_ws;
    const LongValueColumn* m_column;
    std::string m_columnName;
    std::vector<PageNo> m_pages; // the column's LVAL pages, and those it gained in this store
    bool m_listed = false;
    std::vector<PageNo> m_free;
    bool m_freeListed = false;
};

// The LVAL rows of the long-value field `field` (stored in `column`), in
// chain order, when each lies on an LVAL page the column owns, is live, and
// the chain holds the field's length; empty otherwise, and for inline or
// empty values. Rows of a field that leads anywhere else are left alone:
// unreferenced rows cost only space, freeing another value's would lose it.
Result<std::vector<RowPointer>> longValueRows(Workspace& ws, const LongValueColumn* column,
                                              std::span<const std::uint8_t> field)
{
    std::vector<RowPointer> rows;
    if (!column || field.size() < kLongValueHeaderSize)
        return rows;
    const std::size_t length = le32(field, 0) & 0xFFFFFF;
    const std::uint8_t kind = field[3];
    if (length == 0 || (kind != kLongValueSingle && kind != kLongValueChain))
        return rows;
    auto owned = readUsageMapFrom(ws, column->ownedPages);
    if (!owned.isOk())
        return rows;
    const write::PageFormat& f = ws.format();
    RowPointer at = rowPointerAt(field, 4);
    std::size_t held = 0;
    while (held < length) {
        if (at.isNull() || !std::binary_search(owned->begin(), owned->end(), at.page) ||
            std::find(rows.begin(), rows.end(), at) != rows.end())
            return std::vector<RowPointer>();
        auto page = ws.read(at.page);
        if (!page.isOk() || !isDataPageOf(**page, kLvalOwner) || at.row >= write::rowCount(f, **page) ||
            write::isFreeLongValueRow(f, **page, at.row))
            return std::vector<RowPointer>();
        auto extent = write::rowExtent(f, **page, at.row);
        if (!extent.isOk() || extent->flags != 0)
            return std::vector<RowPointer>();
        rows.push_back(at);
        const std::size_t size = extent->end - extent->start;
        if (kind == kLongValueSingle)
            return size >= length ? rows : std::vector<RowPointer>();
        if (size < 4)
            return std::vector<RowPointer>();
        held += size - 4;
        at = rowPointerAt(std::span<const std::uint8_t>(**page).subspan(extent->start, 4), 0);
    }
    return rows;
}

// Frees the LVAL rows of the long values `changes` replace, so the new
// values (of this store or later ones) can take their room.
Status freeReplacedLongValues(Workspace& ws, const write::RowParts& parts, const std::vector<Change>& changes)
{
    for (const Change& c : changes) {
        if (!c.column->isLongValue() || c.column->varIndex >= parts.varData.size())
            continue;
        const unsigned bit = c.column->number;
        if (bit / 8 >= parts.nullMask.size() || !(parts.nullMask[bit / 8] & (1u << (bit % 8))))
            continue; // NULL: nothing stored
        auto rows = longValueRows(ws, ws.def().longValueColumn(c.column->number), parts.varData[c.column->varIndex]);
        if (!rows.isOk())
            return rows.status();
        for (RowPointer at : *rows) {
            auto page = ws.edit(at.page);
            if (!page.isOk())
                return page.status();
            if (Status s = write::freeLongValueRow(ws.format(), **page, at.row); !s.isOk())
                return Status::corrupt(ws.where(at.page) + s.message());
        }
    }
    return Status::ok();
}

Result<std::vector<Change>> encodeChanges(const PageFile& file, const TableDef& def,
                                          const std::vector<std::pair<std::string, std::string>>& texts,
                                          CodePage& codePage)
{
    const bool isJet3 = file.format().version == 3;
    std::vector<Change> changes;
    for (const auto& [name, value] : texts) {
        const std::string context = file.name() + ": table " + def.name + ", column " + name;
        const ColumnDef* column = def.findColumn(name);
        if (!column)
            return Status::notFound(file.name() + ": table " + def.name + " has no column " + name);
        const bool isMemo = column->type == static_cast<std::uint8_t>(ColumnType::Memo);
        if (column->type != static_cast<std::uint8_t>(ColumnType::Text) && !isMemo)
            return Status::invalidArgument(context + ": only text and memo columns can be stored");
        if (column->isIndexed)
            return Status::invalidArgument(context + ": the column is part of an index and cannot be changed");
        auto stored = isJet3 ? codePage.encode(value) : write::encodeJet4Value(value, isMemo);
        if (!stored.isOk())
            return Status::invalidArgument(context + ": " + stored.status().message());
        std::size_t units = stored->size();
        if (!isJet3) {
            auto utf16 = utf8ToUtf16(value);
            units = utf16.isOk() ? utf16->size() * 2 : units;
        }
        if (!isMemo && units > column->length)
            return Status::invalidArgument(context + ": the text needs " + std::to_string(units) +
                                           " bytes, the column holds " + std::to_string(column->length));
        std::erase_if(changes, [&](const Change& c) { return c.column == column; }); // the last value wins
        changes.push_back({column, std::move(*stored)});
    }
    return changes;
}

// Rows written before columns were added lack their slots: widen the row to
// the table's current layout so the new value has a place.
void widenRow(const TableDef& def, write::RowParts& parts)
{
    std::size_t fixedBytes = parts.fixedArea.size();
    std::size_t slots = parts.varData.size();
    for (const ColumnDef& c : def.columns) {
        if (c.isFixed() && !c.isBoolean())
            fixedBytes = std::max<std::size_t>(fixedBytes, std::size_t(c.fixedOffset) + c.length);
        else if (!c.isFixed())
            slots = std::max<std::size_t>(slots, std::size_t(c.varIndex) + 1);
    }
    parts.columnCount = std::max<unsigned>(parts.columnCount, def.maxCols);
    parts.nullMask.resize((parts.columnCount + 7) / 8, 0);
    parts.fixedArea.resize(fixedBytes, 0);
    parts.varData.resize(slots);
}

Result<Buffer> buildImage(Workspace& ws, const write::RowParts& oldParts, const std::vector<Change>& changes,
                          std::vector<LvalPages>& lval)
{
    const write::PageFormat& f = ws.format();
    // First with short memos inline; if the row is then too long, again with
    // every memo in LVAL rows. A field held in LVAL rows is 12 bytes whatever
    // it holds, so the rows are written only once the layout fits.
    const Buffer heldOutside(kLongValueHeaderSize, 0);
    for (bool mayInline : {true, false}) {
        write::RowParts parts = oldParts;
        bool isAllOut = true;
        std::vector<std::size_t> outside;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const Change& c = changes[i];
            if (c.column->varIndex >= parts.varData.size())
                widenRow(ws.def(), parts);
            write::setNullBit(parts.nullMask, c.column->number, true);
            if (!c.column->isLongValue()) {
                parts.varData[c.column->varIndex] = c.stored;
                continue;
            }
            const bool isInline = c.stored.empty() || (mayInline && c.stored.size() <= write::kInlineLongValueMax);
            isAllOut = isAllOut && !isInline;
            if (!isInline) {
                parts.varData[c.column->varIndex] = heldOutside;
                outside.push_back(i);
                continue;
            }
            auto field = write::writeLongValue(f, c.stored, true, {});
            if (!field.isOk())
                return field.status();
            parts.varData[c.column->varIndex] = std::move(*field);
        }
        if (write::joinRow(f, parts).size() > f.maxRowSize) {
            if (isAllOut)
                return Status::invalidArgument(ws.where(0) + "the row would take " +
                                               std::to_string(write::joinRow(f, parts).size()) +
                                               " bytes, more than a page holds");
            continue;
        }
        for (std::size_t i : outside) {
            const Change& c = changes[i];
            auto field = write::writeLongValue(f, c.stored, false,
                                               [&](std::span<const std::uint8_t> row) { return lval[i].place(row); });
            if (!field.isOk())
                return field.status();
            parts.varData[c.column->varIndex] = std::move(*field);
        }
        return write::joinRow(f, parts);
    }
    return Status::invalidArgument(ws.where(0) + "the row would be larger than a page holds");
}

Result<PagePlan> finish(Workspace& ws)
{
    if (Status s = recordAppendedPages(ws); !s.isOk())
        return s;
    return ws.takePlan();
}

Buffer pointerTo(PageNo page, unsigned row)
{
    Buffer pointer(4);
    write::put32(pointer, 0, write::packRowPointer(page, row));
    return pointer;
}

} // namespace

Result<PagePlan> planTextUpdate(const PageFile& file, const TableDef& def, RowId row,
                                const std::vector<std::pair<std::string, std::string>>& texts, CodePage& codePage)
{
    auto changes = encodeChanges(file, def, texts, codePage);
    if (!changes.isOk())
        return changes.status();
    auto pageCount = file.pageCount();
    if (!pageCount.isOk())
        return pageCount.status();
    Workspace ws(file, def, *pageCount, codePage);
    const write::PageFormat& f = ws.format();

    auto homePage = ws.read(row.page);
    if (!homePage.isOk() || !isDataPageOf(**homePage, def.page) || row.row >= write::rowCount(f, **homePage))
        return Status::notFound(ws.where(row.page) + "row " + std::to_string(row.row) + " is not a row of the table");
    PageCache pages(file);
    auto current = resolveRow(pages, def, row);
    if (!current.isOk())
        return current.status();
    const bool hasMoved = !(current->page == row.page && current->row == row.row);

    auto holder = ws.read(current->page);
    if (!holder.isOk())
        return holder.status();
    auto extent = write::rowExtent(f, **holder, current->row);
    if (!extent.isOk())
        return Status::corrupt(ws.where(current->page) + extent.status().message());
    const std::span<const std::uint8_t> oldImage =
        std::span<const std::uint8_t>(**holder).subspan(extent->start, extent->end - extent->start);
    auto parts = write::splitRow(f, oldImage, def.numVarCols > 0);
    if (!parts.isOk())
        return Status::corrupt(ws.where(current->page) + parts.status().message());

    // The long values replaced give up their rows first: the new ones may
    // take that room in this very store.
    if (Status s = freeReplacedLongValues(ws, *parts, *changes); !s.isOk())
        return s;
    std::vector<LvalPages> lval;
    for (const Change& c : *changes)
        lval.emplace_back(ws, def.longValueColumn(c.column->number), c.column->name);
    auto image = buildImage(ws, *parts, *changes, lval);
    if (!image.isOk())
        return image.status();

    // In place: the page holding the current image is re-laid around it.
    auto here = ws.edit(current->page);
    if (!here.isOk())
        return here.status();
    auto fitted = write::replaceRow(f, **here, current->row, *image, hasMoved ? kRowOverflowTarget : 0);
    if (!fitted.isOk())
        return Status::corrupt(ws.where(current->page) + fitted.status().message());
    if (*fitted)
        return finish(ws);

    // Elsewhere: a new overflow target, and the home row points to it.
    auto target = pageWithRoom(ws, image->size(), {row.page, current->page});
    if (!target.isOk())
        return target.status();
    auto targetPage = ws.edit(*target);
    if (!targetPage.isOk())
        return targetPage.status();
    const auto targetRow = write::appendRow(f, **targetPage, *image, kRowOverflowTarget);
    if (!targetRow)
        return Status::corrupt(ws.where(*target) + "no room for the moved row");
    auto home = ws.edit(row.page);
    if (!home.isOk())
        return home.status();
    auto pointed = write::replaceRow(f, **home, row.row, pointerTo(*target, *targetRow), kRowOverflowPointer);
    if (!pointed.isOk() || !*pointed)
        return Status::corrupt(ws.where(row.page) + "cannot make row " + std::to_string(row.row) + " a pointer");
    if (hasMoved) {
        auto old = ws.edit(current->page);
        if (!old.isOk())
            return old.status();
        const std::size_t entry = f.rowCountOffset + 2 + 2 * std::size_t(current->row);
        write::put16(**old, entry, (le16(**old, entry) & kRowOffsetMask) | kRowDeleted);
    }
    return finish(ws);
}

} // namespace jet
