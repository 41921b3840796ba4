// Usage maps that list pages which are not the table's data pages: a table
// definition, another table's page, a page no table uses. Access leaves such
// entries behind in files it has compacted and edited for years; mdbtools
// warns and skips them. Our reader skips them too, tells each once and keeps
// reading, and a store never writes to them. Each case doctors a small file
// built by our own builder.

#include "build_test_support.h"
#include "image_fixture.h"
#include "jet_test_support.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using jet::PageNo;
using jettest::pageAt;
using jettest::putLe16;
using jettest::rowAt;
using jettest::TableLayout;
using jettest::Value;
using Rows = std::vector<std::vector<Value>>;

constexpr std::size_t kPageSize = 4096;

std::string chinese(int characters)
{
    return jettest::repeat("汉", characters);
}

// The course tables and `full`, whose rows fill more than one page, so that a
// longer text cannot stay where it is and moves to a page with room.
std::vector<jet::TableSpec> tables()
{
    std::vector<jet::TableSpec> t = jettest::courseTables();
    jet::TableSpec full{
        "full", {{"id", jet::ColumnType::Long, 0}, {"title", jet::ColumnType::Text, 255}}, {}};
    for (int i = 0; i < 70; ++i)
        full.rows.push_back({std::to_string(i), chinese(40) + std::to_string(i)});
    t.push_back(full);
    return t;
}

const std::vector<std::string> kTables = {"MSysObjects", "kecheng", "notes", "full"};

struct Image
{
    std::vector<std::uint8_t> bytes = jettest::buildImage(tables());
    std::map<std::string, TableLayout> layout;

    Image()
    {
        for (const std::string& t : kTables)
            layout[t] = jettest::layoutOf(bytes, t);
    }

    // A page that no table uses and no map lists, as Access leaves a freed page.
    PageNo blankPage()
    {
        bytes.resize(bytes.size() + kPageSize, 0);
        return PageNo(bytes.size() / kPageSize - 1);
    }

    PageNo lvalPage() const
    {
        const auto pages = jettest::longValuePages(bytes, layout.at("notes"));
        EXPECT_FALSE(pages.empty());
        return pages.empty() ? jet::kNoPage : pages[0];
    }

    // Lists `page` in the table's owned-pages map and, when it has one, its
    // free-space map, where a store looks for room.
    void list(const std::string& table, PageNo page)
    {
        for (jet::RowPointer at : {layout[table].ownedMap, layout[table].freeMap}) {
            if (at.isNull())
                continue;
            ASSERT_TRUE(jettest::listInMap(bytes, at, page)) << "page " << page;
        }
    }
};

struct Reading
{
    std::map<std::string, Rows> rows;
    std::set<std::pair<std::string, PageNo>> skipped;
    std::vector<std::string> told;
};

// Every user table, read twice on one connection (the second read tells nothing new).
Reading readAll(const std::string& path)
{
    Reading r;
    jet::OpenOptions options;
    options.warn = [&](const std::string& line) { r.told.push_back(line); };
    auto db = jet::Database::open(path, options);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    if (!db.isOk())
        return r;
    for (int pass = 0; pass < 2; ++pass) {
        auto names = (*db)->tableNames();
        EXPECT_TRUE(names.isOk()) << names.status().toString();
        if (!names.isOk())
            return r;
        for (const std::string& t : *names) {
            auto rows = (*db)->select(t);
            EXPECT_TRUE(rows.isOk()) << t << ": " << rows.status().toString();
            if (rows.isOk())
                r.rows[t] = jettest::values(*rows);
        }
    }
    for (const jet::SkippedPage& s : (*db)->skippedPages())
        r.skipped.emplace(s.table, s.page);
    return r;
}

std::vector<std::uint8_t> pageBytes(const std::vector<std::uint8_t>& file, PageNo page)
{
    const auto at = file.begin() + std::ptrdiff_t(page * kPageSize);
    return {at, at + kPageSize};
}

