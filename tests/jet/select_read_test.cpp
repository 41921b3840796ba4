// Selections: rows in table order where up to two columns equal given texts
// exactly; every query sees the file as it is when the query runs; database
// keys, reference usage maps and passwords are read transparently.

#include "image_fixture.h"
#include "jet_test_support.h"

#include "jet/rc4.h"

#include "build_test_support.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <atomic>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {

using jettest::pageAt;
using jettest::putLe32;
using jettest::rowAt;

std::vector<std::string> column(const std::vector<jet::Row>& rows, std::size_t index)
{
    std::vector<std::string> out;
    for (const jet::Row& r : rows)
        out.push_back(r.cells[index].isNull ? "<null>" : r.cells[index].text);
    return out;
}

std::vector<std::vector<std::string>> allTexts(jet::Database& db, const std::string& table)
{
    std::vector<std::vector<std::string>> out;
    auto rows = db.select(table);
    EXPECT_TRUE(rows.isOk()) << rows.status().toString();
    if (!rows.isOk())
        return out;
    for (const jet::Row& r : *rows) {
        out.emplace_back();
        for (const jet::Cell& c : r.cells)
            out.back().push_back(c.isNull ? "<null>" : c.text);
    }
    return out;
}

std::vector<jet::TableSpec> selectionTables()
{
    auto tables = jettest::courseTables();
    tables[0].rows.push_back({std::string("Lesson4"), std::nullopt});
    tables[0].rows.push_back({std::string("Lesson2  购物"), std::string("Lesson2b")});
    return tables;
}

TEST(SelectRead, ConditionsCompareWholeTextsExactly)
{
    auto db = jettest::openImage(jettest::buildImage(selectionTables()));
    ASSERT_TRUE(db);
    struct Case
    {
        const char* name;
        std::vector<jet::Condition> where;
        std::vector<std::string> kb; // expected kb of the rows, in table order
    };
    const Case cases[] = {
        {"no condition", {}, {"Lesson1", "Lesson2", "Lesson3", "<null>", "Lesson2b"}},
        {"compressed Latin text", {{"kb", "Lesson2"}}, {"Lesson2"}},
        {"Chinese text with two blanks", {{"kecheng", "Lesson1  家庭问候"}}, {"Lesson1"}},
        {"one blank is another text", {{"kecheng", "Lesson1 家庭问候"}}, {}},
        {"prefix is another text", {{"kb", "Lesson"}}, {}},
        {"case matters", {{"kb", "lesson2"}}, {}},
        {"several rows share a value", {{"kecheng", "Lesson2  购物"}}, {"Lesson2", "Lesson2b"}},
        {"two conditions, both hold", {{"kecheng", "Lesson2  购物"}, {"kb", "Lesson2b"}}, {"Lesson2b"}},
        {"two conditions, one fails", {{"kecheng", "Lesson3  交通"}, {"kb", "Lesson2"}}, {}},
        {"NULL never equals the empty text", {{"kb", ""}}, {}},
        {"column names ignore ASCII case", {{"KB", "Lesson3"}}, {"Lesson3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = db->select("kecheng", c.where);
        ASSERT_TRUE(rows.isOk()) << rows.status().toString();
        EXPECT_EQ(column(*rows, 1), c.kb);
    }
}

// A selection reads of each row its header and the condition's fields, and
// all of a row that matches: damage there is told; damage elsewhere in a row
// that does not match is never read.
TEST(SelectRead, DamageIsToldWhereTheSelectionReadsTheRow)
{
    const auto base = jettest::buildImage(selectionTables());
    const jet::PageNo data = jettest::layoutOf(base, "kecheng").dataPages.at(0);
    // Row 1 is Lesson2; of its variable slots, 0 is kecheng and 1 is kb.
    const auto wrongColumnCount = [&](std::vector<std::uint8_t>& image) {
        jettest::putLe16(rowAt(image, data, 1), 60000);
    };
    // The end of the variable data, which is where kb (the last slot) ends;
    // before it lie slot 1's offset, slot 0's, n (2 bytes) and the mask (1).
    const auto misplacedKb = [&](std::vector<std::uint8_t>& image) {
        std::size_t length = 0;
        std::uint8_t* row = rowAt(image, data, 1, &length);
        jettest::putLe16(row + length - 1 - 2 - 2 - 2 - 2, 4000);
    };
    struct Case
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::vector<jet::Condition> where;
        std::vector<std::string> kb; // when the selection succeeds
        std::string mention;         // when it must fail
    };
    const Case cases[] = {
        {"row header, row does not match", wrongColumnCount, {{"kb", "Lesson3"}}, {}, "row 1"},
        {"condition's field, row does not match", misplacedKb, {{"kb", "Lesson3"}}, {}, "column kb"},
        {"second condition's field, first holds",
         misplacedKb,
         {{"kecheng", "Lesson2  购物"}, {"kb", "Lesson2b"}},
         {},
         "column kb"},
        {"other field, row does not match", misplacedKb, {{"kecheng", "Lesson3  交通"}}, {"Lesson3"}, ""},
        {"other field, row matches", misplacedKb, {{"kecheng", "Lesson2  购物"}}, {}, "column kb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = base;
        c.damage(image);
        auto db = jettest::openImage(image);
        ASSERT_TRUE(db);
        auto rows = db->select("kecheng", c.where);
        if (c.mention.empty()) {
            ASSERT_TRUE(rows.isOk()) << rows.status().toString();
            EXPECT_EQ(column(*rows, 1), c.kb);
            continue;
        }
        ASSERT_FALSE(rows.isOk());
        EXPECT_EQ(rows.status().code(), jet::Status::Code::Corrupt);
        for (const std::string& m : {c.mention, "page " + std::to_string(data), std::string("kecheng")})
            EXPECT_NE(rows.status().message().find(m), std::string::npos) << rows.status().message();
    }
}

TEST(SelectRead, NumbersCompareByTheirText)
{
    auto db = jettest::openImage(jettest::buildImage(selectionTables()));
    ASSERT_TRUE(db);
    const jet::Condition where[] = {{"id", "2"}};
    auto rows = db->select("notes", where);
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].cells[1].text.size(), 3000u * 3); // the chained memo, whole
}

