// Storing texts into a row: in place, onto another page of the table, onto a
// new page, again after a move; on files we build and on copies of files
// Access wrote. Every result is read back by our reader, mdb-export and
// mdb-reader; refused stores leave the file byte for byte as it was.

#include "jet/builder.h"
#include "jet/database.h"
#include "jet/database_impl.h"
#include "jet/page_cache.h"
#include "jet/journal.h"
#include "jet/update_encode.h"

#include "build_test_support.h"
#include "jet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jettest::Value;

using jettest::repeat;
using jettest::sorted;
using jettest::TempDir;
using jettest::values;

// Records a failed open as a test failure and returns nullptr, since gtest's ASSERT macros cannot
// be used in a function that returns a value. A caller has to check the pointer before using it.
// The default code page 0 leaves a Jet3 file to the code page its header names; Jet4 files are
// opened with 0 here too.
std::unique_ptr<jet::Database> openOrFail(const std::string& path, int codePage = 0)
{
    jet::OpenOptions options;
    options.jet3CodePage = codePage;
    auto db = jet::Database::open(path, options);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    return db.isOk() ? std::move(db).value() : nullptr;
}

// A failed select is recorded and gives an empty vector, so code that indexes the result depends
// on the select having worked or on a size check of its own.
std::vector<jet::Row> selectAll(jet::Database& db, const std::string& table)
{
    auto rows = db.select(table);
    EXPECT_TRUE(rows.isOk()) << rows.status().toString();
    return rows.isOk() ? *rows : std::vector<jet::Row>{};
}

// --- Growth on a file we build -------------------------------------------

// 39 rows of 185 Latin characters: 19 rows fill a page to within 168 bytes,
// so pages 1 and 2 of the table are full and the third holds one row.
jet::TableSpec tightTable()
{
    jet::TableSpec t{"lianxi",
                     {{"biaoshi", ColumnType::Text, 10},
                      {"a", ColumnType::Text, 255},
                      {"nin", ColumnType::Text, 255},
                      {"shuru", ColumnType::Text, 255},
                      {"note", ColumnType::Memo, 0}},
                     {}};
    // The keys run from q0 to q38, so a row's number in a Store is also the number in its key.
    // `nin` and `shuru` start as empty texts while `note` starts as null; `applied` keeps that
    // difference.
    for (int i = 0; i < 39; ++i)
        t.rows.push_back({std::string("q").append(std::to_string(i)), repeat("x", 185), "", "", std::nullopt});
    return t;
}

// One call of `update`: the row to change and the columns that get new texts in that call.
struct Store
{
    // Index into the spec's rows, which is also the position in a select's result. It says nothing
    // about the page the row lies on.
    int row;
    std::vector<std::pair<std::string, std::string>> texts;
};

// What every reader must show after `stores` were applied to `t`.
std::vector<std::vector<Value>> applied(const jet::TableSpec& t, const std::vector<Store>& stores)
{
    // Stores are replayed in order on a copy of the original rows, so a later one wins for the
    // same cell and columns it does not name keep their earlier value. For example, row 0 gets
    // `nin` and `shuru` in the second step and only `nin` in the third; its `shuru` must still
    // show the second step's text. A column name the spec lacks changes nothing.
    std::vector<std::vector<Value>> rows = t.rows;
    for (const Store& s : stores)
        for (const auto& [column, value] : s.texts)
            for (std::size_t c = 0; c < t.columns.size(); ++c)
                if (t.columns[c].name == column)
                    rows[std::size_t(s.row)][c] = value;
    return rows;
}

// Opens a connection of its own, so the check sees what the file holds and not what the storing
// connection remembers. Our reader must give the rows in their original order; the two external
// readers are compared after sorting. An ASSERT that fails in here ends this helper but not the
// test that called it.
void expectAllReadersShow(const std::string& path, const std::string& table,
                          const std::vector<std::vector<Value>>& want)
{
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    EXPECT_TRUE(jettest::sameRows(values(selectAll(*db, table)), want)) << "our reader";

    // The external readers list a moved row where its image now lies.
    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value()) << "mdb-reader failed";
    EXPECT_TRUE(jettest::sameRows(sorted(viaReader->at(table).rows), sorted(want))) << "mdb-reader";
    // The exported form shows a null cell as an empty text, so the nulls are turned into "" in a
    // copy. The comparisons above use `want` with its nulls intact.
    auto wantAsExport = want;
    for (auto& row : wantAsExport)
        for (auto& v : row)
            v = v.value_or("");
    const auto viaExport = jettest::readWithMdbExport(path, table);
    ASSERT_TRUE(viaExport.has_value()) << "mdb-export failed";
    EXPECT_TRUE(jettest::sameRows(sorted(viaExport->rows), sorted(wantAsExport))) << "mdb-export";
}

