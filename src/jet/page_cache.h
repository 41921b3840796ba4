#pragma once

// Data pages read during one operation. A cache lives only as long as the
// operation (one select, one catalog read), so a later operation always sees
// the file as it is then.

#include "jet/data_page.h"
#include "jet/page_file.h"
#include "jet/skip_log.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace jet {

// Why a page a usage map of the table defined on page `owner` lists is not
// one of its data pages ("is a table definition page", ...); empty when it is.
std::string notOwnedReason(Bytes page, std::uint32_t owner);

class PageCache
{
public:
    // `skips` (optional) records pages a scan passes over.
    explicit PageCache(const PageFile& file, SkipLog* skips = nullptr) : m_file(file), m_skips(skips) {}

    const PageFile& file() const { return m_file; }
    SkipLog* skipLog() const { return m_skips; }

    // While set, the number of every page read through this cache (or by a
    // table walk using it) is appended to `pages`.
    void recordReads(std::vector<PageNo>* pages) { m_record = pages; }
    void noteRead(PageNo page)
    {
        if (m_record != nullptr)
            m_record->push_back(page);
    }

    // The parsed data page (shared: it outlives its eviction from the cache).
    Result<std::shared_ptr<const DataPage>> dataPage(PageNo page);

private:
    static constexpr std::size_t kMaxPages = 512;

    Result<std::shared_ptr<const DataPage>> store(PageNo page, Page bytes);

    const PageFile& m_file;
    SkipLog* m_skips = nullptr;
    std::vector<PageNo>* m_record = nullptr;
    std::unordered_map<PageNo, std::shared_ptr<const DataPage>> m_pages;
};

} // namespace jet