TEST(SelectRead, BadRequestsNameWhatIsWrong)
{
    auto db = jettest::openImage(jettest::buildImage(selectionTables()));
    ASSERT_TRUE(db);
    const jet::Condition noColumn[] = {{"missing", "x"}};
    const jet::Condition three[] = {{"kb", "a"}, {"kb", "b"}, {"kb", "c"}};
    struct Case
    {
        const char* name;
        std::string table;
        std::span<const jet::Condition> where;
        jet::Status::Code code;
        std::string mention;
    };
    const Case cases[] = {
        {"unknown table", "nosuch", {}, jet::Status::Code::NotFound, "nosuch"},
        {"unknown column", "kecheng", noColumn, jet::Status::Code::InvalidArgument, "missing"},
        {"three conditions", "kecheng", three, jet::Status::Code::InvalidArgument, "at most 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = db->select(c.table, c.where);
        ASSERT_FALSE(rows.isOk());
        EXPECT_EQ(rows.status().code(), c.code);
        EXPECT_NE(rows.status().message().find(c.mention), std::string::npos) << rows.status().message();
    }
    EXPECT_EQ(db->columns("nosuch").status().code(), jet::Status::Code::NotFound);
    EXPECT_TRUE(db->select("KECHENG").isOk()) << "table names ignore ASCII case";
}

// Selecting must give what filtering every row gives, on real files of both
// versions, with text from the file itself (Chinese GBK in the Jet3 file).
TEST(SelectRead, RealFilesSelectWhatFilteringAllRowsGives)
{
    JET_REQUIRE_TESTDATA();
    struct Case
    {
        const char* file;
        int codePage;
        const char* table;
        std::size_t firstColumn;
        std::size_t secondColumn;
    };
    const Case cases[] = {
        {"jet3-nwind.mdb", 0, "Orders", 1, 13},
        {"jet3-gbk-booklist.mdb", 936, "Bookform", 1, 2},
        {"jet4-gbk-bbs.mdb", 0, "list", 9, 11},
        {"jet4-gbk-erp.mdb", 0, "PaiChan", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        jet::OpenOptions options;
        options.jet3CodePage = c.codePage;
        auto db = jet::Database::open(jettest::testFile(c.file), options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto columns = (*db)->columns(c.table);
        ASSERT_TRUE(columns.isOk());
        auto all = (*db)->select(c.table);
        ASSERT_TRUE(all.isOk()) << all.status().toString();
        ASSERT_FALSE(all->empty());
        const jet::Row& probe = all->back();
        const std::string a = probe.cells[c.firstColumn].text;
        const std::string b = probe.cells[c.secondColumn].text;
        const jet::Condition where[] = {{(*columns)[c.firstColumn].name, a},
                                        {(*columns)[c.secondColumn].name, b}};
        auto selected = (*db)->select(c.table, where);
        ASSERT_TRUE(selected.isOk()) << selected.status().toString();
        std::vector<jet::RowId> expected;
        for (const jet::Row& r : *all) {
            if (!r.cells[c.firstColumn].isNull && r.cells[c.firstColumn].text == a &&
                !r.cells[c.secondColumn].isNull && r.cells[c.secondColumn].text == b)
                expected.push_back(r.id);
        }
        std::vector<jet::RowId> got;
        for (const jet::Row& r : *selected)
            got.push_back(r.id);
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(got.empty());
    }
}

TEST(SelectRead, Jet3TextFollowsTheCallersCodePage)
{
    JET_REQUIRE_TESTDATA();
    const std::string path = jettest::testFile("jet3-gbk-booklist.mdb");
    jet::OpenOptions gbk;
    gbk.jet3CodePage = 936;
    auto asGbk = jet::Database::open(path, gbk);
    auto asHeader = jet::Database::open(path);
    ASSERT_TRUE(asGbk.isOk() && asHeader.isOk());
    const auto gbkRows = allTexts(**asGbk, "Bookform");
    const auto headerRows = allTexts(**asHeader, "Bookform");
    ASSERT_FALSE(gbkRows.empty());
    // The header names 1252 although the bytes are GBK: only 936 gives Chinese.
    EXPECT_NE(gbkRows, headerRows);
    bool hasChinese = false;
    for (const auto& row : gbkRows) {
        for (const auto& text : row)
            hasChinese = hasChinese || text.find("\xE4") != std::string::npos ||
                         text.find("\xE5") != std::string::npos;
    }
    EXPECT_TRUE(hasChinese);
}

// Replaces every `from` in the file at `path` by `to` (same length), in place.
void patchBytes(const std::string& path, const std::string& fromText, const std::string& to)
{
    auto bytes = jettest::readBytes(path);
    const std::vector<std::uint8_t> from(fromText.begin(), fromText.end());
    int found = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end(); ++found)
        at = std::copy(to.begin(), to.end(), at);
    ASSERT_GT(found, 0) << "no " << fromText << " in " << path;
    jettest::writeBytes(path, bytes);
}

// Code page 932 has two codes for some characters (ED 40 and FA 5C are both
// U+7E8A): a row holding the one the encoder does not give still matches.
TEST(SelectRead, Jet3TextSpeltWithASecondCodeOfACharacterMatchesIt)
{
    JET_REQUIRE_TESTDATA();
    jettest::TempDir dir("spelling");
    const std::string path = dir.file("nwind.mdb");
    std::filesystem::copy_file(jettest::testFile("jet3-nwind.mdb"), path);
    jet::OpenOptions options;
    options.jet3CodePage = 932;
    auto db = jet::Database::open(path, options);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    const std::string text = "X\u7E8AX";
    const jet::RowId id = (*(*db)->select("Customers"))[0].id;
    ASSERT_TRUE((*db)->update("Customers", id, {{"ContactName", text}}).isOk());
    patchBytes(path, "X\xFA\x5CX", "X\xED\x40X");

    const jet::Condition where{"ContactName", text};
    auto rows = (*db)->select("Customers", std::span(&where, 1));
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].id, id);
}

