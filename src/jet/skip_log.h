#pragma once

// What a connection skipped while reading: pages a usage map lists that are
// not the table's data pages, and catalog rows that cannot be read. Each is
// told once per connection (a later query meeting it again stays quiet) and
// kept for Database::skippedPages().

#include "jet/database.h"
#include "jet/bytes.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jet {

class SkipLog
{
public:
    explicit SkipLog(std::function<void(const std::string&)> warn) : m_warn(std::move(warn)) {}

    // `line` is told the first time `table` and `page` are met together.
    void skippedPage(const std::string& table, PageNo page, const std::string& reason,
                     const std::string& line);
    // A catalog row that cannot be read, told once per page and row.
    void skippedCatalogRow(PageNo page, unsigned row, const std::string& line);

    std::vector<SkippedPage> pages() const;

private:
    void tell(const std::string& line) const;

    std::function<void(const std::string&)> m_warn;
    mutable std::mutex m_mutex; // queries of one connection may run on several threads
    std::set<std::pair<std::string, PageNo>> m_seenPages;
    std::set<std::pair<PageNo, unsigned>> m_seenRows;
    std::vector<SkippedPage> m_pages;
};

} // namespace jet
