#include "jet/catalog.h"

#include "jet/cell_format.h"
#include "jet/cursor.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"

#include <charconv>

namespace jet {

namespace {

const std::string kCatalogName = "MSysObjects";

template <typename T> T parseNumber(const std::string& text)
{
    T v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

Result<std::vector<CatalogEntry>> readCatalog(PageCache& pages, CodePage& codePage)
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
    std::size_t index[4];
    for (int k = 0; k < 4; ++k)
        index[k] = static_cast<std::size_t>(columns[k] - def->columns.data());

    std::vector<CatalogEntry> entries;
    CellFormatter formatter(pages, codePage, kCatalogName);
    DecodedRow decoded;
    std::string text[4];
    Status s = scanTable(pages, *def, [&](RowId id, Bytes row) {
        if (Status d = decodeRow(row, *def, file.format(), decoded); !d.isOk())
            return Status::corrupt(where(file, id.page, kCatalogName) + "row " + std::to_string(id.row) +
                                   ": " + d.message());
        for (int k = 0; k < 4; ++k) {
            bool isNull = true;
            if (Status f = formatter.text(*columns[k], row, decoded.fields[index[k]], isNull, text[k]);
                !f.isOk())
                return f;
        }
        CatalogEntry e;
        e.name = text[1];
        e.id = static_cast<std::uint32_t>(parseNumber<std::int64_t>(text[0]));
        e.type = parseNumber<int>(text[2]);
        e.flags = static_cast<std::uint32_t>(parseNumber<std::int64_t>(text[3]));
        entries.push_back(std::move(e));
        return Status::ok();
    });
    if (!s.isOk())
        return s;
    return entries;
}

Result<CatalogEntry> findTable(const std::vector<CatalogEntry>& catalog, std::string_view name,
                               const std::string& file)
{
    for (const CatalogEntry& e : catalog) {
        if (e.isTable() && e.name == name)
            return e;
    }
    for (const CatalogEntry& e : catalog) {
        if (e.isTable() && equalsIgnoringAsciiCase(e.name, name))
            return e;
    }
    return Status::notFound(file + ": no table " + std::string(name));
}

} // namespace jet
