#include "jet/schema_cache.h"

#include <algorithm>
#include <cstring>

namespace jet {

Status PageWitness::take(const PageFile& file, std::vector<PageNo> pages)
{
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    const std::size_t size = file.pageSize();
    m_bytes.resize(pages.size() * size);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (Status s = file.readPages(pages[i], 1, m_bytes.data() + i * size); !s.isOk())
            return s;
    m_pages = std::move(pages);
    return Status::ok();
}

bool PageWitness::holds(const PageFile& file, std::vector<std::uint8_t>& scratch) const
{
    const std::size_t size = file.pageSize();
    scratch.resize(size);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (!file.readPages(m_pages[i], 1, scratch.data()).isOk())
            return false;
        if (std::memcmp(scratch.data(), m_bytes.data() + i * size, size) != 0)
            return false;
    }
    return true;
}

Result<DatabaseHeader> SchemaCache::header(const PageFile& file)
{
    std::lock_guard lock(m_mutex);
    if (m_header && m_headerPage.holds(file, m_scratch))
        return *m_header;
    // Names were decoded in the code page the old header named.
    m_header.reset();
    m_catalog.reset();
    m_tables.clear();
    if (Status s = m_headerPage.take(file, {0}); !s.isOk())
        return s;
    auto header = parseHeader(m_headerPage.bytes(0), file.name());
    if (!header.isOk())
        return header.status();
    m_header = *header;
    return *m_header;
}

Result<std::shared_ptr<const CatalogSnapshot>> SchemaCache::catalog(PageCache& pages, CodePage& codePage)
{
    std::lock_guard lock(m_mutex);
    return catalogLocked(pages, codePage);
}

Result<std::shared_ptr<const CatalogSnapshot>> SchemaCache::catalogLocked(PageCache& pages,
                                                                          CodePage& codePage)
{
    if (m_catalog && m_catalog->witness.holds(pages.file(), m_scratch))
        return m_catalog;
    m_catalog.reset();
    m_tables.clear(); // a catalog that changed may name other pages
    auto fresh = std::make_shared<CatalogSnapshot>();
    std::vector<PageNo> read;
    pages.recordReads(&read);
    auto entries = readCatalog(pages, codePage, &fresh->unreadableRows);
    pages.recordReads(nullptr);
    if (!entries.isOk())
        return entries.status();
    fresh->entries = std::move(entries).value();
    if (Status s = fresh->witness.take(pages.file(), std::move(read)); !s.isOk())
        return s;
    m_catalog = fresh;
    return m_catalog;
}

Result<std::shared_ptr<const TableSnapshot>> SchemaCache::table(PageCache& pages, CodePage& codePage,
                                                                std::string_view name)
{
    std::lock_guard lock(m_mutex);
    auto catalog = catalogLocked(pages, codePage);
    if (!catalog.isOk())
        return catalog.status();
    const PageFile& file = pages.file();
    auto entry = findTable((*catalog)->entries, name, file.name(), (*catalog)->unreadableRows);
    if (!entry.isOk())
        return entry.status();
    const PageNo page = entry->tablePage();
    if (auto it = m_tables.find(page); it != m_tables.end()) {
        if (it->second->def.name == entry->name && it->second->witness.holds(file, m_scratch))
            return it->second;
        m_tables.erase(it);
    }

    auto fresh = std::make_shared<TableSnapshot>();
    auto def = readTableDef(file, page, entry->name, codePage);
    if (!def.isOk())
        return def.status();
    fresh->def = std::move(def).value();
    std::vector<PageNo> read = fresh->def.pages;
    auto map = readUsageMap(file, fresh->def.ownedPages, fresh->def.name);
    // A map that cannot be read, or lists pages past the end, is read by
    // each walk again, which reports it.
    if (map.isOk() && map->pagesPastEnd == 0) {
        read.push_back(map->location.page);
        for (PageNo p : map->bitmapPages)
            if (p != kNoPage)
                read.push_back(p);
        fresh->ownedPages = std::move(map).value();
    }
    if (Status s = fresh->witness.take(file, std::move(read)); !s.isOk())
        return s;
    if (m_tables.size() >= kMaxTables)
        m_tables.clear();
    m_tables[page] = fresh;
    return std::shared_ptr<const TableSnapshot>(fresh);
}

} // namespace jet