// The header is read again when it changes: a Jet3 file whose header is
// rewritten in place to name another code page is read in that one.
TEST(SelectRead, AJet3HeaderRewrittenInPlaceIsReadAgain)
{
    JET_REQUIRE_TESTDATA();
    jettest::TempDir dir("header");
    const std::string path = dir.file("nwind.mdb");
    std::filesystem::copy_file(jettest::testFile("jet3-nwind.mdb"), path);
    auto db = jet::Database::open(path); // the header names 1252
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    const jet::RowId id = (*(*db)->select("Customers"))[0].id;
    ASSERT_TRUE((*db)->update("Customers", id, {{"ContactName", "\u00CA"}}).isOk()); // byte CA
    const auto contactOfFirst = [&] {
        auto rows = (*db)->select("Customers");
        EXPECT_TRUE(rows.isOk()) << rows.status().toString();
        return rows.isOk() ? (*rows)[0].cells[2].text : std::string();
    };
    ASSERT_EQ(contactOfFirst(), "\u00CA");

    auto bytes = jettest::readBytes(path);
    const std::array<std::uint8_t, 4> headerKey{0xC7, 0xDA, 0x39, 0x6B};
    std::span<std::uint8_t> region(bytes.data() + 0x18, 126);
    jet::rc4Apply(headerKey, region);
    jettest::putLe16(bytes.data() + 0x3C, 932);
    jet::rc4Apply(headerKey, region);
    jettest::writeBytes(path, bytes);
    EXPECT_EQ(contactOfFirst(), "\uFF8A"); // byte CA in code page 932
}

