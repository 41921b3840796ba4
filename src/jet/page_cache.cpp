#include "jet/page_cache.h"

namespace jet {

Result<std::shared_ptr<const DataPage>> PageCache::dataPage(PageNo page)
{
    if (auto it = m_pages.find(page); it != m_pages.end())
        return it->second;
    auto raw = m_file.read(page);
    if (!raw.isOk())
        return raw.status();
    auto parsed = DataPage::parse(m_file, page, std::move(raw).value());
    if (!parsed.isOk())
        return parsed.status();
    if (m_pages.size() >= kMaxPages)
        m_pages.clear();
    auto stored = std::make_shared<const DataPage>(std::move(parsed).value());
    m_pages.emplace(page, stored);
    return stored;
}

} // namespace jet
