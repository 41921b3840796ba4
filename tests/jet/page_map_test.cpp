// The database page map (page 1, row 0) after stores that append pages: a
// set bit there means free, and so does lying outside the map's range, so
// every page a table uses must lie inside the range with its bit clear, or
// Access may hand the page out again and overwrite the rows on it. Checked on
// files we build, on copies of files Access wrote whose map ends close to the
// last page, and on a small file whose page 1 has no room for a longer map.
// Every file must still read the same in our reader, mdbtools and mdb-reader.

#include "jet/builder.h"
#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/tdef.h"
#include "jet/update_page.h"
#include "jet/usage_map.h"

#include "build_test_support.h"
#include "jet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::PageNo;
using jettest::repeat;
using jettest::sorted;
using jettest::TempDir;
using jettest::Value;

// Page 1's map as Access reads it.
struct PageMap
{
    jet::UsageMap map;
    std::size_t bitsPerBitmapPage = 0;

    bool isFree(PageNo page) const
    {
        if (map.type == 0 && (page < map.startPage || page - map.startPage >= map.bitCount))
            return true;
        if (map.type == 1) {
            const std::size_t slot = page / bitsPerBitmapPage;
            if (slot >= map.bitmapPages.size() || map.bitmapPages[slot] == jet::kNoPage)
                return true;
        }
        return std::binary_search(map.pages.begin(), map.pages.end(), page);
    }
};

struct FileUse
{
    PageMap pageMap;
    std::map<PageNo, std::string> inUse; // page -> what uses it
};

// Reads page 1's map and every page some table uses: TDEF pages, the pages
// its owned-page maps list (data and long-value pages), the pages holding the
// map rows and the bitmap pages of reference maps.
FileUse readFileUse(const std::string& path, int codePage = 0)
{
    FileUse use;
    auto file = jet::PageFile::openPath(path, true);
    EXPECT_TRUE(file.isOk()) << file.status().toString();
    if (!file.isOk())
        return use;
    const jet::PageFile& f = **file;
    auto pageMap = jet::readUsageMap(f, jet::RowPointer{1, 0}, "page map");
    EXPECT_TRUE(pageMap.isOk()) << pageMap.status().toString();
    if (!pageMap.isOk())
        return use;
    use.pageMap = {*pageMap, (f.pageSize() - 4) * 8};

    jet::PageCache cache(f);
    jet::CodePage names(codePage);
    auto catalog = jet::readCatalog(cache, names);
    EXPECT_TRUE(catalog.isOk()) << catalog.status().toString();
    if (!catalog.isOk())
        return use;
    std::map<PageNo, std::string> tables = {{jet::kCatalogPage, "MSysObjects"}};
    for (const jet::CatalogEntry& e : *catalog)
        if (e.isTable())
            tables[e.tablePage()] = e.name;
    for (const auto& [tdef, name] : tables) {
        auto def = jet::readTableDef(f, tdef, name, names);
        EXPECT_TRUE(def.isOk()) << def.status().toString();
        if (!def.isOk())
            continue;
        for (PageNo p : def->pages)
            use.inUse[p] = def->name + " definition";
        auto addMap = [&](jet::RowPointer at, const std::string& what, bool isOwned) {
            if (at.isNull())
                return;
            auto map = jet::readUsageMap(f, at, def->name);
            EXPECT_TRUE(map.isOk()) << map.status().toString();
            if (!map.isOk())
                return;
            use.inUse[at.page] = what + " map row";
            for (PageNo p : map->bitmapPages)
                if (p != jet::kNoPage)
                    use.inUse[p] = what + " map bitmap";
            if (isOwned)
                for (PageNo p : map->pages)
                    use.inUse[p] = what;
        };
        addMap(def->ownedPages, def->name + " data", true);
        addMap(def->freePages, def->name + " free-space", false);
        for (const jet::LongValueColumn& lv : def->longValueColumns) {
            addMap(lv.ownedPages, def->name + " long values", true);
            addMap(lv.freePages, def->name + " long-value free-space", false);
        }
    }
    return use;
}