// The steps run one after the other on the same file and each relies on the room the earlier ones
// used or left, so adding, dropping or reordering one changes the page counts that follow.
TEST(Update, RowsGrowInPlaceOntoPagesWithRoomAndOntoANewPageKeepingTheirPlace)
{
    TempDir dir("update");
    const std::string path = dir.file("lianxi.bmp");
    const jet::TableSpec t = tightTable();
    ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    const auto pageSize = 4096u;

    struct Step
    {
        const char* what;
        Store store;
        int pagesAdded; // file growth the step must cause
    };
    // 100 characters outside Latin-1, stored at two bytes each. With a two-character `nin` that
    // makes 204 bytes, more than the 168 left on a full page: row 0 has to move, while row 38,
    // alone on the third page, takes the same texts where it is.
    const std::string cjk100 = repeat("漢字", 50);
    const std::string full = repeat("答", 255);
    // The page counts follow from the sizes. The memo of 6,000 characters is 12,000 bytes, more
    // than two pages of 4,096 can hold, so it adds three. The step that fills three columns with
    // 255 characters needs 1,530 bytes for the texts alone, which the nearly full shared page no
    // longer has, so it adds one.
    const Step steps[] = {
        {"fits its page (the third, nearly empty)", {38, {{"nin", "正确"}, {"shuru", cjk100}}}, 0},
        {"grows past its full page onto the page with room", {0, {{"nin", "错误"}, {"shuru", cjk100}}}, 0},
        {"a moved row grows within its new page", {0, {{"nin", repeat("正", 100)}}}, 0},
        {"other rows grow: some move onto that page, some fit where pointers freed room", {1, {{"shuru", full}}}, 0},
        {"and more", {2, {{"shuru", full}}}, 0},
        {"and more", {3, {{"shuru", full}}}, 0},
        {"until it is nearly full", {4, {{"shuru", full}}}, 0},
        {"a moved row grows past its new page onto a new page",
         {0, {{"a", repeat("長", 255)}, {"nin", repeat("正", 255)}, {"shuru", repeat("答", 255)}}}, 1},
        {"a memo too long for the row goes to long-value pages", {20, {{"note", repeat("メモ", 3000)}}}, 3},
        {"short memo stays in the row", {21, {{"note", "短いメモ"}}}, 0},
        {"a moved row shrinks back", {0, {{"a", "a"}, {"nin", ""}, {"shuru", ""}}}, 0},
    };

    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    // These ids are taken once and used for every step. Row 0 moves to another page twice in
    // between, so the test also holds that an id stays good after its row has moved.
    const std::vector<jet::Row> before = selectAll(*db, "lianxi");
    ASSERT_EQ(before.size(), t.rows.size());
    std::vector<Store> done;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto size = fs::file_size(path);
        const jet::Status s = db->update("lianxi", before[std::size_t(step.store.row)].id, step.store.texts);
        ASSERT_TRUE(s.isOk()) << s.toString();
        done.push_back(step.store);
        // The growth has to match exactly: a larger file would mean that room on an existing page
        // was passed over, a smaller one that the step did not take the path its description
        // names.
        EXPECT_EQ(fs::file_size(path), size + step.pagesAdded * pageSize);
        // A completed store must not leave its journal behind.
        EXPECT_FALSE(jet::hasJournal(path));

        // Same identities, same order, new values, on this connection.
        const std::vector<jet::Row> now = selectAll(*db, "lianxi");
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i].id, before[i].id) << "row " << i;
        EXPECT_TRUE(jettest::sameRows(values(now), applied(t, done)));
        expectAllReadersShow(path, "lianxi", applied(t, done));
    }
}

// The reader is opened before the first store and stays open, so it has to notice changes made
// through another connection and not answer from pages it read earlier.
TEST(Update, AnotherConnectionSeesEveryCompletedStore)
{
    TempDir dir("update");
    const std::string path = dir.file("lianxi.bmp");
    ASSERT_TRUE(jet::buildDatabase(path, {tightTable()}).isOk());
    auto writer = openOrFail(path);
    auto reader = openOrFail(path);
    ASSERT_TRUE(writer && reader);
    const auto rows = selectAll(*reader, "lianxi");
    // The value is 3, 103 and then 203 characters long. From the second round on it is longer than
    // the room left on row 0's full page, so the reader must also find a row that has moved since
    // it last looked.
    for (int i = 0; i < 3; ++i) {
        const std::string value = "答案" + std::to_string(i) + repeat("長", 100 * i);
        // The id came from the reader's select and is used on the writer: it names a place in the
        // file, not something that belongs to one connection.
        ASSERT_TRUE(writer->update("lianxi", rows[0].id, {{"shuru", value}}).isOk());
        // The key column is not changed by the stores, so this condition finds the same row in
        // every round.
        jet::Condition key{"biaoshi", "q0"};
        auto seen = reader->select("lianxi", std::span(&key, 1));
        ASSERT_TRUE(seen.isOk());
        ASSERT_EQ(seen->size(), 1u);
        // Cell 3 is `shuru`, the fourth column of `tightTable`.
        EXPECT_EQ((*seen)[0].cells[3].text, value);
    }
}

// --- Refusals --------------------------------------------------------------

struct Refusal
{
    const char* what;
    std::string column;
    std::string value;
    jet::Status::Code code;
    // Aims the store at a row that does not exist; the column and value are then valid, so that
    // the row is the one reason to refuse.
    bool isBadRow = false;
};

// Tries the refusals one after the other on a single connection and compares the whole file after
// each, so a refusal that wrote something is pinned to its own case. The connection must also stay
// usable after a refusal, since the next case runs on it.
void expectRefusalsLeaveFileAlone(const std::string& path, int codePage, const std::string& table,
                                  const std::vector<Refusal>& refusals)
{
    // Read before the connection is opened, so a change made by opening or selecting would show up
    // as well.
    const auto original = jettest::readBytes(path);
    auto db = openOrFail(path, codePage);
    ASSERT_TRUE(db);
    const auto rows = selectAll(*db, table);
    ASSERT_FALSE(rows.empty());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // Keeps a real page of the table and replaces only the row number. The lookup therefore
        // reaches a valid page and has to fail on the row itself.
        const jet::RowId id = r.isBadRow ? jet::RowId{rows[0].id.page, 254} : rows[0].id;
        const jet::Status s = db->update(table, id, {{r.column, r.value}});
        EXPECT_EQ(s.code(), r.code) << s.toString();
        // The message must name the table, whatever the reason for the refusal.
        EXPECT_NE(s.message().find(table), std::string::npos) << s.message();
        EXPECT_TRUE(jettest::readBytes(path) == original) << "the file changed";
        EXPECT_FALSE(jet::hasJournal(path));
    }
}