struct StrayCase
{
    const char* name;
    // Lists pages in some table's maps; returns what a reader must skip.
    std::function<std::set<std::pair<std::string, PageNo>>(Image&)> doctor;
};

TEST(StrayMapEntries, ListedPagesThatAreNotTheTablesAreSkippedAndStoresLeaveThemAlone)
{
    jettest::TempDir dir("stray");
    const std::string cleanPath = dir.file("clean.mdb");
    {
        Image clean;
        ASSERT_EQ(clean.layout["full"].dataPages.size(), 2u) << "full should need two pages";
        jettest::writeBytes(cleanPath, clean.bytes);
    }
    const Reading clean = readAll(cleanPath);
    ASSERT_EQ(clean.rows.size(), 3u);
    ASSERT_TRUE(clean.skipped.empty());

    const StrayCase cases[] = {
        {"a table's map lists its own definition page",
         [](Image& f) {
             f.list("full", f.layout["full"].tdef);
             return std::set<std::pair<std::string, PageNo>>{{"full", f.layout["full"].tdef}};
         }},
        {"a table's map lists another table's data pages",
         [](Image& f) {
             f.list("full", f.layout["kecheng"].dataPages[0]);
             f.list("kecheng", f.layout["notes"].dataPages[0]);
             return std::set<std::pair<std::string, PageNo>>{{"full", f.layout["kecheng"].dataPages[0]},
                                                             {"kecheng", f.layout["notes"].dataPages[0]}};
         }},
        {"a table's map lists a page no table uses",
         [](Image& f) {
             const PageNo blank = f.blankPage();
             f.list("full", blank);
             return std::set<std::pair<std::string, PageNo>>{{"full", blank}};
         }},
        {"a table's map lists a long-value page",
         [](Image& f) {
             const PageNo lval = f.lvalPage();
             f.list("full", lval);
             return std::set<std::pair<std::string, PageNo>>{{"full", lval}};
         }},
        {"a data page is listed by its own table and by another",
         [](Image& f) {
             f.list("notes", f.layout["full"].dataPages[1]);
             return std::set<std::pair<std::string, PageNo>>{{"notes", f.layout["full"].dataPages[1]}};
         }},
        {"the catalog's map lists table definition pages",
         [](Image& f) {
             f.list("MSysObjects", f.layout["kecheng"].tdef);
             f.list("MSysObjects", f.layout["full"].tdef);
             return std::set<std::pair<std::string, PageNo>>{{"MSysObjects", f.layout["kecheng"].tdef},
                                                             {"MSysObjects", f.layout["full"].tdef}};
         }},
    };

    for (const StrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image f;
        const auto skipped = c.doctor(f);
        const std::string path = dir.file("stray.mdb");
        jettest::writeBytes(path, f.bytes);

        const Reading read = readAll(path);
        EXPECT_EQ(read.rows, clean.rows);
        EXPECT_EQ(read.skipped, skipped);
        EXPECT_EQ(read.told.size(), skipped.size()) << "each page is told once per connection";
        for (const std::string& line : read.told)
            EXPECT_NE(line.find("skipped"), std::string::npos) << line;

        for (const auto& [table, rows] : clean.rows) {
            const auto viaExport = jettest::readWithMdbExport(path, table);
            if (!viaExport)
                continue; // mdbtools cannot read every doctored shape; where it can, it agrees
            Rows want = rows;
            for (auto& row : want)
                for (Value& v : row)
                    v = v.value_or("");
            EXPECT_TRUE(jettest::sameRows(jettest::sorted(viaExport->rows), jettest::sorted(want))) << table;
        }

        // A text too long for its page moves the row to a page with room,
        // looked for in the maps just doctored.
        std::set<PageNo> foreign;
        for (const auto& [table, page] : skipped)
            if (table == "full")
                foreign.insert(page);
        const std::vector<std::uint8_t> before = jettest::readBytes(path);
        const std::string longer = chinese(250);
        {
            auto db = jet::Database::open(path);
            ASSERT_TRUE(db.isOk()) << db.status().toString();
            auto rows = (*db)->select("full");
            ASSERT_TRUE(rows.isOk()) << rows.status().toString();
            const jet::Status s = (*db)->update("full", (*rows)[0].id, {{"title", longer}});
            ASSERT_TRUE(s.isOk()) << s.toString();
        }
        const std::vector<std::uint8_t> after = jettest::readBytes(path);
        ASSERT_GT(after.size(), before.size() - 1);
        for (PageNo p : foreign)
            EXPECT_EQ(pageBytes(after, p), pageBytes(before, p)) << "page " << p << " was written";

        Rows want = clean.rows.at("full");
        want[0][1] = longer;
        EXPECT_TRUE(jettest::sameRows(readAll(path).rows["full"], want));
    }
}

