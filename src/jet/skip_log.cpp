#include "jet/skip_log.h"

#include <cstdio>

namespace jet {

void SkipLog::tell(const std::string& line) const
{
    if (m_warn)
        m_warn(line);
    else
        std::fprintf(stderr, "jet: %s\n", line.c_str());
}

void SkipLog::skippedPage(const std::string& table, PageNo page, const std::string& reason,
                          const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_seenPages.emplace(table, page).second)
            return;
        m_pages.push_back({table, page, reason});
    }
    tell(line);
}

void SkipLog::skippedCatalogRow(PageNo page, unsigned row, const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_seenRows.emplace(page, row).second)
            return;
    }
    tell(line);
}

std::vector<SkippedPage> SkipLog::pages() const
{
    std::lock_guard lock(m_mutex);
    return m_pages;
}

} // namespace jet