// A moved row is read where it belongs: rows come in the order of their home
// places although their bytes live elsewhere.
TEST(SelectRead, RowsBehindOverflowPointersKeepTheirPlace)
{
    JET_REQUIRE_TESTDATA();
    auto db = jet::Database::open(jettest::testFile("jet4-gbk-erp.mdb"));
    ASSERT_TRUE(db.isOk());
    auto rows = (*db)->select("PaiChan");
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    auto& impl = dynamic_cast<jet::JetDatabase&>(**db);
    jet::PageCache pages(impl.pageFile());
    jet::CodePage codePage(*impl.textCodePage());
    auto def = impl.tableDef(pages, codePage, "PaiChan");
    ASSERT_TRUE(def.isOk());
    int moved = 0;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const jet::RowId id = (*rows)[i].id;
        if (i > 0) {
            const jet::RowId prev = (*rows)[i - 1].id;
            EXPECT_TRUE(prev.page < id.page || (prev.page == id.page && prev.row < id.row));
        }
        auto at = jet::resolveRow(pages, *def, id);
        ASSERT_TRUE(at.isOk()) << at.status().toString();
        moved += at->page != id.page || at->row != id.row;
    }
    EXPECT_GT(moved, 0);
}

TEST(SelectRead, EveryQueryReadsTheFileAsItIsThen)
{
    const auto before = jettest::buildImage(jettest::courseTables());
    auto changedTables = selectionTables();
    changedTables[0].rows[0][1] = std::string("Changed");
    const auto after = jettest::buildImage(changedTables);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("jet-select-" + std::to_string(::getpid()) + ".mdb"))
            .string();
    jettest::writeBytes(path, before);
    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    EXPECT_EQ(column(*(*db)->select("kecheng"), 1),
              (std::vector<std::string>{"Lesson1", "Lesson2", "Lesson3"}));

    jettest::writeBytes(path, after); // in place, the same file
    auto rows = (*db)->select("kecheng");
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    EXPECT_EQ(column(*rows, 1),
              (std::vector<std::string>{"Changed", "Lesson2", "Lesson3", "<null>", "Lesson2b"}));
    std::filesystem::remove(path);
}

