// Files the builder writes must read the same in mdbtools, in mdb-reader and
// in our own reader.
//
// The readers are the judges here: each file is built, then read back by
// mdb-export, mdb-reader (node) and jet::Database.

#include "jet/builder.h"

#include "build_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jettest::Value;

using jettest::repeat;
using jettest::TempDir;

// Values that exercise each encoding path: compressed and plain UCS-2, the
// U+xx00 units that must not be compressed, NULL against empty, the column
// limit, inline memos, memos in one LVAL row and in chains.
jet::TableSpec mixedTable()
{
    jet::TableSpec t{"mixed",
                     {{"name", ColumnType::Text, 20},
                      {"note", ColumnType::Memo, 0},
                      {"num", ColumnType::Long, 0},
                      {"small", ColumnType::Integer, 0},
                      {"ok", ColumnType::Boolean, 0},
                      {"score", ColumnType::Double, 0},
                      {"at", ColumnType::DateTime, 0}},
                     {}};
    // Both ends of Long and of Integer appear here, and 1899-12-30 is day zero of Access dates.
    // The memo of 400 repeats has 1600 characters, 3200 bytes of UCS-2, and fits a 4096-byte page;
    // the one of 2600 repeats has 10400 characters, 20800 bytes, and needs several. The character
    // 一 is U+4E00, a unit with a zero low byte. The memo with a line break, a comma and quotes
    // must stay one field in delimited output.
    t.rows = {
        {"Hello world", "short memo", "1", "1", "1", "3.25", "2024-02-29 13:45:10"},
        {"家庭问候", "これは日本語のメモです", "-2147483648", "-32768", "0", "-0.5", "1899-12-30 00:00:00"},
        {"こんにちは", repeat("汉字かな", 400), "2147483647", "32767", "1", "0.1", "1990-01-01 00:00:00"},
        {"abc日本def", repeat("長いメモ", 2600), "0", "0", "0", "15000000000", "2100-12-31 23:59:59"},
        {"x一y", repeat("latin text ", 150) + "!", "7", "7", "1", "2", "2000-06-15 12:00:00"},
        {"ab", "line one\nline two, \"quoted\"", "8", "8", "0", "8", "2000-06-15 00:00:01"},
        {"", "", "9", "9", "1", "9", "2000-06-15 00:00:02"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {repeat("日", 20), repeat("x", 64), "10", "10", "1", "10", "2000-06-15 00:00:03"},
    };
    return t;
}

// Turns the rows handed to the builder into the rows a reader must return. A Boolean column keeps
// no NULL, so a missing value there is expected as "0". With nullAsEmpty the other NULLs become
// empty strings, as the comparison with mdb-export needs; the other readers must tell NULL from
// empty text.
std::vector<std::vector<Value>> expectedRows(const jet::TableSpec& t, bool nullAsEmpty)
{
    std::vector<std::vector<Value>> rows = t.rows;
    for (auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // This has to come before the next step: with nullAsEmpty set, a missing Boolean would
            // otherwise become "" and no longer count as missing. The all-NULL row of mixedTable
            // then gives "", "", "", "", "0", "", "".
            if (t.columns[c].type == ColumnType::Boolean && !row[c])
                row[c] = "0";
            if (nullAsEmpty && !row[c])
                row[c] = "";
        }
    return rows;
}

std::vector<std::string> columnNames(const jet::TableSpec& t)
{
    std::vector<std::string> names;
    for (const auto& c : t.columns)
        names.push_back(c.name);
    return names;
}

// Holds one built file against its specs through each reader in turn. Table order counts, since
// both name lists are compared as vectors. A failing ASSERT ends only this function, so the
// calling test carries on.
void expectReadByAllReaders(const std::string& path, const std::vector<jet::TableSpec>& tables)
{
    std::vector<std::string> names;
    for (const auto& t : tables)
        names.push_back(t.name);
    EXPECT_EQ(jettest::tablesWithMdbTools(path), names);

    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value()) << "mdb-reader could not read " << path;
    ASSERT_EQ(viaReader->size(), tables.size());
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(viaReader->count(t.name));
        const auto& got = viaReader->at(t.name);
        EXPECT_EQ(got.columns, columnNames(t));
        EXPECT_TRUE(jettest::sameRows(got.rows, expectedRows(t, false)));

        const auto viaExport = jettest::readWithMdbExport(path, t.name);
        ASSERT_TRUE(viaExport.has_value()) << "mdb-export could not read " << t.name;
        EXPECT_EQ(viaExport->columns, columnNames(t));
        EXPECT_TRUE(jettest::sameRows(viaExport->rows, expectedRows(t, true)));

        EXPECT_TRUE(jettest::sameRows(jettest::readWithEngine(path, t.name), expectedRows(t, false)));
    }
    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk());
    EXPECT_EQ(*(*db)->tableNames(), names);
}

