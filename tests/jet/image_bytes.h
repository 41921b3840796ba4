#pragma once

// Bytes of a Jet4 image built by our builder, for tests and tools that damage
// or doctor it: where a table's pages are, pages, rows, little-endian fields
// and inline usage maps.

#include "jet/database_impl.h"
#include "jet/usage_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jettest {

// The pages of one table a test or tool damages or doctors.
struct TableLayout
{
    jet::PageNo tdef = jet::kNoPage;
    jet::RowPointer ownedMap;
    jet::RowPointer freeMap;
    std::vector<jet::PageNo> dataPages;
    std::vector<jet::LongValueColumn> longValues;
};

// The layout of `table` in `image`; nullopt with `failure` saying why.
inline std::optional<TableLayout> readLayout(const std::vector<std::uint8_t>& image, const std::string& table,
                                             std::string& failure)
{
    auto db = jet::Database::openMemory(image);
    if (!db.isOk()) {
        failure = db.status().toString();
        return std::nullopt;
    }
    auto& impl = dynamic_cast<jet::JetDatabase&>(**db);
    jet::PageCache pages(impl.pageFile());
    jet::CodePage codePage(*impl.textCodePage());
    auto def = impl.tableDef(pages, codePage, table);
    if (!def.isOk()) {
        failure = def.status().toString();
        return std::nullopt;
    }
    auto map = jet::readUsageMap(impl.pageFile(), def->ownedPages, table);
    if (!map.isOk()) {
        failure = map.status().toString();
        return std::nullopt;
    }
    return TableLayout{def->page, def->ownedPages, def->freePages, map->pages, def->longValueColumns};
}

// The pages the owned map of the table's first long-value column lists.
inline std::vector<jet::PageNo> longValuePages(const std::vector<std::uint8_t>& image, const TableLayout& t)
{
    auto db = jet::Database::openMemory(image);
    if (!db.isOk() || t.longValues.empty())
        return {};
    auto& impl = dynamic_cast<jet::JetDatabase&>(**db);
    auto map = jet::readUsageMap(impl.pageFile(), t.longValues[0].ownedPages, "long values");
    return map.isOk() ? map->pages : std::vector<jet::PageNo>{};
}

inline std::uint8_t* pageAt(std::vector<std::uint8_t>& image, jet::PageNo page, std::size_t pageSize = 4096)
{
    return image.data() + static_cast<std::size_t>(page) * pageSize;
}

inline void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Row `row` of data page `page` (Jet4): its first byte, and its length.
inline std::uint8_t* rowAt(std::vector<std::uint8_t>& image, jet::PageNo page, int row,
                           std::size_t* length = nullptr)
{
    std::uint8_t* p = pageAt(image, page);
    const std::size_t entry = 14 + 2 * static_cast<std::size_t>(row);
    const std::size_t start = (p[entry] | (p[entry + 1] << 8)) & 0x1FFF;
    const std::size_t end = row == 0 ? 4096 : ((p[entry - 2] | (p[entry - 1] << 8)) & 0x1FFF);
    if (length != nullptr)
        *length = end - start;
    return p + start;
}

// Lists `page` in the inline usage map row at `at`, moving the map's start
// down when the page lies below it. False when the map is not inline or its
// bitmap cannot reach every page it then lists.
inline bool listInMap(std::vector<std::uint8_t>& image, jet::RowPointer at, jet::PageNo page)
{
    std::size_t length = 0;
    std::uint8_t* map = rowAt(image, at.page, at.row, &length);
    if (length < 5 || map[0] != 0)
        return false;
    const jet::PageNo start = map[1] | (map[2] << 8) | (map[3] << 16);
    std::vector<jet::PageNo> pages{page};
    for (std::size_t k = 0; k < (length - 5) * 8; ++k)
        if (map[5 + k / 8] & (1u << (k % 8)))
            pages.push_back(jet::PageNo(start + k));
    const jet::PageNo first = *std::min_element(pages.begin(), pages.end());
    const jet::PageNo last = *std::max_element(pages.begin(), pages.end());
    if (last - first >= (length - 5) * 8)
        return false;
    std::fill(map + 1, map + length, 0);
    putLe32(map + 1, first);
    for (jet::PageNo p : pages)
        map[5 + (p - first) / 8] |= std::uint8_t(1u << ((p - first) % 8));
    return true;
}

} // namespace jettest
