#include "jet/cursor.h"

#include "jet/usage_map.h"

namespace jet {

namespace {

// Access moves a row at most once; more hops than this mean a cycle.
constexpr int kMaxOverflowHops = 8;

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
    for (int hop = 0; hop < kMaxOverflowHops; ++hop) {
        const Bytes bytes = current->rowBytes(slot);
        if (bytes.size() < 4)
            return Status::corrupt(where(pages.file(), current->number(), def.name) + "overflow row " +
                                   std::to_string(at.row) + " is too short for a pointer");
        at = rowPointerAt(bytes, 0);
        auto next = ownedPage(pages, def, at.page);
        if (!next.isOk())
            return next.status();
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

Status scanTable(PageCache& pages, const TableDef& def, const RowVisitor& visit)
{
    auto map = readUsageMap(pages.file(), def.ownedPages, def.name);
    if (!map.isOk())
        return withTable(map.status(), def.name);
    if (map->pagesPastEnd > 0)
        return Status::corrupt(where(pages.file(), def.ownedPages.page, def.name) + "usage map lists " +
                               std::to_string(map->pagesPastEnd) + " pages past the end of the file");
    std::string notOwned;
    for (PageNo number : map->pages) {
        auto page = pages.ownedDataPage(number, def.page, notOwned);
        if (!page.isOk())
            return withTable(page.status(), def.name);
        if (!*page) {
            // A stale map entry, as Access leaves them: the page's own
            // header says whose it is, and it is not this table's.
            if (SkipLog* log = pages.skipLog())
                log->skippedPage(def.name, number, notOwned,
                                 where(pages.file(), number, def.name) +
                                     "skipped: listed in the table's usage map, but " + notOwned);
            continue;
        }
        const DataPage& dp = **page;
        for (std::size_t r = 0; r < dp.rowCount() && r < 256; ++r) {
            const auto row = static_cast<std::uint8_t>(r);
            auto slot = dp.slot(row);
            if (!slot.isOk())
                return withTable(slot.status(), def.name);
            if (slot->isDeleted() || slot->isOverflowTarget())
                continue;
            Bytes bytes = dp.rowBytes(*slot);
            std::shared_ptr<const DataPage> holder;
            if (slot->isOverflowPointer()) {
                RowPointer at{number, row};
                RowSlot target;
                if (Status s = follow(pages, def, dp, *slot, at, holder, target); !s.isOk())
                    return s;
                bytes = holder->rowBytes(target);
            }
            if (Status s = visit(RowId{number, row}, bytes); !s.isOk())
                return s;
        }
    }
    return Status::ok();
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