// Beside the mixed table stand one without rows, whose columns must still be listed, and one with
// only fixed-size columns, whose row holds no variable-length data.
TEST(Builder, TablesOfEveryColumnKindReadTheSameInMdbtoolsAndMdbReader)
{
    TempDir dir("build");
    const std::string path = dir.file("mixed.mdb");
    jet::TableSpec empty{"empty", {{"only", ColumnType::Text, 0}}, {}};
    jet::TableSpec fixedOnly{"numbers", {{"a", ColumnType::Long, 0}, {"b", ColumnType::Double, 0}}, {{"1", "2.5"}}};
    const std::vector<jet::TableSpec> tables = {mixedTable(), empty, fixedOnly};
    ASSERT_TRUE(jet::buildDatabase(path, tables).isOk());
    expectReadByAllReaders(path, tables);

    // The comparisons above cover names and values, so a wrong declared type or text size could
    // slip by. The schema text shows both, and each fragment must match down to the tabs.
    const std::string schema = jettest::schemaWithMdbTools(path);
    for (const char* declared : {"[name]\t\t\tText (20)", "[note]\t\t\tMemo/Hyperlink", "[num]\t\t\tLong Integer",
                                 "[small]\t\t\tInteger", "[ok]\t\t\tBoolean", "[score]\t\t\tDouble", "[at]\t\t\tDateTime"})
        EXPECT_NE(schema.find(declared), std::string::npos) << declared << " missing in\n" << schema;
}

TEST(Builder, HundredThousandRowsSpanManyPagesAndAllReadBack)
{
    TempDir dir("build");
    const std::string path = dir.file("study.mdb");
    jet::TableSpec t{"study",
                     {{"id", ColumnType::Text, 50},
                      {"biaoshi", ColumnType::Text, 50},
                      {"jp", ColumnType::Text, 255},
                      {"cn", ColumnType::Text, 255},
                      {"start", ColumnType::Long, 0}},
                     {}};
    // Row 12345 starts with "Lesson12基本课文" and "k12345". The first column repeats for 1000 rows at
    // a time, but the second and the last differ in each row, so no two rows are alike.
    for (int i = 0; i < 100000; ++i)
        t.rows.push_back({std::string("Lesson").append(std::to_string(i / 1000)) + "基本课文",
                          std::string("k").append(std::to_string(i)),
                          std::string("日本語の文 ").append(std::to_string(i)), "中文句子", std::to_string(i)});
    ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    // The floor is 4,000,000 bytes, more than 976 pages of 4096 bytes.
    EXPECT_GT(fs::file_size(path), 100000u * 40);

    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value());
    EXPECT_TRUE(jettest::sameRows(viaReader->at("study").rows, expectedRows(t, false)));
    const auto viaExport = jettest::readWithMdbExport(path, "study");
    ASSERT_TRUE(viaExport.has_value());
    EXPECT_TRUE(jettest::sameRows(viaExport->rows, expectedRows(t, true)));
    EXPECT_TRUE(jettest::sameRows(jettest::readWithEngine(path, "study"), expectedRows(t, false)));
}

// Ten full 255-character columns of CJK text: 5 100 bytes, more than a page.
jet::TableSpec tooWide()
{
    // The inner braces give the table one empty row, which must exist before rows[0] is filled
    // below.
    jet::TableSpec t{"wide", {}, {{}}};
    for (int c = 0; c < 10; ++c) {
        t.columns.push_back({"c" + std::to_string(c), ColumnType::Text, 255});
        // Each value just fills its own column, so the refusal must come from the size of the
        // whole row and not from a text limit.
        t.rows[0].push_back(repeat("字", 255));
    }
    return t;
}