// A connection reads the file it opened. Once the path names another file,
// or none, or the file has been cut short, its queries and stores give the
// stale Status instead of answers from a file nobody else sees, or damage
// that may be a copy half done; a connection opened afresh reads the file as
// it is, and tells a file that stays cut short as damaged.
TEST(SelectRead, AFileReplacedRemovedOrCutUnderAConnectionGivesAStatus)
{
    const auto original = jettest::buildImage(selectionTables());
    auto copyTables = jettest::courseTables();
    copyTables[0].rows[0][1] = std::string("FromTheCopy");
    const auto copy = jettest::buildImage(copyTables);
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const jettest::TempDir& dir)> change;
        std::string mention;
        std::optional<jet::Status::Code> afresh; // what a new connection's query gives; none: no file
    };
    const Case cases[] = {
        {"a copy moved over it",
         [&](const std::string& path, const jettest::TempDir& dir) {
             jettest::writeBytes(dir.file("copy.mdb"), copy);
             std::filesystem::rename(dir.file("copy.mdb"), path);
         },
         "replaced", jet::Status::Code::Ok},
        {"removed", [](const std::string& path, const jettest::TempDir&) { std::filesystem::remove(path); },
         "removed", std::nullopt},
        {"renamed away",
         [](const std::string& path, const jettest::TempDir& dir) {
             std::filesystem::rename(path, dir.file("elsewhere.mdb"));
         },
         "renamed", std::nullopt},
        {"cut short in place",
         [](const std::string& path, const jettest::TempDir&) {
             std::filesystem::resize_file(path, 3 * 4096);
         },
         "past the end", jet::Status::Code::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jettest::TempDir dir("replaced");
        const std::string path = dir.file("course.mdb");
        jettest::writeBytes(path, original);
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto before = (*db)->select("kecheng");
        ASSERT_TRUE(before.isOk());
        c.change(path, dir);
        const auto bytesNow = [&] {
            return std::filesystem::exists(path) ? jettest::runCommand("cat " + jettest::shellQuote(path)).out
                                                 : std::string();
        };
        const std::string changed = bytesNow();

        auto rows = (*db)->select("kecheng");
        ASSERT_FALSE(rows.isOk());
        EXPECT_EQ(rows.status().code(), jet::Status::Code::IoError) << rows.status().toString();
        EXPECT_TRUE(rows.status().isStale()) << rows.status().toString();
        EXPECT_NE(rows.status().message().find(c.mention), std::string::npos) << rows.status().message();
        const jet::Status stored = (*db)->update("kecheng", (*before)[1].id, {{"kb", "Stored"}});
        EXPECT_FALSE(stored.isOk());
        EXPECT_TRUE(stored.isStale()) << stored.toString();
        // Nothing was written to what the path names now.
        EXPECT_EQ(bytesNow(), changed);
        if (!c.afresh)
            continue;
        if (*c.afresh != jet::Status::Code::Ok) {
            // Damage in a file changed moments ago may be a copy under way;
            // in a file left alone since, it is damage.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        auto reopened = jet::Database::open(path);
        ASSERT_TRUE(reopened.isOk()) << reopened.status().toString();
        auto again = (*reopened)->select("kecheng");
        if (*c.afresh == jet::Status::Code::Ok) {
            ASSERT_TRUE(again.isOk()) << again.status().toString();
            EXPECT_EQ(column(*again, 1), (std::vector<std::string>{"FromTheCopy", "Lesson2", "Lesson3"}));
        } else {
            ASSERT_FALSE(again.isOk());
            EXPECT_EQ(again.status().code(), *c.afresh) << again.status().toString();
            EXPECT_FALSE(again.status().isStale());
        }
    }
}

// A connection keeps the catalog, definitions and maps between queries; each
// case changes the file under an open connection that has read it once, and
// the next query must answer from the file as it is then.
TEST(SelectRead, WhatAConnectionKeepsBetweenQueriesFollowsTheFile)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::function<void(jet::Database& db)> check;
    };
    const auto rebuilt = [](std::function<void(std::vector<jet::TableSpec>&)> edit) {
        return [edit](const std::string& path) {
            auto tables = jettest::courseTables();
            edit(tables);
            jettest::writeBytes(path, jettest::buildImage(tables));
        };
    };
    const Case cases[] = {
        {"another connection stores a row too long for its page",
         [](const std::string& path) {
             auto other = jet::Database::open(path);
             ASSERT_TRUE(other.isOk());
             auto rows = (*other)->select("kecheng");
             ASSERT_TRUE(rows.isOk());
             const jet::Status s =
                 (*other)->update("kecheng", (*rows)[2].id, {{"kb", jettest::repeat("长", 50)}});
             ASSERT_TRUE(s.isOk()) << s.toString();
         },
         [](jet::Database& db) {
             EXPECT_EQ(column(*db.select("kecheng"), 1),
                       (std::vector<std::string>{"Lesson1", "Lesson2", jettest::repeat("长", 50)}));
         }},
        {"the file is rewritten with a table renamed",
         rebuilt([](std::vector<jet::TableSpec>& t) { t[0].name = "kecheng2"; }),
         [](jet::Database& db) {
             EXPECT_EQ(*db.tableNames(), (std::vector<std::string>{"kecheng2", "notes"}));
             EXPECT_EQ(db.select("kecheng").status().code(), jet::Status::Code::NotFound);
             EXPECT_EQ(db.select("kecheng2")->size(), 3u);
         }},
        {"the file is rewritten with a column added and more rows",
         rebuilt([](std::vector<jet::TableSpec>& t) {
             t[0].columns.push_back({"extra", jet::ColumnType::Text, 20});
             for (auto& row : t[0].rows)
                 row.push_back(std::string("x"));
             for (int i = 0; i < 200; ++i)
                 t[0].rows.push_back({jettest::repeat("行", 40), std::to_string(i), std::string("y")});
         }),
         [](jet::Database& db) {
             ASSERT_EQ(db.columns("kecheng")->size(), 3u);
             auto rows = db.select("kecheng");
             ASSERT_TRUE(rows.isOk()) << rows.status().toString();
             EXPECT_EQ(rows->size(), 203u);
             EXPECT_EQ(column(*rows, 2)[0], "x");
         }},
        {"the file is cut short", [](const std::string& path) { ::truncate(path.c_str(), 3 * 4096); },
         [](jet::Database& db) {
             // Damage met in a file that changed: a copy over it may be under way.
             auto rows = db.select("kecheng");
             ASSERT_FALSE(rows.isOk());
             EXPECT_TRUE(rows.status().isStale()) << rows.status().toString();
         }},
    };
    jettest::TempDir dir("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("kept.mdb");
        jettest::writeBytes(path, jettest::buildImage(jettest::courseTables()));
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ((*db)->select("kecheng")->size(), 3u);
            ASSERT_EQ((*db)->columns("kecheng")->size(), 2u);
        }
        c.change(path);
        c.check(**db);
    }
}

