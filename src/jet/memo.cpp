/*
 * Gathers the bytes of a memo or OLE field into the caller's vector. readLongValue splits the
 * header into length and kind, then copies from the field itself, from a single row or along a
 * chain of rows. Rows come through lvalRow, which hands back a view into a cached page and a
 * shared pointer that keeps the page alive while the view is read. Damage comes back as a Corrupt
 * status, and `out` may then hold part of the value.
 */
#include "jet/memo.h"

#include <set>

namespace jet {

namespace {

// The bytes of LVAL row `at`, checked to be on a long-value page.
Result<Bytes> lvalRow(PageCache& pages, RowPointer at, const std::string& table,
                      std::shared_ptr<const DataPage>& holder)
{
    const PageFile& file = pages.file();
    if (at.isNull())
        return Status::corrupt(where(file, at.page, table) + "long value points at page 0");
    auto page = pages.dataPage(at.page);
    if (!page.isOk())
        return page.status();
    holder = *page;
    // A damaged pointer can hit an ordinary table's page, which parses well; without this test its
    // row would pass as memo data.
    if (holder->owner() != kLvalOwner)
        return Status::corrupt(where(file, at.page, table) +
                               "long value points at a page that is not a long-value page");
    auto slot = holder->slot(at.row);
    if (!slot.isOk())
        return slot.status();
    if (slot->isDeleted())
        return Status::corrupt(where(file, at.page, table) + "long value row " + std::to_string(at.row) +
                               " is deleted");
    return holder->rowBytes(*slot);
}

} // namespace

Status readLongValue(PageCache& pages, Bytes field, const std::string& table, std::vector<std::uint8_t>& out)
{
    out.clear();
    const PageFile& file = pages.file();
    if (field.empty())
        return Status::ok();
    if (field.size() < kLongValueHeaderSize)
        return Status::corrupt(file.name() + ": table " + table + ": long value header is " +
                               std::to_string(field.size()) + " bytes");
    // Bytes 05 00 00 40 read as 0x40000005: the mask leaves length 5, and field[3] gives kind
    // 0x40.
    const std::size_t length = le32(field, 0) & 0xFFFFFF;
    const std::uint8_t kind = field[3];
    if (length == 0)
        return Status::ok();
    const RowPointer first = rowPointerAt(field, 4);
    std::shared_ptr<const DataPage> holder;

    if (kind == kLongValueInline) {
        const Bytes data = slice(field, kLongValueHeaderSize, length);
        if (data.size() != length)
            return Status::corrupt(file.name() + ": table " + table + ": inline long value of " +
                                   std::to_string(length) + " bytes does not fit its field");
        out.assign(data.begin(), data.end());
        return Status::ok();
    }
    if (kind == kLongValueSingle) {
        auto row = lvalRow(pages, first, table, holder);
        if (!row.isOk())
            return row.status();
        if (row->size() < length)
            return Status::corrupt(where(file, first.page, table) + "long value row holds " +
                                   std::to_string(row->size()) + " of " + std::to_string(length) + " bytes");
        out.assign(row->begin(), row->begin() + static_cast<std::ptrdiff_t>(length));
        return Status::ok();
    }
    if (kind != kLongValueChain)
        return Status::corrupt(file.name() + ": table " + table + ": unknown long value kind " +
                               std::to_string(kind));

    out.reserve(length);
    std::set<std::uint32_t> seen;
    RowPointer at = first;
    while (out.size() < length) {
        if (at.isNull())
            return Status::corrupt(file.name() + ": table " + table + ": long value chain ends after " +
                                   std::to_string(out.size()) + " of " + std::to_string(length) + " bytes");
        // Page 5, row 2 gives the key 0x502. A row holding just its 4-byte pointer adds no data,
        // so the length test alone would not end a loop of such rows.
        if (!seen.insert(at.page << 8 | at.row).second)
            return Status::corrupt(where(file, at.page, table) + "long value chain loops");
        auto row = lvalRow(pages, at, table, holder);
        if (!row.isOk())
            return row.status();
        if (row->size() < 4)
            return Status::corrupt(where(file, at.page, table) + "long value chain row is too short");
        const Bytes chunk = row->subspan(4);
        // The last chunk is cut to the length: with 2500 of 3000 bytes gathered, a chunk of 800
        // gives 500.
        const std::size_t take = std::min(chunk.size(), length - out.size());
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        // Read before the next lvalRow call, which replaces `holder` and may free the page under
        // `row`.
        at = rowPointerAt(*row, 0);
    }
    return Status::ok();
}

} // namespace jet
