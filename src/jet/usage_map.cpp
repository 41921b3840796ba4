/*
 * Turns one stored usage map row into a sorted list of page numbers. readUsageMap finds the row
 * through DataPage, then branches on its first byte: an inline bitmap goes straight to listBits,
 * while a reference map hands it one bitmap page after another. The first failure ends the read,
 * so no partial map is returned.
 */
#include "jet/usage_map.h"

#include "jet/data_page.h"

namespace jet {

namespace {

// Appends `first + k` for every set bit k of `bitmap`, splitting off pages past the end.
void listBits(Bytes bitmap, std::uint64_t first, PageNo pageCount, UsageMap& map)
{
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        const std::uint8_t byte = bitmap[i];
        if (byte == 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if ((byte & (1u << bit)) == 0)
                continue;
            // Summed in 64 bits because a start page near the 32-bit limit would otherwise wrap to
            // a low number and pass the check below. With first = 100, byte 1 = 0x04 gives 100 + 8
            // + 2 = page 110.
            const std::uint64_t page = first + i * 8 + static_cast<std::uint64_t>(bit);
            if (page < pageCount)
                map.pages.push_back(static_cast<PageNo>(page));
            else
                ++map.pagesPastEnd;
        }
    }
}

} // namespace

Result<UsageMap> readUsageMap(const PageFile& file, RowPointer location, const std::string& table)
{
    auto pageCount = file.pageCount();
    if (!pageCount.isOk())
        return pageCount.status();
    const std::string context = where(file, location.page, table);
    if (location.isNull())
        return Status::corrupt(context + "usage map points at page 0");
    auto raw = file.read(location.page);
    if (!raw.isOk())
        return raw.status();
    auto page = DataPage::parse(file, location.page, std::move(raw).value());
    if (!page.isOk())
        return Status::corrupt(context + "usage map row is not on a data page");
    auto slot = page->slot(location.row);
    if (!slot.isOk())
        return slot.status();
    if (slot->isDeleted())
        return Status::corrupt(context + "usage map row " + std::to_string(location.row) + " is deleted");
    const Bytes row = page->rowBytes(*slot);
    if (row.empty())
        return Status::corrupt(context + "usage map row " + std::to_string(location.row) + " is empty");

    UsageMap map;
    map.location = location;
    map.type = row[0];
    if (map.type == 0) {
        // Five bytes are type and start page; a row of exactly five is accepted and lists nothing.
        if (row.size() < 5)
            return Status::corrupt(context + "inline usage map is too short");
        map.startPage = le32(row, 1);
        map.bitCount = (row.size() - 5) * 8;
        listBits(row.subspan(5), map.startPage, *pageCount, map);
        return map;
    }
    if (map.type != 1)
        return Status::corrupt(context + "unknown usage map type " + std::to_string(map.type));

    const std::uint64_t bitsPerPage = (file.pageSize() - 4) * 8;
    // Stops at the last whole entry: an 11-byte row yields two, and its last two bytes are
    // ignored.
    for (std::size_t j = 0; 1 + 4 * j + 4 <= row.size(); ++j) {
        const PageNo bitmapPage = le32(row, 1 + 4 * j);
        // Stored even when absent, so that index j keeps matching the page range it covers.
        map.bitmapPages.push_back(bitmapPage);
        if (bitmapPage == kNoPage)
            continue;
        auto bitmap = file.read(bitmapPage);
        if (!bitmap.isOk())
            return bitmap.status();
        if (u8(*bitmap, 0) != static_cast<std::uint8_t>(PageType::UsageBitmap))
            return Status::corrupt(where(file, bitmapPage, table) +
                                   "expected a usage bitmap page, found type " +
                                   std::to_string(u8(*bitmap, 0)));
        // With 4096-byte pages, bitsPerPage is 32736, so entry 1 starts at page 32736 even if
        // entry 0 is absent.
        listBits(Bytes(*bitmap).subspan(4), j * bitsPerPage, *pageCount, map);
    }
    return map;
}

} // namespace jet