// A file written over in place while a connection reads it, as `cat other >
// file` does (cut to nothing, then written a piece at a time), holds for a
// moment pages past its end and pages of both files. Every query then gives
// the stale Status or the rows of one whole edition, never Corrupt; a
// connection that gave the stale Status is opened again.
TEST(SelectRead, QueriesWhileTheFileIsRewrittenInPlaceGiveTheStaleStatusOrWholeRows)
{
    const auto edition = [](const std::string& mark) {
        auto tables = jettest::courseTables();
        tables[0].rows.clear();
        for (int i = 0; i < 300; ++i)
            tables[0].rows.push_back({mark + jettest::repeat("课", 20) + std::to_string(i), mark});
        return tables;
    };
    const std::vector<std::vector<std::uint8_t>> editions = {jettest::buildImage(edition("A")),
                                                             jettest::buildImage(edition("B"))};
    jettest::TempDir dir("rewritten");
    const std::string path = dir.file("course.mdb");
    jettest::writeBytes(path, editions[0]);

    std::atomic<bool> isWriting = true;
    std::thread writer([&] {
        for (int round = 0; round < 150; ++round) {
            const auto& bytes = editions[std::size_t(round % 2)];
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0)
                break;
            if (round % 5 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300)); // left empty a while
            for (std::size_t at = 0; at < bytes.size(); at += 3000) {
                const std::size_t n = std::min<std::size_t>(3000, bytes.size() - at);
                if (::write(fd, bytes.data() + at, n) != ssize_t(n))
                    break;
                if (at % 30000 == 0)
                    std::this_thread::yield();
            }
            ::close(fd);
        }
        isWriting = false;
    });

    int whole = 0;
    int stale = 0;
    std::unique_ptr<jet::Database> db;
    const auto query = [&]() -> bool {
        if (!db) {
            auto opened = jet::Database::open(path);
            if (!opened.isOk()) {
                EXPECT_TRUE(opened.status().isStale()) << opened.status().toString();
                ++stale;
                return false;
            }
            db = std::move(opened).value();
        }
        auto rows = db->select("kecheng");
        if (!rows.isOk()) {
            EXPECT_TRUE(rows.status().isStale()) << rows.status().toString();
            ++stale;
            db.reset();
            return false;
        }
        EXPECT_EQ(rows->size(), 300u);
        const std::string mark = rows->empty() ? "" : rows->front().cells[1].text;
        EXPECT_TRUE(mark == "A" || mark == "B") << mark;
        for (const jet::Row& row : *rows)
            EXPECT_EQ(row.cells[1].text, mark);
        ++whole;
        return true;
    };
    while (isWriting && !HasFailure())
        query();
    writer.join();
    // Once the copy is done the file reads whole again.
    for (int i = 0; i < 2 && !query(); ++i) {
    }
    EXPECT_GT(whole, 0);
    RecordProperty("stale", stale);
    RecordProperty("whole", whole);
}