TEST(Update, RefusedStoresLeaveTheFileByteIdentical)
{
    TempDir dir("update");
    const std::string built = dir.file("built.mdb");
    // Column `s` holds five characters, so "abcdef" is one too long. "abc" and "1" give the table
    // a row for the refused stores to aim at.
    jet::TableSpec t{"t", {{"s", ColumnType::Text, 5}, {"n", ColumnType::Long, 0}}, {{"abc", "1"}}};
    ASSERT_TRUE(jet::buildDatabase(built, {t}).isOk());
    expectRefusalsLeaveFileAlone(built, 0, "t",
                                 {{"not a text column", "n", "2", jet::Status::Code::InvalidArgument},
                                  {"unknown column", "nope", "x", jet::Status::Code::NotFound},
                                  {"longer than the column", "s", "abcdef", jet::Status::Code::InvalidArgument},
                                  {"not UTF-8", "s", "\xFF", jet::Status::Code::InvalidArgument},
                                  {"no such row", "s", "x", jet::Status::Code::NotFound, true}});

    // The cases on the built file stand before this line and so do not depend on the sample files.
    JET_REQUIRE_TESTDATA();
    const std::string nwind = dir.file("nwind.mdb");
    fs::copy_file(jettest::testFile("jet3-nwind.mdb"), nwind);
    expectRefusalsLeaveFileAlone(nwind, 0, "Customers",
                                 {{"indexed text column", "CustomerID", "ZZZZZ", jet::Status::Code::InvalidArgument},
                                  {"indexed, with another that is not", "City", "Berlin", jet::Status::Code::InvalidArgument},
                                  {"text the code page lacks", "ContactName", "漢字", jet::Status::Code::InvalidArgument}});
    const std::string erp = dir.file("erp.mdb");
    fs::copy_file(jettest::testFile("jet4-gbk-erp.mdb"), erp);
    expectRefusalsLeaveFileAlone(erp, 0, "GongWei",
                                 {{"indexed text column", "GongWeiNumber", "1", jet::Status::Code::InvalidArgument}});
}