// Each case builds onto a path that already holds a good database. The build must fail with the
// expected code and a message, and the old file must outlast all the cases.
TEST(Builder, RefusesBadInputAndLeavesAnExistingFileAlone)
{
    const jet::TableSpec good{"t", {{"s", ColumnType::Text, 3}, {"n", ColumnType::Long, 0}}, {{"abc", "1"}}};
    struct Case
    {
        const char* name;
        std::vector<jet::TableSpec> tables;
        jet::Status::Code code;
    };
    // Appends the bad row to a copy of the good table, so a valid row comes before it and the
    // original stays unchanged for later cases.
    auto withRow = [&](std::vector<Value> row) {
        jet::TableSpec t = good;
        t.rows.push_back(std::move(row));
        return std::vector<jet::TableSpec>{t};
    };
    auto withColumns = [&](std::vector<jet::ColumnSpec> columns) {
        return std::vector<jet::TableSpec>{{"t", std::move(columns), {}}};
    };
    // "abcd" has four characters for a Text of 3, and 2147483648 is one more than a Long holds.
    // The byte C3 opens a two-byte UTF-8 sequence whose second byte is absent. Columns "a" and "A"
    // count as repeated, so case does not tell names apart. A Guid column gives Unsupported, not
    // InvalidArgument.
    const Case cases[] = {
        {"text longer than its column", withRow({"abcd", "1"}), jet::Status::Code::InvalidArgument},
        {"too few values", withRow({"a"}), jet::Status::Code::InvalidArgument},
        {"not a number", withRow({"a", "12x"}), jet::Status::Code::InvalidArgument},
        {"number out of range", withRow({"a", "2147483648"}), jet::Status::Code::InvalidArgument},
        {"not UTF-8", withRow({"\xC3", "1"}), jet::Status::Code::InvalidArgument},
        {"repeated table", {good, good}, jet::Status::Code::InvalidArgument},
        {"catalog name", {{"MSysObjects", good.columns, {}}}, jet::Status::Code::InvalidArgument},
        {"repeated column", withColumns({{"a", ColumnType::Long, 0}, {"A", ColumnType::Text, 0}}),
         jet::Status::Code::InvalidArgument},
        {"no columns", withColumns({}), jet::Status::Code::InvalidArgument},
        {"unwritable type", withColumns({{"g", ColumnType::Guid, 0}}), jet::Status::Code::Unsupported},
        {"row larger than a page", {tooWide()}, jet::Status::Code::InvalidArgument},
    };
    TempDir dir("build");
    const std::string path = dir.file("keep.mdb");
    ASSERT_TRUE(jet::buildDatabase(path, {good}).isOk());
    const auto before = fs::file_size(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jet::Status s = jet::buildDatabase(path, c.tables);
        EXPECT_EQ(s.code(), c.code) << s.toString();
        EXPECT_FALSE(s.message().empty());
    }
    // An equal size alone would not show that the contents survived, so the row is read back as
    // well.
    EXPECT_EQ(fs::file_size(path), before);
    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value() && viaReader->count("t"));
    EXPECT_TRUE(jettest::sameRows(viaReader->at("t").rows, expectedRows(good, false)));
    // Only keep.mdb may be in the directory: a refused build must leave no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Builder, WideRowsOfFullTextColumnsFit)
{
    // Six full 255-character columns of CJK text: 3 060 bytes, close to the
    // largest row a page takes.
    jet::TableSpec t{"wide", {}, {}};
    std::vector<Value> row;
    for (int c = 0; c < 6; ++c) {
        t.columns.push_back({"c" + std::to_string(c), ColumnType::Text, 255});
        row.push_back(repeat("字", 255));
    }
    // Two such rows would need 6120 bytes, more than a 4096-byte page, so each row has to go on a
    // page of its own.
    t.rows = {row, row, row};
    TempDir dir("build");
    const std::string path = dir.file("wide.mdb");
    ASSERT_TRUE(jet::buildDatabase(path, {t}).isOk());
    expectReadByAllReaders(path, {t});
}

} // namespace
