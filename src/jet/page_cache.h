#pragma once

// Data pages read during one operation. A cache lives only as long as the
// operation (one select, one catalog read), so a later operation always sees
// the file as it is then.

#include "jet/data_page.h"
#include "jet/page_file.h"

#include <memory>
#include <unordered_map>

namespace jet {

class PageCache
{
public:
    explicit PageCache(const PageFile& file) : m_file(file) {}

    const PageFile& file() const { return m_file; }

    // The parsed data page (shared: it outlives its eviction from the cache).
    Result<std::shared_ptr<const DataPage>> dataPage(PageNo page);

private:
    static constexpr std::size_t kMaxPages = 512;

    const PageFile& m_file;
    std::unordered_map<PageNo, std::shared_ptr<const DataPage>> m_pages;
};

} // namespace jet