// Text a Jet3 code page cannot spell exactly is neither matched nor stored,
// though iconv converts it without a word: glibc drops tag characters, code
// page 932 writes the yen sign as the backslash.
TEST(Update, Jet3TextTheCodePageCannotSpellIsNeitherMatchedNorStored)
{
    JET_REQUIRE_TESTDATA();
    struct Case
    {
        const char* what;
        int codePage;
        std::string stored; // what the row holds
        std::string asked;  // what would come out as the same bytes
    };
    // In each case `asked` is a different text that a careless conversion would turn into the
    // bytes of `stored`. In the last one the backslash is the byte 0x5C in code page 932, and the
    // yen sign would be written as that same byte.
    const Case cases[] = {
        {"a tag character, code page named in the header", 0, "Maria Anders", "Maria Anders\U000E0001"},
        {"a tag character, GBK", 936, "张三", "张三\U000E0001"},
        {"a yen sign, code page 932", 932, "Maria\\Anders", "Maria\u00A5Anders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, since the case begins by changing a row and opens the file
        // with its own code page.
        TempDir dir("jet3-text");
        const std::string path = dir.file("nwind.mdb");
        fs::copy_file(jettest::testFile("jet3-nwind.mdb"), path);
        auto db = openOrFail(path, c.codePage);
        ASSERT_TRUE(db);
        const jet::RowId id = selectAll(*db, "Customers")[0].id;
        // Puts the lookalike into the row first. If the asked text were reduced to the same bytes,
        // the select below would now find this row.
        ASSERT_TRUE(db->update("Customers", id, {{"ContactName", c.stored}}).isOk());
        // Counts the rows whose ContactName equals the text. A select that fails counts as 0 but
        // is recorded as a failure too, so the check that expects 0 cannot pass because of an
        // error.
        const auto rowsWith = [&](const std::string& text) {
            const jet::Condition where{"ContactName", text};
            auto rows = db->select("Customers", std::span(&where, 1));
            EXPECT_TRUE(rows.isOk()) << rows.status().toString();
            return rows.isOk() ? rows->size() : 0;
        };
        // Shows that matching works for this code page at all; without it, the 0 expected for the
        // asked text would prove little.
        EXPECT_EQ(rowsWith(c.stored), 1u);
        EXPECT_EQ(rowsWith(c.asked), 0u);

        const auto before = jettest::readBytes(path);
        const jet::Status s = db->update("Customers", id, {{"ContactName", c.asked}});
        EXPECT_EQ(s.code(), jet::Status::Code::InvalidArgument) << s.toString();
        EXPECT_TRUE(jettest::readBytes(path) == before) << "the file changed";
        // The refused store must leave the old text findable on the same connection, not just the
        // file's bytes unchanged.
        EXPECT_EQ(rowsWith(c.stored), 1u);
    }
}

TEST(Update, ReadOnlyConnectionsRefuseAndMemoryFilesStoreInMemory)
{
    TempDir dir("update");
    const std::string path = dir.file("t.mdb");
    jet::TableSpec t{"t", {{"s", ColumnType::Text, 50}}, {{"old"}}};
    ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    const auto original = jettest::readBytes(path);

    jet::OpenOptions readOnly;
    readOnly.readOnly = true;
    auto viewer = jet::Database::open(path, readOnly);
    ASSERT_TRUE(viewer.isOk());
    const auto rows = selectAll(**viewer, "t");
    // The row and the value are fine; read-only mode alone is the reason for the refusal.
    EXPECT_EQ((*viewer)->update("t", rows[0].id, {{"s", "new"}}).code(), jet::Status::Code::InvalidArgument);
    EXPECT_TRUE(jettest::readBytes(path) == original);

    // The memory database is made from the same bytes as the file, so the ids selected through the
    // viewer name the same rows in it.
    auto memory = jet::Database::openMemory(original);
    ASSERT_TRUE(memory.isOk());
    // 50 characters is exactly the column's limit, so this also covers the longest text the column
    // takes.
    ASSERT_TRUE((*memory)->update("t", rows[0].id, {{"s", repeat("新", 50)}}).isOk());
    EXPECT_EQ(selectAll(**memory, "t")[0].cells[0].text, repeat("新", 50));
    // The store must be visible in the memory database while the file it was read from stays as it
    // was.
    EXPECT_TRUE(jettest::readBytes(path) == original);
}

TEST(Update, StoreRefusedAsAWholeWhenOneColumnIsIndexed)
{
    JET_REQUIRE_TESTDATA();
    TempDir dir("update");
    const std::string nwind = dir.file("nwind.mdb");
    fs::copy_file(jettest::testFile("jet3-nwind.mdb"), nwind);
    const auto original = jettest::readBytes(nwind);
    auto db = openOrFail(nwind);
    ASSERT_TRUE(db);
    const auto rows = selectAll(*db, "Customers");
    // The column that may be stored comes first and the indexed one second. A store that wrote
    // column by column would have changed ContactName before it met CompanyName, and the byte
    // comparison below would show it.
    const jet::Status s = db->update("Customers", rows[3].id, {{"ContactName", "Someone"}, {"CompanyName", "X"}});
    EXPECT_EQ(s.code(), jet::Status::Code::InvalidArgument);
    // The message has to name the column that stood in the way, not just the table.
    EXPECT_NE(s.message().find("CompanyName"), std::string::npos);
    EXPECT_TRUE(jettest::readBytes(nwind) == original);
}

// --- Files Access wrote ----------------------------------------------------

struct AccessCase
{
    const char* file;
    int codePage;              // what the platform passes for Jet3 files
    const char* exportCharset; // for mdb-export
    bool isMdbReaderReadable;  // mdb-reader reads Jet3 text as Windows-1252 only
    const char* table;
    const char* key;           // a unique column that finds the row in the external readers' output
    const char* column;        // not indexed; text or memo
    std::vector<std::string> values; // stored one after the other into the same row
};

TEST(Update, StoresIntoFilesAccessWroteReadBackInEveryReader)
{
    JET_REQUIRE_TESTDATA();
    const std::string longCjk = repeat("漢字かな", 1250); // 10 000 bytes as UCS-2: an LVAL chain
    // The lists mix growing and shrinking, so that a value is also stored over one of another
    // size. HomePage, for instance, gets 400 times 20 characters, 8,000 bytes in Jet3 and so
    // several of its 2,048-byte pages, and then five characters that fit in the row. Notes goes
    // from 6,300 characters to an empty text.
    const AccessCase cases[] = {
        {"jet3-nwind.mdb", 0, "", true, "Customers", "CustomerID", "ContactName",
         {"Ann", repeat("W", 30), "Maria Anders"}},
        {"jet3-nwind.mdb", 0, "", true, "Suppliers", "SupplierID", "HomePage",
         {repeat("http://example.com/ ", 400), "short"}},
        {"jet3-nwind.mdb", 0, "", true, "Employees", "EmployeeID", "Notes", {repeat("Notes. ", 900), ""}},
        {"jet3-gbk-booklist.mdb", 936, "CP936", false, "Bookform", "书号", "书名", {"新的书名", "更长的一个新的书名"}},
        {"jet4-datetest.mdb", 0, "", true, "DateTest", "IDCol", "ShortTextCol", {"日本語", repeat("z", 200)}},
        {"jet4-datetest.mdb", 0, "", true, "DateTest", "IDCol", "LongTextCol", {longCjk, "Hello"}},
        {"jet4-gbk-erp.mdb", 0, "", true, "GongWei", "GongWeiNumber", "GongXuName", {"新工序", repeat("长", 8), "x"}},
        {"jet4-gbk-bbs.mdb", 0, "", true, "list", "id", "txttitle", {"新的标题", repeat("标题", 25)}},
        {"jet4-gbk-bbs.mdb", 0, "", true, "forum", "listid", "content", {longCjk, "短"}},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + "." + c.column);
        TempDir dir("update");
        const std::string path = dir.file(c.file);
        fs::copy_file(jettest::testFile(c.file), path);
        // The external readers are compared with their own output from before any store, so their
        // way of printing the other columns does not matter.
        const auto exportBefore = jettest::readWithMdbExport(path, c.table, c.exportCharset);
        ASSERT_TRUE(exportBefore.has_value());
        // Not asserted here, because mdb-reader is not expected to read every sample; the check
        // comes below, for the cases marked as readable.
        const auto readerBefore = jettest::readWithMdbReader(path);

        auto db = openOrFail(path, c.codePage);
        ASSERT_TRUE(db);
        const std::vector<jet::Row> before = selectAll(*db, c.table);
        ASSERT_GE(before.size(), 2u);
        auto columns = db->columns(c.table);
        ASSERT_TRUE(columns.isOk());
        // Both indexes are positions in our reader's column order. The external readers' columns
        // are looked up by name in their own headers further down.
        std::size_t keyIndex = 0, columnIndex = 0;
        for (std::size_t i = 0; i < columns->size(); ++i) {
            keyIndex = (*columns)[i].name == c.key ? i : keyIndex;
            columnIndex = (*columns)[i].name == c.column ? i : columnIndex;
        }
        // The middle row, which has at least one row before it because there are two or more: 2
        // rows give index 1, and 9 give index 4.
        const std::size_t target = before.size() / 2;
        const std::string key = before[target].cells[keyIndex].text;

        // Later values go into the row through the id read before the first store, even if that
        // store moved the row. Each expected result starts again from `before`, since the same
        // cell is overwritten every time.
        for (const std::string& value : c.values) {
            const jet::Status s = db->update(c.table, before[target].id, {{c.column, value}});
            ASSERT_TRUE(s.isOk()) << s.toString();

            // Our reader: only that cell changed, every row in its place.
            auto want = values(before);
            want[target][columnIndex] = value;
            // A second connection, opened after the store, so the rows come from the file and not
            // from anything the storing connection holds.
            auto reopened = openOrFail(path, c.codePage);
            ASSERT_TRUE(reopened);
            const auto after = selectAll(*reopened, c.table);
            EXPECT_TRUE(jettest::sameRows(values(after), want));

            // The external readers: the same rows as before but for that cell.
            auto expectChanged = [&](const jettest::ExternalTable& was, const jettest::ExternalTable& now,
                                     const char* reader) {
                const auto k = std::find(was.columns.begin(), was.columns.end(), c.key) - was.columns.begin();
                const auto v = std::find(was.columns.begin(), was.columns.end(), c.column) - was.columns.begin();
                auto expected = was.rows;
                // The key text comes from our reader and is looked for in the external reader's
                // rows. It must be found exactly once: no hit would mean that the change was never
                // expected at all, and two that the key is not unique.
                int hits = 0;
                for (auto& row : expected)
                    if (row[std::size_t(k)] == key) {
                        row[std::size_t(v)] = value;
                        ++hits;
                    }
                EXPECT_EQ(hits, 1) << reader;
                EXPECT_TRUE(jettest::sameRows(sorted(now.rows), sorted(expected))) << reader;
            };
            const auto exportAfter = jettest::readWithMdbExport(path, c.table, c.exportCharset);
            ASSERT_TRUE(exportAfter.has_value()) << "mdb-export failed";
            // Compares with the output from before the first store, not with that of the previous
            // value.
            expectChanged(*exportBefore, *exportAfter, "mdb-export");
            if (c.isMdbReaderReadable) {
                ASSERT_TRUE(readerBefore.has_value());
                const auto readerAfter = jettest::readWithMdbReader(path);
                ASSERT_TRUE(readerAfter.has_value()) << "mdb-reader failed";
                expectChanged(readerBefore->at(c.table), readerAfter->at(c.table), "mdb-reader");
            }
        }
    }
}

