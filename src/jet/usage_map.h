#pragma once

// Usage maps: the sets of pages a table or long-value column owns, and the
// subsets with room left. A map is one row on a data page (found by pg_row)
// whose first byte says its type.
//
// Type 0, inline:     0 type 0x00 | 1 start page S (4) | 5.. bitmap, bit k => page S+k
// Type 1, reference:  0 type 0x01 | 1+4j  page of the j-th bitmap page (type 0x05, 0 = none)
//   bitmap page:      0 05 01 00 00 | 4.. bitmap, bit k => page j*(pagesize-4)*8 + k
//
// Bits are LSB first. The bitmap length is whatever the row holds.

#include "jet/bytes.h"
#include "jet/page_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

struct UsageMap
{
    RowPointer location; // the map's own row
    std::uint8_t type = 0;
    PageNo startPage = 0;            // type 0
    std::size_t bitCount = 0;        // type 0: bits in the inline bitmap
    std::vector<PageNo> bitmapPages; // type 1: j-th entry, kNoPage where absent
    std::vector<PageNo> pages;       // the listed pages, ascending, each < the file's page count
    std::size_t pagesPastEnd = 0;    // listed pages that do not exist in the file
};

// Reads the map at `location`. `table` only names the owner in messages.
// Corrupt for an unknown type, a missing row or a bitmap page of the wrong type.
Result<UsageMap> readUsageMap(const PageFile& file, RowPointer location, const std::string& table);

} // namespace jet