::testing::AssertionResult noPageInUseIsFree(const std::string& path, int codePage = 0)
{
    const FileUse use = readFileUse(path, codePage);
    if (use.inUse.empty())
        return ::testing::AssertionFailure() << "no pages in use found";
    int bad = 0;
    auto failure = ::testing::AssertionFailure();
    for (const auto& [page, what] : use.inUse)
        if (use.pageMap.isFree(page) && bad++ < 10)
            failure << "page " << page << " (" << what << ") is free in the page map\n";
    if (bad)
        return failure << bad << " pages in use are free; page map type " << int(use.pageMap.map.type)
                       << ", start " << use.pageMap.map.startPage << ", " << use.pageMap.map.bitCount << " bits";
    return ::testing::AssertionSuccess();
}

std::vector<jet::Row> selectAll(jet::Database& db, const std::string& table)
{
    auto rows = db.select(table);
    EXPECT_TRUE(rows.isOk()) << rows.status().toString();
    return rows.isOk() ? *rows : std::vector<jet::Row>{};
}

// What the three readers show of a file, to compare before and after stores.
struct Views
{
    std::vector<std::vector<Value>> engine;
    jettest::ExternalTable exported;
    std::optional<jettest::ExternalTable> mdbReader;
    std::vector<std::string> tables;
    std::string schema;
};

Views readViews(const std::string& path, const std::string& table, int codePage, const std::string& charset,
                bool isMdbReaderReadable)
{
    Views v;
    v.engine = jettest::readWithEngine(path, table, codePage);
    auto exported = jettest::readWithMdbExport(path, table, charset);
    EXPECT_TRUE(exported.has_value()) << "mdb-export failed";
    if (exported)
        v.exported = *exported;
    if (isMdbReaderReadable) {
        auto all = jettest::readWithMdbReader(path);
        EXPECT_TRUE(all.has_value()) << "mdb-reader failed";
        if (all)
            v.mdbReader = all->at(table);
    }
    v.tables = jettest::tablesWithMdbTools(path);
    v.schema = jettest::schemaWithMdbTools(path);
    return v;
}

// `before` with the cell of the row whose `key` column holds `keyValue` set to `value`.
jettest::ExternalTable withCell(jettest::ExternalTable t, const std::string& key, const std::string& keyValue,
                                const std::string& column, const std::string& value)
{
    const auto k = std::size_t(std::find(t.columns.begin(), t.columns.end(), key) - t.columns.begin());
    const auto c = std::size_t(std::find(t.columns.begin(), t.columns.end(), column) - t.columns.begin());
    EXPECT_LT(k, t.columns.size());
    EXPECT_LT(c, t.columns.size());
    int hits = 0;
    for (auto& row : t.rows)
        if (k < row.size() && row[k] == keyValue && c < row.size()) {
            row[c] = value;
            ++hits;
        }
    EXPECT_EQ(hits, 1) << key << " = " << keyValue;
    return t;
}

struct Stored
{
    std::size_t row; // index in our reader's order
    std::string value;
};

