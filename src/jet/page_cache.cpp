/*
 * Keeps parsed data pages for one operation and puts into words why a page is not a table's own.
 * dataPage answers from the map, or reads the page and has store parse it and file it for the next
 * request. A page that fails to read or parse is not kept, so asking again reads it again.
 */
#include "jet/page_cache.h"

namespace jet {

namespace {

std::string describe(std::uint8_t type)
{
    switch (static_cast<PageType>(type)) {
    case PageType::Header:
        return "is not in use (page type 0)";
    case PageType::TableDef:
        return "is a table definition page";
    case PageType::IndexNode:
    case PageType::IndexLeaf:
        return "is an index page";
    case PageType::UsageBitmap:
        return "is a usage bitmap page";
    default:
        return "is a page of type " + std::to_string(type);
    }
}

std::string describeOwner(std::uint32_t owner)
{
    if (owner == kLvalOwner)
        return "holds long values";
    if (owner <= 1)
        return "holds usage maps";
    return "belongs to the table defined on page " + std::to_string(owner);
}

} // namespace

std::string notOwnedReason(Bytes page, std::uint32_t owner)
{
    if (u8(page, 0) != static_cast<std::uint8_t>(PageType::Data))
        return describe(u8(page, 0));
    // Another owner's page is none of this table's business, damaged or not.
    if (le32(page, 4) != owner)
        return describeOwner(le32(page, 4));
    return {};
}

Result<std::shared_ptr<const DataPage>> PageCache::store(PageNo page, Page bytes)
{
    auto parsed = DataPage::parse(m_file, page, std::move(bytes));
    if (!parsed.isOk())
        return parsed.status();
    // The whole map is dropped at the limit; pages that callers still hold live on through their
    // shared pointers.
    if (m_pages.size() >= kMaxPages)
        m_pages.clear();
    auto stored = std::make_shared<const DataPage>(std::move(parsed).value());
    m_pages.emplace(page, stored);
    return stored;
}

Result<std::shared_ptr<const DataPage>> PageCache::dataPage(PageNo page)
{
    // Noted before the lookup, so requests answered from the map are recorded too.
    noteRead(page);
    if (auto it = m_pages.find(page); it != m_pages.end())
        return it->second;
    auto raw = m_file.read(page);
    if (!raw.isOk())
        return raw.status();
    return store(page, std::move(raw).value());
}

} // namespace jet
