/*
 * Walks the pages that a table's usage map lists and finds the live image of a row that has moved
 * to another page. start() must succeed before next(), since it sets the page list and allocates
 * the buffer that next() fills a run at a time. The page next() returns is a view tied to the
 * walk, so a later next() ends its validity. Overflow pointers are followed through the page cache
 * instead, by one helper that walks and resolveRow() share.
 */
#include "jet/cursor.h"

#include "jet/usage_map.h"

#include <algorithm>
#include <memory>

namespace jet {

namespace {

// Access moves a row at most once; more hops than this mean a cycle.
constexpr int kMaxOverflowHops = 8;
// Pages read with one call while walking a table (128 KB of 4 KB pages).
constexpr std::size_t kRunPages = 32;

// A page of another owner is an error here, whereas TableWalk::next() skips it as a stale map
// entry.
Result<std::shared_ptr<const DataPage>> ownedPage(PageCache& pages, const TableDef& def, PageNo page)
{
    auto dp = pages.dataPage(page);
    if (!dp.isOk())
        return withTable(dp.status(), def.name);
    if ((*dp)->owner() != def.page)
        return Status::corrupt(where(pages.file(), page, def.name) + "page belongs to owner " +
                               std::to_string((*dp)->owner()) + ", not to the table's definition on page " +
                               std::to_string(def.page));
    return dp;
}

// Follows the pointer row `slot` of `page` to the live image.
Status follow(PageCache& pages, const TableDef& def, const DataPage& page, RowSlot slot, RowPointer& at,
              std::shared_ptr<const DataPage>& holder, RowSlot& target)
{
    const DataPage* current = &page;
    // Each hop reads one pointer and lands on one row; the first row that is no pointer ends the
    // chain. Two pointer rows naming each other would go round for ever, so a chain still at a
    // pointer after the eighth hop is reported as a loop.
    for (int hop = 0; hop < kMaxOverflowHops; ++hop) {
        const Bytes bytes = current->rowBytes(slot);
        if (bytes.size() < 4)
            return Status::corrupt(where(pages.file(), current->number(), def.name) + "overflow row " +
                                   std::to_string(at.row) + " is too short for a pointer");
        at = rowPointerAt(bytes, 0);
        auto next = ownedPage(pages, def, at.page);
        if (!next.isOk())
            return next.status();
        // Replacing the holder may release the previous hop's page, so `bytes` must not be used
        // from here on and `current` has to move to the new page.
        holder = *next;
        current = holder.get();
        auto s = current->slot(at.row);
        if (!s.isOk())
            return withTable(s.status(), def.name);
        if (s->isDeleted())
            return Status::corrupt(where(pages.file(), at.page, def.name) +
                                   "overflow pointer leads to deleted row " + std::to_string(at.row));
        slot = *s;
        if (!slot.isOverflowPointer()) {
            target = slot;
            return Status::ok();
        }
    }
    return Status::corrupt(where(pages.file(), page.number(), def.name) + "overflow pointers form a loop");
}

} // namespace

Status withTable(const Status& s, const std::string& table)
{
    // A status may pass through here at more than one level; looking for the exact suffix first
    // keeps the name from being added twice.
    if (s.isOk() || table.empty() || s.message().find("(table " + table + ")") != std::string::npos)
        return s;
    std::string m = s.message() + " (table " + table + ")";
    switch (s.code()) {
    case Status::Code::NotFound:
        return Status::notFound(m);
    case Status::Code::Unsupported:
        return Status::unsupported(m);
    case Status::Code::IoError:
        return Status::ioError(m);
    case Status::Code::InvalidArgument:
        return Status::invalidArgument(m);
    default:
        return Status::corrupt(m);
    }
}

Status TableWalk::start()
{
    const PageFile& file = m_pages.file();
    for (PageNo p : m_def.pages)
        m_pages.noteRead(p);
    if (m_listed == nullptr) {
        auto map = readUsageMap(file, m_def.ownedPages, m_def.name);
        if (!map.isOk())
            return withTable(map.status(), m_def.name);
        if (map->pagesPastEnd > 0)
            return Status::corrupt(where(file, m_def.ownedPages.page, m_def.name) + "usage map lists " +
                                   std::to_string(map->pagesPastEnd) + " pages past the end of the file");
        m_map = std::move(map).value();
        // Points into this object, so a started walk must stay where it is.
        m_listed = &m_map;
    }
    // Noted for a known map too, although its pages are not read here.
    m_pages.noteRead(m_listed->location.page);
    for (PageNo p : m_listed->bitmapPages)
        if (p != kNoPage)
            m_pages.noteRead(p);
    // A table of three pages gets a three-page buffer. An empty map gets none, and next() then
    // returns null without touching the buffer.
    m_runPages = std::min<std::size_t>(kRunPages, m_listed->pages.size());
    if (m_runPages > 0)
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_runPages * file.pageSize());
    return Status::ok();
}