// A data page whose header no longer names the table is not the table's,
// whatever the map says: its rows are not read, and the page is told.
TEST(StrayMapEntries, ListedPagesWhoseHeaderNamesNoLongerTheTableAreSkipped)
{
    struct Case
    {
        const char* name;
        std::function<void(std::uint8_t* page)> damage;
        const char* told;
    };
    const Case cases[] = {
        {"page type changed to an index page", [](std::uint8_t* p) { p[0] = 0x04; }, "index page"},
        {"owner changed to another table", [](std::uint8_t* p) { jettest::putLe32(p + 4, 999); },
         "table defined on page 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image f;
        const PageNo page = f.layout["kecheng"].dataPages[0];
        c.damage(pageAt(f.bytes, page));
        std::vector<std::string> told;
        jet::OpenOptions options;
        options.warn = [&](const std::string& line) { told.push_back(line); };
        auto db = jet::Database::openMemory(f.bytes, options);
        ASSERT_TRUE(db.isOk());
        auto rows = (*db)->select("kecheng");
        ASSERT_TRUE(rows.isOk()) << rows.status().toString();
        EXPECT_TRUE(rows->empty());
        auto others = (*db)->select("full");
        ASSERT_TRUE(others.isOk()) << others.status().toString();
        EXPECT_EQ(others->size(), 70u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("page " + std::to_string(page) + " (table kecheng)"), std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        ASSERT_EQ((*db)->skippedPages().size(), 1u);
        EXPECT_EQ((*db)->skippedPages()[0].page, page);
    }
}

// One object's damaged catalog row hides that object only: the other tables
// still read, and asking for a name the readable rows lack says why.
TEST(StrayMapEntries, AnUnreadableCatalogRowFailsOnlyItsOwnTable)
{
    Image f;
    const PageNo catalogData = f.layout["MSysObjects"].dataPages.at(0);
    // Catalog rows in order: MSysObjects, kecheng, notes, full. A column
    // count whose null mask cannot fit the row.
    putLe16(rowAt(f.bytes, catalogData, 2), 0xFFFF);
    std::vector<std::string> told;
    jet::OpenOptions options;
    options.warn = [&](const std::string& line) { told.push_back(line); };
    auto db = jet::Database::openMemory(f.bytes, options);
    ASSERT_TRUE(db.isOk());
    auto names = (*db)->tableNames();
    ASSERT_TRUE(names.isOk()) << names.status().toString();
    EXPECT_EQ(*names, (std::vector<std::string>{"kecheng", "full"}));
    auto kecheng = (*db)->select("kecheng");
    ASSERT_TRUE(kecheng.isOk()) << kecheng.status().toString();
    EXPECT_EQ(kecheng->size(), 3u);
    auto notes = (*db)->select("notes");
    ASSERT_FALSE(notes.isOk());
    EXPECT_EQ(notes.status().code(), jet::Status::Code::Corrupt);
    EXPECT_NE(notes.status().message().find("cannot be read"), std::string::npos) << notes.status().message();
    ASSERT_EQ(told.size(), 1u) << "told once per connection";
    EXPECT_NE(told[0].find("catalog row 2"), std::string::npos) << told[0];
}

} // namespace