// Jet3 rows of 256 bytes and more carry a jump table for their offsets: fill
// the unindexed text columns of an Access 97 row to half their limit (the
// row stays under 256 bytes), then to their limit (it grows past 256).
TEST(Update, Jet3RowsGrowingPast256BytesReadBackInMdbtools)
{
    JET_REQUIRE_TESTDATA();
    TempDir dir("update");
    const std::string path = dir.file("nwind.mdb");
    fs::copy_file(jettest::testFile("jet3-nwind.mdb"), path);
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    auto columns = db->columns("Employees");
    ASSERT_TRUE(columns.isOk());
    const auto rows = selectAll(*db, "Employees");
    const jet::Row& target = rows[4];
    // Halves first, then the full limit: a column of 30 characters gets 15 and then 30. Both
    // rounds go into the same row, so the second has to take apart the row the first one wrote.
    for (const int fill : {1, 2}) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        std::vector<std::pair<std::string, std::string>> texts;
        for (const jet::Column& c : *columns)
            if (c.type == ColumnType::Text && !c.isIndexed)
                texts.emplace_back(c.name, std::string(std::size_t(c.length) * std::size_t(fill) / 2, char('a' + texts.size())));
        // 24 and then 48 characters, short enough to stay in the row, so the memo's bytes add to
        // the length that the jump table has to cover.
        texts.emplace_back("Notes", repeat("Jump table. ", 2 * fill)); // inline: counts in the row
        const jet::Status s = db->update("Employees", target.id, texts);
        ASSERT_TRUE(s.isOk()) << s.toString();

        auto reopened = openOrFail(path);
        ASSERT_TRUE(reopened);
        const auto after = selectAll(*reopened, "Employees");
        const auto viaExport = jettest::readWithMdbExport(path, "Employees");
        ASSERT_TRUE(viaExport.has_value());
        const auto& header = viaExport->columns;
        // The export's column order comes from its header and our reader's from `columns`, so a
        // name is looked up separately in each.
        const auto keyAt = std::find(header.begin(), header.end(), "EmployeeID") - header.begin();
        // Points into `viaExport`, which outlives its use below. It stays null when no exported
        // row carries the target's key, and the ASSERT stops the test before it is used.
        const std::vector<Value>* exported = nullptr;
        for (const auto& row : viaExport->rows)
            if (row[std::size_t(keyAt)] == target.cells[0].text)
                exported = &row;
        ASSERT_NE(exported, nullptr);
        for (const auto& [name, value] : texts) {
            // The name is captured through an initializer because a structured binding cannot be
            // captured directly in C++17.
            const auto c = std::find_if(columns->begin(), columns->end(), [&name = name](const jet::Column& col) { return col.name == name; });
            const auto at = std::size_t(c - columns->begin());
            EXPECT_EQ(after[4].cells[at].text, value) << name;
            EXPECT_EQ((*exported)[std::size_t(std::find(header.begin(), header.end(), name) - header.begin())], value)
                << name << " in mdb-export";
        }
        // The other rows must be the same and in the same places, although the target row grew
        // next to them.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == 4)
                continue;
            EXPECT_TRUE(jettest::sameRows({values(after)[r]}, {values(rows)[r]})) << "row " << r;
        }
    }
}