// Applies `stores` to `column` of `table`, then checks page 1 and that every
// reader shows exactly the stored cells changed. Returns how many pages the
// file grew by.
PageNo storeAndCheck(const std::string& path, const std::string& table, const std::string& key,
                     const std::string& column, const std::vector<Stored>& stores, int codePage = 0,
                     const std::string& charset = {}, bool isMdbReaderReadable = true)
{
    const Views before = readViews(path, table, codePage, charset, isMdbReaderReadable);
    const auto sizeBefore = fs::file_size(path);
    jet::OpenOptions options;
    options.jet3CodePage = codePage;
    auto db = jet::Database::open(path, options);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    if (!db.isOk())
        return 0;
    auto columns = (*db)->columns(table);
    EXPECT_TRUE(columns.isOk());
    if (!columns.isOk())
        return 0;
    std::size_t keyAt = 0, columnAt = 0;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        keyAt = (*columns)[i].name == key ? i : keyAt;
        columnAt = (*columns)[i].name == column ? i : columnAt;
    }
    const auto rows = selectAll(**db, table);
    auto engine = before.engine;
    auto exported = before.exported;
    auto viaReader = before.mdbReader;
    for (const Stored& s : stores) {
        EXPECT_LT(s.row, rows.size());
        if (s.row >= rows.size())
            return 0;
        const jet::Status status = (*db)->update(table, rows[s.row].id, {{column, s.value}});
        EXPECT_TRUE(status.isOk()) << status.toString();
        engine[s.row][columnAt] = s.value;
        const std::string keyValue = rows[s.row].cells[keyAt].text;
        exported = withCell(exported, key, keyValue, column, s.value);
        if (viaReader)
            viaReader = withCell(*viaReader, key, keyValue, column, s.value);
    }

    EXPECT_TRUE(noPageInUseIsFree(path, codePage));
    const Views after = readViews(path, table, codePage, charset, isMdbReaderReadable);
    EXPECT_TRUE(jettest::sameRows(after.engine, engine)) << "our reader";
    EXPECT_TRUE(jettest::sameRows(sorted(after.exported.rows), sorted(exported.rows))) << "mdb-export";
    if (viaReader) {
        EXPECT_TRUE(after.mdbReader.has_value());
        if (after.mdbReader) {
            EXPECT_TRUE(jettest::sameRows(sorted(after.mdbReader->rows), sorted(viaReader->rows))) << "mdb-reader";
        }
    }
    EXPECT_EQ(after.tables, before.tables) << "mdb-tables";
    EXPECT_EQ(after.schema, before.schema) << "mdb-schema";
    return PageNo((fs::file_size(path) - sizeBefore) / ((*db)->jetVersion() == 3 ? 2048 : 4096));
}

// `count` stores into `row`, each of a different text of about `bytes` bytes.
// Old long values are left behind, so the file grows by every one of them;
// each stays under the 200 000 bytes mdb-export prints of a memo.
std::vector<Stored> repeatedStores(std::size_t row, int count, const std::string& unit, std::size_t bytes)
{
    std::vector<Stored> stores;
    for (int i = 0; i < count; ++i)
        stores.push_back({row, std::to_string(i) + repeat(unit, int(bytes / unit.size()))});
    return stores;
}

// One store into each of rows 0 .. rows-1: values that all stay, so the file
// must hold them all at once.
std::vector<Stored> storesIntoRows(std::size_t rows, const std::string& unit, std::size_t bytes)
{
    std::vector<Stored> stores;
    for (std::size_t row = 0; row < rows; ++row)
        stores.push_back(repeatedStores(row, 1, unit, bytes)[0]);
    return stores;
}

// --- Files we build ------------------------------------------------------

jet::TableSpec notesTable(int rows, int memoBytes)
{
    jet::TableSpec t{"notes", {{"id", ColumnType::Long, 0}, {"title", ColumnType::Text, 100}, {"body", ColumnType::Memo, 0}}, {}};
    for (int i = 0; i < rows; ++i)
        t.rows.push_back({std::to_string(i), "title " + std::to_string(i), repeat("b", memoBytes)});
    return t;
}

