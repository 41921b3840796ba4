#pragma once

// What the queries of one connection derive from pages that seldom change:
// the database header, the catalog, table definitions and owned-page maps. Each is kept with a
// copy of the pages it was read from and used again only while every one of
// those pages still holds the same bytes. A query re-reads them (a handful,
// against the whole table it walks) and compares, so a store by this or any
// other connection or process, or a file rewritten in place, is seen at
// once: nothing depends on file times or on who wrote.

#include "jet/catalog.h"
#include "jet/page_cache.h"
#include "jet/tdef.h"
#include "jet/usage_map.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace jet {

// The bytes of some pages at one moment.
class PageWitness
{
public:
    // Takes the current bytes of `pages`.
    Status take(const PageFile& file, std::vector<PageNo> pages);
    // Whether every page still holds those bytes (false when one cannot be read).
    bool holds(const PageFile& file, std::vector<std::uint8_t>& scratch) const;
    // The bytes taken of the i-th page in page order.
    Bytes bytes(std::size_t i) const
    {
        const std::size_t size = m_bytes.size() / m_pages.size();
        return Bytes(m_bytes.data() + i * size, size);
    }

private:
    std::vector<PageNo> m_pages;
    std::vector<std::uint8_t> m_bytes;
};

struct CatalogSnapshot
{
    std::vector<CatalogEntry> entries;
    std::size_t unreadableRows = 0;
    PageWitness witness;
};

struct TableSnapshot
{
    TableDef def;
    std::optional<UsageMap> ownedPages; // absent when it listed pages past the end: read each time
    PageWitness witness;
};

class SchemaCache
{
public:
    // The header as page 0 holds it now (a file rewritten in place may name
    // another code page than the one opened).
    Result<DatabaseHeader> header(const PageFile& file);
    // Both read through `pages`, whose skip log hears of skipped pages.
    Result<std::shared_ptr<const CatalogSnapshot>> catalog(PageCache& pages, CodePage& codePage);
    // The table named `name` (as findTable finds it).
    Result<std::shared_ptr<const TableSnapshot>> table(PageCache& pages, CodePage& codePage,
                                                       std::string_view name);

private:
    // Tables kept at most (course files have a few dozen); beyond, all go.
    static constexpr std::size_t kMaxTables = 64;

    Result<std::shared_ptr<const CatalogSnapshot>> catalogLocked(PageCache& pages, CodePage& codePage);

    std::mutex m_mutex; // queries of one connection may run on several threads
    PageWitness m_headerPage;
    std::optional<DatabaseHeader> m_header;
    std::shared_ptr<const CatalogSnapshot> m_catalog;
    std::map<PageNo, std::shared_ptr<const TableSnapshot>> m_tables;
    std::vector<std::uint8_t> m_scratch;
};

} // namespace jet