Result<const DataPage*> TableWalk::next()
{
    const PageFile& file = m_pages.file();
    const std::size_t pageSize = file.pageSize();
    while (m_next < m_listed->pages.size()) {
        // True on the first call as well, when both run fields are 0. A run grows while the listed
        // numbers are consecutive: pages 10, 11, 12, 20 are read as a run of three and then a run
        // of one.
        if (m_next >= m_runFirst + m_runCount) {
            m_runFirst = m_next;
            m_runCount = 1;
            const std::vector<PageNo>& listed = m_listed->pages;
            while (m_runFirst + m_runCount < listed.size() && m_runCount < m_runPages &&
                   listed[m_runFirst + m_runCount] == listed[m_runFirst] + m_runCount)
                ++m_runCount;
            // The current page is a view into the buffer, so it is dropped before the read
            // overwrites those bytes.
            m_current.reset();
            if (Status s = file.readPages(listed[m_runFirst], m_runCount, m_buffer.get()); !s.isOk())
                return withTable(s, m_def.name);
        }
        const PageNo number = m_listed->pages[m_next];
        m_pages.noteRead(number);
        const Bytes bytes(m_buffer.get() + (m_next - m_runFirst) * pageSize, pageSize);
        // Advanced before the checks below, so that a skipped page is not looked at again.
        ++m_next;
        const std::string notOwned = notOwnedReason(bytes, m_def.page);
        if (!notOwned.empty()) {
            // A stale map entry, as Access leaves them: the page's own
            // header says whose it is, and it is not this table's.
            if (SkipLog* log = m_pages.skipLog())
                log->skippedPage(m_def.name, number, notOwned,
                                 where(file, number, m_def.name) +
                                     "skipped: listed in the table's usage map, but " + notOwned);
            continue;
        }
        auto page = DataPage::view(file, number, bytes);
        if (!page.isOk())
            return withTable(page.status(), m_def.name);
        m_current.emplace(std::move(page).value());
        return &*m_current;
    }
    return static_cast<const DataPage*>(nullptr);
}

// m_holder keeps the cached page alive behind the returned bytes; the next call replaces it, so
// the caller must be done with them by then.
Result<Bytes> TableWalk::follow(const DataPage& page, std::uint8_t row, const RowSlot& slot)
{
    RowPointer at{page.number(), row};
    RowSlot target;
    if (Status s = jet::follow(m_pages, m_def, page, slot, at, m_holder, target); !s.isOk())
        return s;
    return m_holder->rowBytes(target);
}

Status TableWalk::damagedSlot(const DataPage& page, std::uint8_t row) const
{
    // readSlot() gives no reason for its refusal, so the slot is read again through slot() for its
    // message; the general text serves if slot() finds no fault.
    auto slot = page.slot(row);
    return withTable(slot.isOk() ? Status::corrupt(where(m_pages.file(), page.number(), m_def.name) + "row " +
                                                   std::to_string(row) + " cannot be read")
                                 : slot.status(),
                     m_def.name);
}

Result<RowPointer> resolveRow(PageCache& pages, const TableDef& def, RowId id)
{
    auto page = ownedPage(pages, def, id.page);
    if (!page.isOk())
        return page.status();
    // A row the page never had is a wrong identity from the caller, not damage.
    if (id.row >= (*page)->rowCount())
        return Status::notFound(where(pages.file(), id.page, def.name) + "no row " + std::to_string(id.row));
    auto slot = (*page)->slot(id.row);
    if (!slot.isOk())
        return withTable(slot.status(), def.name);
    // A moved row is known by the place of its pointer, so the id of an overflow target is refused
    // just like that of a deleted row.
    if (slot->isDeleted() || slot->isOverflowTarget())
        return Status::notFound(where(pages.file(), id.page, def.name) + "row " + std::to_string(id.row) +
                                " is not a live row");
    RowPointer at{id.page, id.row};
    if (!slot->isOverflowPointer())
        return at;
    std::shared_ptr<const DataPage> holder;
    RowSlot target;
    if (Status s = follow(pages, def, **page, *slot, at, holder, target); !s.isOk())
        return s;
    return at;
}

} // namespace jet