TEST(PageMap, BuiltFilesMarkEveryPageInUse)
{
    struct Case
    {
        const char* what;
        std::vector<jet::TableSpec> tables;
    };
    const Case cases[] = {
        {"one small table", {jet::TableSpec{"t", {{"s", ColumnType::Text, 10}}, {{"a"}, {"b"}}}}},
        {"many data pages", {notesTable(2000, 0)}},
        {"memos on long-value pages", {notesTable(40, 9000)}},
        {"several tables, one empty", {notesTable(5, 100), notesTable(0, 0), jet::TableSpec{"u", {{"s", ColumnType::Text, 10}}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tables = c.tables;
        for (std::size_t i = 0; i < tables.size(); ++i)
            tables[i].name += std::to_string(i);
        TempDir dir("pagemap");
        const std::string path = dir.file("built.mdb");
        ASSERT_TRUE(jet::buildDatabase(path, tables).isOk());
        EXPECT_TRUE(noPageInUseIsFree(path));
    }
}

// Page 1 may call a page free that a table still lists: a writer appended
// it without recording it there. A long value needing a page takes only a
// page that is free and that no table lists; another table's page that
// page 1 wrongly calls free keeps its rows.
TEST(PageMap, LongValuesTakeOnlyFreePagesNoTableLists)
{
    TempDir dir("pagemap");
    const std::string path = dir.file("two.mdb");
    jet::TableSpec other{"other", {{"id", ColumnType::Long, 0}, {"name", ColumnType::Text, 100}}, {}};
    for (int i = 0; i < 60; ++i)
        other.rows.push_back({std::to_string(i), "name " + std::to_string(i) + repeat("x", 80)});
    ASSERT_TRUE(jet::buildDatabase(path, {notesTable(4, 10), other}).isOk());
    std::vector<PageNo> otherPages;
    for (const auto& [page, what] : readFileUse(path).inUse)
        if (what == "other data")
            otherPages.push_back(page);
    ASSERT_FALSE(otherPages.empty());
    {
        const jet::write::PageFormat f = jet::write::pageFormat(4);
        auto bytes = jettest::readBytes(path);
        const std::span<std::uint8_t> page1(bytes.data() + f.pageSize, f.pageSize);
        auto extent = jet::write::rowExtent(f, page1, 0);
        ASSERT_TRUE(extent.isOk());
        for (PageNo p : otherPages)
            ASSERT_TRUE(jet::write::setMapBit(page1.subspan(extent->start, extent->end - extent->start), p, true));
        jettest::writeBytes(path, bytes);
    }
    ASSERT_FALSE(noPageInUseIsFree(path));
    const auto otherBefore = jettest::readWithEngine(path, "other");
    auto notes = jettest::readWithEngine(path, "notes");
    {
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk());
        auto rows = (*db)->select("notes");
        ASSERT_TRUE(rows.isOk());
        for (const auto& [row, value] : {std::pair{1, repeat("長", 9000)}, std::pair{2, repeat("m", 20000)}}) {
            const jet::Status s = (*db)->update("notes", (*rows)[std::size_t(row)].id, {{"body", value}});
            ASSERT_TRUE(s.isOk()) << s.toString();
            notes[std::size_t(row)][2] = value;
        }
    }
    EXPECT_TRUE(jettest::sameRows(jettest::readWithEngine(path, "other"), otherBefore));
    EXPECT_TRUE(jettest::sameRows(jettest::readWithEngine(path, "notes"), notes));
    const auto exported = jettest::readWithMdbExport(path, "other");
    ASSERT_TRUE(exported.has_value());
    EXPECT_TRUE(jettest::sameRows(sorted(exported->rows), sorted(otherBefore))) << "mdb-export";
}

TEST(PageMap, StoresIntoBuiltFilesMarkTheirNewPagesInUse)
{
    TempDir dir("pagemap");
    const std::string path = dir.file("built.mdb");
    ASSERT_TRUE(jet::buildDatabase(path, {notesTable(20, 10)}).isOk());
    const PageNo added = storeAndCheck(path, "notes", "id", "body",
                                       {{3, repeat("長いメモ", 3000)}, {4, repeat("x", 50000)}, {3, "short again"}});
    EXPECT_GT(added, 0u);
}

// A built file whose page 1 map covers only 64 pages, and where page 1 has
// `roomLeft` bytes free for it to grow (a filler row takes the rest).
void shrinkPageMap(const std::string& path, std::size_t roomLeft)
{
    const jet::write::PageFormat f = jet::write::pageFormat(4);
    auto bytes = jettest::readBytes(path);
    const std::size_t pageCount = bytes.size() / f.pageSize;
    ASSERT_LT(pageCount, 64u);
    jet::write::Buffer map = jet::write::newUsageMap(0, 8);
    for (std::size_t p = pageCount; p < 64; ++p)
        jet::write::setMapBit(map, PageNo(p), true);
    jet::write::Buffer page1 = jet::write::newDataPage(f, 1);
    ASSERT_TRUE(jet::write::appendRow(f, page1, map));
    const std::size_t filler = jet::write::freeSpace(f, page1) - 2 - roomLeft;
    ASSERT_TRUE(jet::write::appendRow(f, page1, jet::write::Buffer(filler, 0)));
    ASSERT_EQ(jet::write::freeSpace(f, page1), roomLeft);
    std::copy(page1.begin(), page1.end(), bytes.begin() + std::ptrdiff_t(f.pageSize));
    jettest::writeBytes(path, bytes);
}

TEST(PageMap, AMapThatCannotReachANewPageGrowsOrBecomesAReferenceMap)
{
    struct Case
    {
        const char* what;
        std::size_t roomLeft;
        int wantType;
    };
    const Case cases[] = {
        {"page 1 has room: the inline map grows", 400, 0},
        {"page 1 has room for a little growth: the inline map grows while it can, then becomes a reference map", 12, 1},
        {"page 1 is full: the map becomes a reference map", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("pagemap");
        const std::string path = dir.file("small.mdb");
        ASSERT_TRUE(jet::buildDatabase(path, {notesTable(10, 10)}).isOk());
        shrinkPageMap(path, c.roomLeft);
        // Some pages first, then enough for the map to outgrow any 64-page
        // window: into three rows, as a value stored over another takes its room.
        std::vector<Stored> stores = {{1, repeat("m", 9000)}, {2, repeat("長", 60000)}};
        for (std::size_t row : {3, 5, 6})
            stores.push_back(repeatedStores(row, 1, "n", 150000)[0]);
        const PageNo added = storeAndCheck(path, "notes", "id", "body", stores);
        EXPECT_GT(added, 100u);
        EXPECT_EQ(int(readFileUse(path).pageMap.map.type), c.wantType);
        // A later store finds the map as this one left it.
        storeAndCheck(path, "notes", "id", "body", repeatedStores(4, 2, "p", 150000));
    }
}

// --- Files Access wrote ----------------------------------------------------

struct AccessCase
{
    const char* file;
    int codePage;
    const char* exportCharset;
    bool isMdbReaderReadable;
    const char* table;
    const char* key;
    const char* column; // a memo, so the stores append long-value pages
    std::vector<Stored> stores;
    bool passesTheMapsEnd = false; // the file grows past the end of page 1's map
};

TEST(PageMap, StoresIntoFilesAccessWroteKeepEveryPageInUseOutOfTheFreeMap)
{
    JET_REQUIRE_TESTDATA();
    // nwind lists 257 free pages inside the file: its long values take
    // those before the file grows. DateTest's map ends 445 pages past its
    // last page and bbs's 433, and they list none inside: the stores append
    // pages, in bbs beyond that end. (DateTest's six rows cannot hold that
    // much at once in values mdb-export reads whole.)
    const AccessCase cases[] = {
        {"jet3-nwind.mdb", 0, "", true, "Employees", "EmployeeID", "Notes",
         {{2, repeat("Notes on a long career. ", 1500)}, {5, repeat("More notes. ", 200)}}},
        {"jet4-datetest.mdb", 0, "", true, "DateTest", "IDCol", "LongTextCol",
         storesIntoRows(6, "漢字かな", 190000)},
        {"jet4-gbk-bbs.mdb", 0, "", true, "forum", "listid", "content", storesIntoRows(14, "帖子内容", 200000),
         true},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + "." + c.column);
        TempDir dir("pagemap");
        const std::string path = dir.file(c.file);
        fs::copy_file(jettest::testFile(c.file), path);
        ASSERT_TRUE(noPageInUseIsFree(path, c.codePage)) << "before any store";
        const PageMap original = readFileUse(path, c.codePage).pageMap;
        const auto pagesBefore = PageNo(fs::file_size(path) / (std::string(c.file).starts_with("jet3") ? 2048 : 4096));
        const auto freeInside = [&](const PageMap& map) {
            std::size_t n = 0;
            for (PageNo p = 0; p < pagesBefore; ++p)
                n += map.isFree(p) ? 1 : 0;
            return n;
        };
        const PageNo added = storeAndCheck(path, c.table, c.key, c.column, c.stores, c.codePage, c.exportCharset,
                                           c.isMdbReaderReadable);
        if (freeInside(original) > 0) {
            EXPECT_EQ(added, 0u) << "the file grew while it listed free pages";
            EXPECT_LT(freeInside(readFileUse(path, c.codePage).pageMap), freeInside(original))
                << "no free page was taken";
        } else if (c.passesTheMapsEnd) {
            ASSERT_GT(pagesBefore + added, original.map.startPage + original.map.bitCount)
                << "the stores stay in the old range";
        } else {
            EXPECT_GT(added, 0u);
        }
    }
}

} // namespace
