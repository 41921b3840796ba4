#pragma once

// Data pages read during one operation. A cache lives only as long as the
// operation (one select, one catalog read), so a later operation always sees
// the file as it is then.

#include "jet/data_page.h"
#include "jet/page_file.h"
#include "jet/skip_log.h"

#include <memory>
#include <unordered_map>

namespace jet {

class PageCache
{
public:
    // `skips` (optional) records pages a scan passes over.
    explicit PageCache(const PageFile& file, SkipLog* skips = nullptr) : m_file(file), m_skips(skips) {}

    const PageFile& file() const { return m_file; }
    SkipLog* skipLog() const { return m_skips; }

    // The parsed data page (shared: it outlives its eviction from the cache).
    Result<std::shared_ptr<const DataPage>> dataPage(PageNo page);

    // The page when it is a data page owned by `owner`; otherwise null, with
    // `notOwned` saying what the page is instead. A data page that is
    // damaged, or a page past the end of the file, is still an error.
    Result<std::shared_ptr<const DataPage>> ownedDataPage(PageNo page, std::uint32_t owner,
                                                          std::string& notOwned);

private:
    static constexpr std::size_t kMaxPages = 512;

    Result<std::shared_ptr<const DataPage>> store(PageNo page, Page bytes);

    const PageFile& m_file;
    SkipLog* m_skips = nullptr;
    std::unordered_map<PageNo, std::shared_ptr<const DataPage>> m_pages;
};

} // namespace jet