// Rows past 512 and 768 bytes need several jump entries, some for offsets
// that cross two boundaries at once; Access 97 rows of the samples never do.
TEST(Update, Jet3JumpTablesSplitAsTheyWereJoined)
{
    const jet::write::PageFormat f = jet::write::pageFormat(3);
    const std::vector<std::vector<std::size_t>> slotSizes = {
        {10, 20}, {200, 60}, {250, 0, 10}, {300, 300}, {5, 600, 1, 1}, {0, 0, 0}, {255, 256, 257},
    };
    // Joins a row from its parts and splits it again. The parts must come back unchanged,
    // zero-length slots included, and the jump bytes in the joined row are then checked directly.
    for (const auto& sizes : slotSizes) {
        jet::write::RowParts parts;
        parts.columnCount = unsigned(sizes.size() + 2);
        parts.fixedArea = {1, 2, 3, 4};
        // One byte of null mask covers eight columns. The longest list has four slots, which makes
        // six columns, so one byte is enough for every case.
        parts.nullMask = {0xFF};
        // Each slot is filled with its own letter, so bytes that end up in a neighbouring slot
        // show as a difference even when the lengths happen to agree.
        for (std::size_t i = 0; i < sizes.size(); ++i)
            parts.varData.emplace_back(sizes[i], std::uint8_t('a' + i));
        const jet::write::Buffer row = jet::write::joinRow(f, parts);
        SCOPED_TRACE("row of " + std::to_string(row.size()) + " bytes");
        auto split = jet::write::splitRow(f, row, true);
        ASSERT_TRUE(split.isOk()) << split.status().toString();
        EXPECT_EQ(split->fixedArea, parts.fixedArea);
        EXPECT_EQ(split->varData, parts.varData);
        EXPECT_EQ(split->nullMask, parts.nullMask);
        // One jump byte per started 256 bytes after the first, as readers count them.
        const std::size_t jumpBytes = (row.size() - 1) / 256;
        // The one-byte null mask is the row's last byte and the number of variable columns lies
        // right before it: in a row of 300 bytes the mask is at 299 and the count at 298. The jump
        // bytes lie before the count, going down. A longer mask would shift all of this.
        const std::size_t nAt = row.size() - 1 - 1;
        EXPECT_EQ(row[nAt], sizes.size());
        // Compares neighbouring jump bytes, starting with the two nearest the count. With three of
        // them there are two comparisons. The bound is written as `k + 1` so that a row without
        // jump bytes does not wrap the unsigned subtraction.
        for (std::size_t k = 0; k + 1 < jumpBytes; ++k)
            EXPECT_LE(row[nAt - 1 - k], row[nAt - 2 - k]) << "jump values rise away from n";
    }
}

// --- Long values stored again and again ---------------------------------------

// A store frees the long-value rows of the value it replaces, and the new
// value takes that room: thousands of 9,000-character memos stored into one
// row (as a forum's post is edited, or a practice answer rewritten) leave
// the file close to its size. Before, each store added the value's size
// (about 10 KB in Jet3, 20 KB in Jet4) until the column's usage map could
// take no more pages and every store failed.
struct MemoCase
{
    const char* name;
    std::string file; // a sample to copy, or empty: built
    std::string table;
    std::string column;
    std::string unit; // one character of the memo, stored 9,000 times
    // Position in the select's result; the test checks that the table has more rows than this.
    std::size_t row;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const MemoCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemoStores : public ::testing::TestWithParam<MemoCase>
{
};

TEST_P(MemoStores, IntoOneRowReuseTheRoomOfTheValuesTheyReplace)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kStores = 400; // the main build runs every store
#else
    constexpr int kStores = 3000;
#endif
    const MemoCase& c = GetParam();
    if (!c.file.empty())
        JET_REQUIRE_TESTDATA();
    TempDir dir("memo");
    const std::string path = dir.file("forum.mdb");
    if (c.file.empty()) {
        jet::TableSpec t{"notes",
                         {{"id", ColumnType::Long, 0}, {"title", ColumnType::Text, 50}, {"body", ColumnType::Memo, 0}},
                         {}};
        // Eight bodies of 6,000 characters, so the replaced value has long-value rows to free from
        // the first store on, and the other seven must come through unharmed.
        for (int i = 0; i < 8; ++i)
            t.rows.push_back({std::to_string(i), "post " + std::to_string(i), repeat("原文", 3000)});
        ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    } else {
        fs::copy_file(jettest::testFile(c.file), path);
    }
    const auto sizeBefore = fs::file_size(path);
    const auto before = jettest::readWithEngine(path, c.table);
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    const auto rows = selectAll(*db, c.table);
    ASSERT_GT(rows.size(), c.row);
    const auto columns = db->columns(c.table);
    ASSERT_TRUE(columns.isOk());
    // When the column is missing the search gives the end, so the index equals the number of
    // columns and the ASSERT below catches it.
    const auto at = std::size_t(std::find_if(columns->begin(), columns->end(),
                                             [&](const jet::Column& col) { return col.name == c.column; }) -
                                columns->begin());
    ASSERT_LT(at, columns->size());

