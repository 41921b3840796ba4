#pragma once

// Walking a table's rows in table order: its data pages in the order its
// owned-pages usage map lists them (never pages found by scanning the file:
// released pages keep old rows and their old owner), rows in row order.
// A listed page is read as the table's only when it is a data page whose
// owner is the table's definition page: maps of files Access has edited for
// years list definition pages, other tables' pages and freed pages too.
//
// Row-offset flags on the way:
//   0xC000  deleted                      skipped
//   0x4000  overflow pointer (pg_row)    followed: the row is emitted here,
//                                        with this place as its identity
//   0x8000  overflow target              skipped (reached through its pointer)

#include "jet/database.h"
#include "jet/page_cache.h"
#include "jet/tdef.h"
#include "jet/usage_map.h"

#include <bit>
#include <memory>
#include <optional>

namespace jet {

// The listed pages of one table, in map order, read in runs of consecutive
// pages into one buffer reused for the whole walk: rows are visited where
// they lie, nothing is copied or allocated per page or row.
class TableWalk
{
public:
    // `known`, when given, is the table's owned-pages map as read before
    // (and known to be unchanged); otherwise start() reads it.
    TableWalk(PageCache& pages, const TableDef& def, const UsageMap* known = nullptr)
        : m_pages(pages), m_def(def), m_listed(known)
    {
    }

    // Reads the owned-pages map; Corrupt when it lists pages past the end.
    Status start();
    // The next listed page that is one of the table's data pages, null at
    // the end. Other listed pages are skipped (and told to the cache's SkipLog).
    Result<const DataPage*> next();
    // The bytes of the live image that pointer row `row` of `page` leads to,
    // valid until the next call.
    Result<Bytes> follow(const DataPage& page, std::uint8_t row, const RowSlot& slot);
    // The Corrupt Status of a row whose slot readSlot() refused.
    Status damagedSlot(const DataPage& page, std::uint8_t row) const;

private:
    PageCache& m_pages;
    const TableDef& m_def;
    UsageMap m_map;
    const UsageMap* m_listed = nullptr; // m_map or the known map
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_runPages = 0;
    std::size_t m_runFirst = 0; // index in m_listed->pages of the buffer's first page
    std::size_t m_runCount = 0;
    std::size_t m_next = 0; // index in m_listed->pages of the next page
    std::optional<DataPage> m_current;
    std::shared_ptr<const DataPage> m_holder; // of the last followed image
};

// Calls visit(RowId, Bytes row) -> Status for each live row in table order;
// the bytes are valid during the call. A Status other than Ok stops the walk
// and is returned. `known` as for TableWalk. Corrupt when the map lists pages past the end of the file,
// a row lies outside its page, or an overflow pointer leads nowhere.
// `passOver(page, rows)`, when given, marks in `rows` (cleared) the rows of
// each page that visit would pass over without a Status: a quick first look
// at the whole page, which must leave every row it is unsure of to visit.
template <typename Visit, typename PassOver>
Status scanTable(PageCache& pages, const TableDef& def, Visit&& visit, const UsageMap* known,
                 PassOver&& passOver)
{
    TableWalk walk(pages, def, known);
    if (Status s = walk.start(); !s.isOk())
        return s;
    RowSet passed;
    for (;;) {
        auto page = walk.next();
        if (!page.isOk())
            return page.status();
        if (*page == nullptr)
            return Status::ok();
        const DataPage& dp = **page;
        passed.fill(0);
        passOver(dp, passed);
        const std::size_t count = std::min<std::size_t>(dp.rowCount(), 256);
        for (std::size_t first = 0; first < count; first += 64) {
            // The rows of this word to visit, lowest first.
            std::uint64_t left = ~passed[first / 64];
            if (count - first < 64)
                left &= (std::uint64_t{1} << (count - first)) - 1;
            for (; left != 0; left &= left - 1) {
                const std::size_t r = first + static_cast<std::size_t>(std::countr_zero(left));
                const auto row = static_cast<std::uint8_t>(r);
                RowSlot slot;
                if (!dp.readSlot(row, slot))
                    return walk.damagedSlot(dp, row);
                if (slot.isDeleted() || slot.isOverflowTarget())
                    continue;
                Bytes bytes = dp.rowBytes(slot);
                if (slot.isOverflowPointer()) {
                    auto image = walk.follow(dp, row, slot);
                    if (!image.isOk())
                        return image.status();
                    bytes = *image;
                }
                if (Status s = visit(RowId{dp.number(), row}, bytes); !s.isOk())
                    return s;
            }
        }
    }
}

template <typename Visit>
Status scanTable(PageCache& pages, const TableDef& def, Visit&& visit, const UsageMap* known = nullptr)
{
    return scanTable(pages, def, std::forward<Visit>(visit), known, [](const DataPage&, RowSet&) {});
}

// Where the current image of row `id` lives after following overflow
// pointers: the page and row whose bytes a reader decodes.
Result<RowPointer> resolveRow(PageCache& pages, const TableDef& def, RowId id);

// The same Status with "(table <name>)" added when the message lacks it.
Status withTable(const Status& s, const std::string& table);

} // namespace jet