// A file shorter than its header page is a copy under way while it changed
// moments ago, and damaged once left alone; a foreign file is never a copy
// of a database.
TEST(SelectRead, AFileShorterThanItsHeaderPageIsBeingWrittenUntilLeftAlone)
{
    const auto image = jettest::buildImage(jettest::courseTables());
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool isCopyUnderWay;
    };
    const std::string text = "not a database";
    const Case cases[] = {
        {"empty", {}, true},
        {"cut inside the header", {image.begin(), image.begin() + 100}, true},
        {"cut inside the header page", {image.begin(), image.begin() + 3000}, true},
        {"a short text file", {text.begin(), text.end()}, false},
    };
    jettest::TempDir dir("short");
    for (const Case& c : cases)
        jettest::writeBytes(dir.file(c.name), c.bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = jet::Database::open(dir.file(c.name));
        ASSERT_FALSE(db.isOk());
        EXPECT_EQ(db.status().isStale(), c.isCopyUnderWay) << db.status().toString();
        if (!c.isCopyUnderWay) {
            EXPECT_EQ(db.status().code(), jet::Status::Code::Corrupt) << db.status().toString();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", left alone");
        auto db = jet::Database::open(dir.file(c.name));
        ASSERT_FALSE(db.isOk());
        EXPECT_EQ(db.status().code(), jet::Status::Code::Corrupt) << db.status().toString();
        EXPECT_FALSE(db.status().isStale());
    }
}

// Encodes every page but 0 with the database key `key` and stores the key in
// the header, as Access does for an encoded database.
std::vector<std::uint8_t> withDatabaseKey(std::vector<std::uint8_t> image, std::uint32_t key)
{
    const std::array<std::uint8_t, 4> headerKey{0xC7, 0xDA, 0x39, 0x6B};
    std::span<std::uint8_t> region(image.data() + 0x18, 128);
    jet::rc4Apply(headerKey, region);
    putLe32(image.data() + 0x3E, key);
    jet::rc4Apply(headerKey, region);
    for (jet::PageNo p = 1; p < image.size() / 4096; ++p)
        jet::applyPageKey(key, p, std::span(pageAt(image, p), 4096));
    return image;
}

