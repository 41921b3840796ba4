/*
 * Loads the database's object table into a list and looks tables up in it by name. readCatalog
 * reads the definition first, then scans the rows and turns four columns of each into a
 * CatalogEntry; a row that fails to decode is counted and left out. findTable searches that list
 * and takes the same count, to tell a missing table from one that may sit in a lost row.
 */
#include "jet/catalog.h"

#include "jet/cell_format.h"
#include "jet/cursor.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"

#include <charconv>

namespace jet {

namespace {

// CellFormatter keeps a reference to the table name, so this must be a lasting string, not a
// temporary.
const std::string kCatalogName = "MSysObjects";

// Text that does not start with a number, such as the empty text of a NULL, or that overflows T
// gives 0.
template <typename T> T parseNumber(const std::string& text)
{
    T v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

Result<std::vector<CatalogEntry>> readCatalog(PageCache& pages, CodePage& codePage,
                                              std::size_t* unreadableRows)
{
    const PageFile& file = pages.file();
    auto def = readTableDef(file, kCatalogPage, kCatalogName, codePage);
    if (!def.isOk())
        return def.status();
    const ColumnDef* columns[4] = {def->findColumn("Id"), def->findColumn("Name"), def->findColumn("Type"),
                                   def->findColumn("Flags")};
    for (const ColumnDef* c : columns) {
        if (c == nullptr)
            return Status::corrupt(where(file, kCatalogPage, kCatalogName) +
                                   "catalog lacks one of Id, Name, Type, Flags");
    }
    // Decoded fields are looked up by a column's position in the definition, so each pointer is
    // turned back into its index.
    std::size_t index[4];
    for (int k = 0; k < 4; ++k)
        index[k] = static_cast<std::size_t>(columns[k] - def->columns.data());

    std::vector<CatalogEntry> entries;
    CellFormatter formatter(pages, codePage, kCatalogName);
    DecodedRow decoded;
    std::string text[4];
    std::size_t unreadable = 0;
    // One object's damaged row must not hide every other table of the file:
    // it is passed over and told, and findTable says so when the name is not found.
    const auto skip = [&](RowId id, const std::string& why) {
        ++unreadable;
        if (SkipLog* log = pages.skipLog())
            log->skippedCatalogRow(id.page, id.row,
                                   where(file, id.page, kCatalogName) + "skipped catalog row " +
                                       std::to_string(id.row) + ": " + why);
        // Ok keeps scanTable going; an error returned here would end the whole read.
        return Status::ok();
    };
    Status s = scanTable(pages, *def, [&](RowId id, Bytes row) {
        if (Status d = decodeRow(row, *def, file.format(), decoded); !d.isOk())
            return skip(id, d.message());
        for (int k = 0; k < 4; ++k) {
            bool isNull = true;
            if (Status f = formatter.text(*columns[k], row, decoded.fields[index[k]], isNull, text[k]);
                !f.isOk())
                return skip(id, f.message());
        }
        CatalogEntry e;
        e.name = text[1];
        // A Long prints as signed, so a value with the top bit set arrives negative: "-2147483646"
        // in 64 bits casts back to 0x80000002.
        e.id = static_cast<std::uint32_t>(parseNumber<std::int64_t>(text[0]));
        e.type = parseNumber<int>(text[2]);
        e.flags = static_cast<std::uint32_t>(parseNumber<std::int64_t>(text[3]));
        entries.push_back(std::move(e));
        return Status::ok();
    });
    if (!s.isOk())
        return s;
    if (unreadableRows != nullptr)
        *unreadableRows = unreadable;
    return entries;
}

Result<CatalogEntry> findTable(const std::vector<CatalogEntry>& catalog, std::string_view name,
                               const std::string& file, std::size_t unreadableRows)
{
    for (const CatalogEntry& e : catalog) {
        if (e.isTable() && e.name == name)
            return e;
    }
    // A second full pass, so for "Orders" an exact match late in the catalog beats an earlier
    // "ORDERS".
    for (const CatalogEntry& e : catalog) {
        if (e.isTable() && equalsIgnoringAsciiCase(e.name, name))
            return e;
    }
    if (unreadableRows > 0)
        return Status::corrupt(file + ": no table " + std::string(name) +
                               " among the readable catalog rows (" + std::to_string(unreadableRows) +
                               " cannot be read)");
    return Status::notFound(file + ": no table " + std::string(name));
}

} // namespace jet