    std::string value;
    int stored = 0;
    std::string firstFailure;
    for (int i = 0; i < kStores; ++i) {
        // The store's number begins the value and the filling is shortened to match: store 12 is
        // "12 " and 8,997 units, 9,000 characters in all. Every value therefore differs from the
        // one before, and a stale one is recognized.
        const std::string n = std::to_string(i) + " ";
        value = n + repeat(c.unit, 9000 - int(n.size()));
        const jet::Status s = db->update(c.table, rows[c.row].id, {{c.column, value}});
        // A failure does not stop the loop. The total and the first message together tell when the
        // stores began to fail and why.
        if (s.isOk())
            ++stored;
        else if (firstFailure.empty())
            firstFailure = "store " + std::to_string(i) + ": " + s.toString();
    }
    EXPECT_EQ(stored, kStores) << firstFailure;
    // The limit of 1 MiB is far below what growth at every store would cost. At 9,000 bytes a
    // value in Jet3 and 18,000 in Jet4, even the 400 stores of the shorter run would add 3.6 MB
    // and 7.2 MB.
    EXPECT_LT(fs::file_size(path), sizeBefore + 1024 * 1024) << "grew from " << sizeBefore;

    auto want = before;
    want[c.row][at] = value;
    EXPECT_TRUE(jettest::sameRows(jettest::readWithEngine(path, c.table), want)) << "our reader";
    const auto exported = jettest::readWithMdbExport(path, c.table);
    ASSERT_TRUE(exported.has_value());
    const auto header = exported->columns;
    const auto exportedAt = std::size_t(std::find(header.begin(), header.end(), c.column) - header.begin());
    ASSERT_LT(exportedAt, header.size());
    // Exactly one exported cell must equal the last value as a whole; a value that is cut short,
    // or joined from rows of an older one, would not count.
    EXPECT_EQ(std::count_if(exported->rows.begin(), exported->rows.end(),
                            [&](const std::vector<Value>& r) { return r[exportedAt] == value; }),
              1)
        << "mdb-export";
    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value());
    EXPECT_TRUE(jettest::sameRows(sorted(viaReader->at(c.table).rows), sorted(want))) << "mdb-reader";
}

// The last argument makes each case's name part of the test's name, so the names have to be
// distinct and keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(Update, MemoStores,
                         ::testing::Values(MemoCase{"Jet4BuiltPlainUcs2", "", "notes", "body", "帖", 3},
                                           MemoCase{"Jet3SampleSuppliersHomePage", "jet3-nwind.mdb", "Suppliers",
                                                    "HomePage", "w", 1}),
                         [](const ::testing::TestParamInfo<MemoCase>& info) { return std::string(info.param.name); });

// A memo column whose usage map can take no new page, in a file with no free
// page: a long value that needs a page is refused as a whole, naming the
// column, and the file stays byte for byte as it was; a value kept in the
// row is still stored. (The map here is a reference map without bitmap
// pages, as a sample's map is past its first 16,352 pages.)
TEST(Update, ALongValueWithNoPageLeftIsRefusedAndWritesNothing)
{
    TempDir dir("memo");
    const std::string path = dir.file("notes.mdb");
    jet::TableSpec t{"notes", {{"id", ColumnType::Long, 0}, {"body", ColumnType::Memo, 0}}, {}};
    for (int i = 0; i < 3; ++i)
        t.rows.push_back({std::to_string(i), repeat("長", 3000)});
    ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    {
        // This connection serves to find where the memo column's map lies. The block closes it
        // before the checks begin, so the doctored file is opened afresh.
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk());
        auto& impl = dynamic_cast<jet::JetDatabase&>(**db);
        jet::PageCache pages(impl.pageFile());
        jet::CodePage codePage(1252);
        auto def = impl.tableDef(pages, codePage, "notes");
        ASSERT_TRUE(def.isOk());
        ASSERT_EQ(def->longValueColumns.size(), 1u);
        // The owned-pages map is itself a row on some page, given by page and row number.
        const jet::RowPointer map = def->longValueColumns[0].ownedPages;
        const jet::write::PageFormat f = jet::write::pageFormat(4);
        auto bytes = jettest::readBytes(path);
        const std::span<std::uint8_t> holder(bytes.data() + std::size_t(map.page) * f.pageSize, f.pageSize);
        auto extent = jet::write::rowExtent(f, holder, map.row);
        ASSERT_TRUE(extent.isOk());
        // Clears the map's row in place, from its start to its end, so the page's row offsets stay
        // valid. The type byte is set afterwards, as clearing would wipe it: 0x01 marks a
        // reference map, and the zeros that follow name no bitmap page.
        std::fill(holder.begin() + std::ptrdiff_t(extent->start), holder.begin() + std::ptrdiff_t(extent->end), 0);
        holder[extent->start] = 0x01;
        jettest::writeBytes(path, bytes);
    }
    // Taken after the map was doctored: this is the state the refused store has to leave.
    const auto original = jettest::readBytes(path);
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    const auto rows = selectAll(*db, "notes");
    ASSERT_EQ(rows.size(), 3u);
    // 5,000 characters are 10,000 bytes, at least three pages. The value being replaced has 6,000
    // bytes, so reusing its room is not enough and the store has to ask for a new page.
    const jet::Status s = db->update("notes", rows[1].id, {{"body", repeat("新", 5000)}});
    EXPECT_EQ(s.code(), jet::Status::Code::Unsupported) << s.toString();
    EXPECT_NE(s.message().find("column body: no room left for long values"), std::string::npos) << s.message();
    EXPECT_TRUE(jettest::readBytes(path) == original) << "the file changed";
    EXPECT_FALSE(jet::hasJournal(path));

    // The refusal must leave the connection usable, and a value short enough for the row needs
    // nothing from the map.
    ASSERT_TRUE(db->update("notes", rows[1].id, {{"body", "短い"}}).isOk());
    auto want = t.rows;
    want[1][1] = "短い";
    expectAllReadersShow(path, "notes", want);
}