// A file written over in place by another database (its header's key differs)
// is no longer the one the connection framed its pages by; the connection
// says so and a new one reads it.
TEST(SelectRead, AFileRewrittenInPlaceAsAnotherDatabaseAsksToBeOpenedAgain)
{
    const auto plain = jettest::buildImage(jettest::courseTables());
    jettest::TempDir dir("rekeyed");
    const std::string path = dir.file("rekeyed.mdb");
    jettest::writeBytes(path, plain);
    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    ASSERT_EQ((*db)->select("kecheng")->size(), 3u);

    jettest::writeBytes(path, withDatabaseKey(plain, 0x5A17C0DE));
    auto rows = (*db)->select("kecheng");
    ASSERT_FALSE(rows.isOk());
    EXPECT_EQ(rows.status().code(), jet::Status::Code::IoError) << rows.status().toString();
    EXPECT_TRUE(rows.status().isStale()) << rows.status().toString();

    auto again = jet::Database::open(path);
    ASSERT_TRUE(again.isOk()) << again.status().toString();
    EXPECT_EQ((*again)->select("kecheng")->size(), 3u);
}

TEST(SelectRead, EncodedPagesAndReferenceMapsReadLikePlainOnes)
{
    const auto plain = jettest::buildImage(jettest::courseTables());
    ASSERT_FALSE(plain.empty());
    auto plainDb = jettest::openImage(plain);
    const auto expectKecheng = allTexts(*plainDb, "kecheng");
    const auto expectNotes = allTexts(*plainDb, "notes");

    // The table's inline map becomes a reference map to one bitmap page.
    auto referenced = plain;
    const auto layout = jettest::layoutOf(plain, "kecheng");
    const jet::PageNo bitmapPage = static_cast<jet::PageNo>(referenced.size() / 4096);
    referenced.resize(referenced.size() + 4096);
    std::uint8_t* bitmap = pageAt(referenced, bitmapPage);
    bitmap[0] = 0x05;
    bitmap[1] = 0x01;
    for (jet::PageNo p : layout.dataPages)
        bitmap[4 + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    std::size_t mapLength = 0;
    std::uint8_t* map = rowAt(referenced, layout.ownedMap.page, layout.ownedMap.row, &mapLength);
    std::fill(map, map + mapLength, 0);
    map[0] = 0x01;
    putLe32(map + 1, bitmapPage);

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    const Case cases[] = {
        {"database key", withDatabaseKey(plain, 0x5A3C9E17)},
        {"reference usage map", referenced},
        {"both", withDatabaseKey(referenced, 0x01020304)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = jettest::openImage(c.image);
        ASSERT_TRUE(db);
        EXPECT_EQ(allTexts(*db, "kecheng"), expectKecheng);
        EXPECT_EQ(allTexts(*db, "notes"), expectNotes);
    }
}

TEST(SelectRead, PasswordProtectedFilesAreStillRead)
{
    auto image = jettest::buildImage(jettest::courseTables());
    ASSERT_FALSE(image.empty());
    const auto expected = allTexts(*jettest::openImage(image), "kecheng");
    // Jet4 keeps the password XOR-masked inside the obscured header region.
    const std::array<std::uint8_t, 4> headerKey{0xC7, 0xDA, 0x39, 0x6B};
    std::span<std::uint8_t> region(image.data() + 0x18, 128);
    jet::rc4Apply(headerKey, region);
    image[0x42] ^= 'p';
    image[0x44] ^= 'w';
    jet::rc4Apply(headerKey, region);
    auto db = jet::Database::openMemory(image);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    EXPECT_TRUE(dynamic_cast<jet::JetDatabase&>(**db).pageFile().header().hasPassword);
    EXPECT_EQ(allTexts(**db, "kecheng"), expected);
}

} // namespace
