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

Result<std::shared_ptr<const DataPage>> PageCache::store(PageNo page, Page bytes)
{
    auto parsed = DataPage::parse(m_file, page, std::move(bytes));
    if (!parsed.isOk())
        return parsed.status();
    if (m_pages.size() >= kMaxPages)
        m_pages.clear();
    auto stored = std::make_shared<const DataPage>(std::move(parsed).value());
    m_pages.emplace(page, stored);
    return stored;
}

Result<std::shared_ptr<const DataPage>> PageCache::dataPage(PageNo page)
{
    if (auto it = m_pages.find(page); it != m_pages.end())
        return it->second;
    auto raw = m_file.read(page);
    if (!raw.isOk())
        return raw.status();
    return store(page, std::move(raw).value());
}

Result<std::shared_ptr<const DataPage>> PageCache::ownedDataPage(PageNo page, std::uint32_t owner,
                                                                 std::string& notOwned)
{
    notOwned.clear();
    std::shared_ptr<const DataPage> found;
    if (auto it = m_pages.find(page); it != m_pages.end()) {
        found = it->second;
    } else {
        auto raw = m_file.read(page);
        if (!raw.isOk())
            return raw.status();
        if (u8(*raw, 0) != static_cast<std::uint8_t>(PageType::Data)) {
            notOwned = describe(u8(*raw, 0));
            return found;
        }
        // Another owner's page is none of this table's business, damaged or not.
        if (le32(*raw, 4) != owner) {
            notOwned = describeOwner(le32(*raw, 4));
            return found;
        }
        auto stored = store(page, std::move(raw).value());
        if (!stored.isOk())
            return stored.status();
        found = *stored;
    }
    if (found->owner() != owner) {
        notOwned = describeOwner(found->owner());
        return std::shared_ptr<const DataPage>();
    }
    return found;
}

} // namespace jet