// A long-value page as every reader sizes its rows: freed rows give up their
// bytes, and a row is marked deleted only where no live row follows it,
// since mdb-reader takes a row's end from the entry before it, flags and all.
TEST(Update, FreedLongValueRowsLeaveEveryLiveRowItsExactSize)
{
    const jet::write::PageFormat f = jet::write::pageFormat(4);
    jet::write::Buffer page = jet::write::newDataPage(f, jet::kLvalOwner);
    // Tells apart an error and a page without room, and takes both as failures here. The 999
    // returned then matches none of the row numbers the test expects.
    const auto put = [&](std::size_t length, char fill) {
        auto at = jet::write::putLongValueRow(f, page, jet::write::Buffer(length, std::uint8_t(fill)));
        EXPECT_TRUE(at.isOk() && at->has_value());
        return at.isOk() && at->has_value() ? **at : 999u;
    };
    // Each row's bytes as mdb-reader slices them, "" for a free row.
    const auto asMdbReaderSees = [&] {
        // Row 0 ends at the end of the page and every other row where the entry before it points.
        // The entries are taken with their flags: a deleted mark on the previous entry lifts `end`
        // past the page and the minimum cuts it to the page size, so a live row after it would
        // seem to run to the end of the page. "?" stands for a live row whose start is not below
        // its end.
        std::vector<std::string> rows;
        for (unsigned i = 0; i < jet::write::rowCount(f, page); ++i) {
            const std::size_t start = jet::write::rowEntry(f, page, i);
            const std::size_t end = std::min<std::size_t>(
                f.pageSize, i == 0 ? f.pageSize : jet::write::rowEntry(f, page, i - 1));
            const bool isFree = jet::write::isFreeLongValueRow(f, page, i);
            rows.push_back(isFree ? "" : start >= end ? "?" : std::string(page.begin() + std::ptrdiff_t(start),
                                                                         page.begin() + std::ptrdiff_t(end)));
        }
        return rows;
    };
    // Keeps the bits outside the offset, so 0 means an entry without any mark.
    const auto flagsOf = [&](unsigned row) { return jet::write::rowEntry(f, page, row) & ~jet::kRowOffsetMask; };

    EXPECT_EQ(put(1000, 'a'), 0u);
    EXPECT_EQ(put(1000, 'b'), 1u);
    EXPECT_EQ(put(1000, 'c'), 2u);
    // Frees the middle row while row 2 is live. The mark has to wait: row 2's end is read from
    // entry 1.
    ASSERT_TRUE(jet::write::freeLongValueRow(f, page, 1).isOk());
    EXPECT_EQ(flagsOf(1), 0) << "a live row follows: not marked";
    EXPECT_EQ(asMdbReaderSees(), (std::vector<std::string>{std::string(1000, 'a'), "", std::string(1000, 'c')}));
    ASSERT_TRUE(jet::write::freeLongValueRow(f, page, 2).isOk());
    EXPECT_EQ(flagsOf(2), jet::kRowDeleted) << "the last row";
    // Freeing the last row also settles the mark that was held back for row 1, as no live row
    // depends on its entry any more.
    EXPECT_EQ(flagsOf(1), jet::kRowDeleted) << "only free rows follow now";
    // What is left after the header, the two-byte row count, three entries of two bytes and row
    // 0's 1,000 bytes: 3,076 here. Freed rows keep their entries, so all three are still counted.
    EXPECT_EQ(jet::write::longValueRoom(f, page), f.pageSize - f.rowCountOffset - 2 - 3 * 2 - 1000);

    // A new row takes the first free number and the room of both.
    EXPECT_EQ(put(2500, 'd'), 1u);
    EXPECT_EQ(flagsOf(2), jet::kRowDeleted);
    EXPECT_EQ(asMdbReaderSees(), (std::vector<std::string>{std::string(1000, 'a'), std::string(2500, 'd'), ""}));
    EXPECT_EQ(jet::write::freeSpace(f, page), jet::write::longValueRoom(f, page));
    ASSERT_TRUE(jet::write::freeLongValueRow(f, page, 0).isOk());
    // Row 1 is live and reads its end from entry 0, so row 0 is free without being marked.
    EXPECT_EQ(flagsOf(0), 0);
    EXPECT_EQ(asMdbReaderSees(), (std::vector<std::string>{"", std::string(2500, 'd'), ""}));
    // Too little room is an ordinary answer and not an error: the result is ok and holds no row
    // number, so a caller can go on to another page.
    auto tooLong = jet::write::putLongValueRow(f, page, jet::write::Buffer(2000, 'e'));
    ASSERT_TRUE(tooLong.isOk());
    EXPECT_FALSE(tooLong->has_value()) << "1,576 bytes are left";
}

} // namespace
