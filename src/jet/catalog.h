#pragma once

// The catalog: table MSysObjects, whose definition is always on page 2.
// Each object is a row; a local table has (Type & 0x7F) == 1 and its Id's low
// 24 bits name its TDEF page; system objects have Flags & 0x80000002.

#include "jet/page_cache.h"
#include "jet/text_codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

inline constexpr PageNo kCatalogPage = 2;

struct CatalogEntry
{
    std::string name;
    std::uint32_t id = 0;
    int type = 0;
    std::uint32_t flags = 0;

    bool isTable() const { return (type & 0x7F) == 1; }
    bool isUserTable() const { return isTable() && (flags & 0x80000002u) == 0; }
    PageNo tablePage() const { return id & 0xFFFFFF; }
};

// Every readable object in catalog order. A row that cannot be decoded is
// skipped (told to the cache's SkipLog) and counted in `unreadableRows`.
Result<std::vector<CatalogEntry>> readCatalog(PageCache& pages, CodePage& codePage,
                                              std::size_t* unreadableRows = nullptr);

// The local table named `name` (exact match first, then ignoring ASCII case,
// as Access names are); NotFound naming the file otherwise, or Corrupt when
// catalog rows could not be read (the table may be one of them).
Result<CatalogEntry> findTable(const std::vector<CatalogEntry>& catalog, std::string_view name,
                               const std::string& file, std::size_t unreadableRows = 0);

} // namespace jet
