/*
 * Builds data pages over owned or borrowed bytes and checks their type and row-offset table once,
 * so that later row reads can rely on the table lying inside the page. parse() and view() differ
 * in who keeps the bytes alive.
 */
#include "jet/data_page.h"

#include <algorithm>

namespace jet {

// m_bytes looks into m_owned, not into the moved-from parameter, so m_owned has to stay declared
// before it.
DataPage::DataPage(const PageFile& file, PageNo number, Page owned, Bytes bytes)
    : m_file(&file), m_number(number), m_owned(std::move(owned)),
      m_bytes(m_owned.empty() ? bytes : Bytes(m_owned)), m_rowCountOffset(file.format().rowCountOffset)
{
    m_rowCount = le16(m_bytes, m_rowCountOffset);
}

Result<DataPage> DataPage::checked(DataPage page)
{
    if (u8(page.m_bytes, 0) != static_cast<std::uint8_t>(PageType::Data))
        return Status::corrupt(where(*page.m_file, page.m_number) + "expected a data page, found page type " +
                               std::to_string(u8(page.m_bytes, 0)));
    // On a 4096-byte page with the count at offset 12, 2041 rows end the table at exactly 4096;
    // one more is refused.
    if (page.offsetTableEnd() > page.m_bytes.size())
        return Status::corrupt(where(*page.m_file, page.m_number) + "row count " +
                               std::to_string(page.m_rowCount) + " does not fit the page");
    return page;
}

Result<DataPage> DataPage::parse(const PageFile& file, PageNo number, Page bytes)
{
    return checked(DataPage(file, number, std::move(bytes), {}));
}

Result<DataPage> DataPage::view(const PageFile& file, PageNo number, Bytes bytes)
{
    return checked(DataPage(file, number, {}, bytes));
}

Result<RowSlot> DataPage::slot(std::uint8_t row) const
{
    if (row >= m_rowCount)
        return Status::corrupt(where(*m_file, m_number) + "row " + std::to_string(row) + " does not exist (" +
                               std::to_string(m_rowCount) + " rows)");
    RowSlot s;
    // The extent is filled in even when readSlot() fails here, so the message can quote it.
    if (!readSlot(row, s))
        return Status::corrupt(where(*m_file, m_number) + "row " + std::to_string(row) +
                               " lies outside its page (offset " + std::to_string(s.start) + " to " +
                               std::to_string(s.end) + ")");
    return s;
}

std::size_t DataPage::computeFreeSpace() const
{
    // With no rows the page end stays the lowest start; deleted rows count with their offsets too.
    std::size_t lowest = m_bytes.size();
    for (std::size_t i = 0; i < m_rowCount; ++i)
        lowest = std::min<std::size_t>(lowest, le16(m_bytes, m_rowCountOffset + 2 + 2 * i) & kRowOffsetMask);
    return lowest > offsetTableEnd() ? lowest - offsetTableEnd() : 0;
}

} // namespace jet
