// Every table of every real Access file reads the same as mdbtools' mdb-export.

#include "jet_test_support.h"

#include "jet/cursor.h"
#include "jet/database.h"
#include "jet/database_impl.h"
#include "tsv_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

struct SampleFile
{
    const char* name;
    int jet3CodePage; // what the platform passes; 0 = the header's
};

const SampleFile kSamples[] = {
    {"jet3-nwind.mdb", 0},   {"jet3-gbk-booklist.mdb", 936}, {"jet4-datetest.mdb", 0},
    {"jet4-gbk-bbs.mdb", 0}, {"jet4-gbk-erp.mdb", 0},
};

bool haveMdbExport()
{
    return std::system("command -v mdb-export >/dev/null 2>&1") == 0;
}

// Inside single quotes the shell expands nothing, so only a quote needs care: it closes the
// string, adds an escaped quote and reopens it. a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

std::string runMdbExport(const std::string& file, const std::string& table, bool gbk)
{
    // An assignment in front of a command holds for that one run, so the charset does not carry
    // over to the other samples.
    std::string cmd = gbk ? "MDB_JET3_CHARSET=CP936 " : "";
    // The date format is the one canonical() parses, and NULL is written as the \N it looks for.
    // Error output is dropped, so a run that fails before printing shows up only as empty text,
    // which the test rejects.
    cmd += "mdb-export -d '\\t' -Q -e -0 '\\N' -b hex -T '%Y-%m-%d %H:%M:%S' " + shellQuote(file) + " " +
           shellQuote(table) + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Empty fields are kept so that columns stay aligned: two tabs in a row give an empty part between
// them, and an empty line gives one empty part.
std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : line) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    return parts;
}

// Forms that differ between the two readers for the same value:
// - mdb-export prints every zero-length value as NULL;
// - numbers: mdbtools prints %.16g / %.8g (0.15000001 for the single 0.15),
//   we print the shortest exact form, so both compare at single precision;
// - mdbtools cannot print dates before 1899-12-30 or after day 1 000 000.
std::string canonical(const std::string& field)
{
    if (field.empty() || field == "\\N")
        return "\\N";
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The final %c matches only if something follows the seconds. A bare date and time therefore
    // converts exactly 6 items, while trailing text makes it 7 and the field is left to the checks
    // below.
    if (std::sscanf(field.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6) {
        // All dates caught here become the same text on both sides, so two different ones compare
        // equal. The test by year is coarser than the limits above: 1899-12-31 is folded too.
        if (d == 0 || y < 1900 || y > 4636)
            return "<date mdbtools cannot print>";
        return field;
    }
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    // The character check keeps words strtod would accept, such as "nan" or "inf", as text. With
    // seven digits 0.15000001 and 0.15 both become 0.15. Text cells that look like numbers are
    // folded too, so "007" equals "7".
    if (end != nullptr && *end == '\0' && field.find_first_not_of("0123456789.-+eE") == std::string::npos) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.7g", v);
        return buf;
    }
    return field;
}

std::vector<std::string> canonicalLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string out;
        for (const std::string& f : split(line, '\t'))
            out += canonical(f) + "\t";
        lines.push_back(out);
    }
    return lines;
}

std::string render(const std::vector<jet::Column>& columns, const std::vector<jet::Row>& rows)
{
    std::string out;
    jetdump::appendHeaderLine(columns, out);
    for (const jet::Row& row : rows)
        jetdump::appendRowLine(row, out);
    return out;
}

// True when some row of the table lives behind an overflow pointer:
// mdbtools lists those rows where their bytes are, we where they belong.
bool hasMovedRows(jet::Database& db, const std::string& table, const std::vector<jet::Row>& rows)
{
    // Casting to a reference throws std::bad_cast for any other kind of database instead of giving
    // a null to check.
    auto& impl = dynamic_cast<jet::JetDatabase&>(db);
    jet::PageCache pages(impl.pageFile());
    jet::CodePage codePage(*impl.textCodePage());
    auto def = impl.tableDef(pages, codePage, table);
    EXPECT_TRUE(def.isOk()) << def.status().toString();
    if (!def.isOk())
        return false;
    // A row has moved when resolving its id ends at another page or row number; one is enough. An
    // id that fails to resolve counts as not moved.
    return std::any_of(rows.begin(), rows.end(), [&](const jet::Row& r) {
        auto at = jet::resolveRow(pages, *def, r.id);
        return at.isOk() && (at->page != r.id.page || at->row != r.id.row);
    });
}

TEST(ReadRealFiles, EveryTableReadsAsMdbExportReadsIt)
{
    JET_REQUIRE_TESTDATA();
    if (!haveMdbExport())
        GTEST_SKIP() << "mdb-export is not installed";
    for (const SampleFile& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        const std::string path = jettest::testFile(sample.name);
        jet::OpenOptions options;
        options.jet3CodePage = sample.jet3CodePage;
        options.readOnly = true;
        auto db = jet::Database::open(path, options);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        auto tables = (*db)->tableNames();
        ASSERT_TRUE(tables.isOk()) << tables.status().toString();
        ASSERT_FALSE(tables->empty());
        for (const std::string& table : *tables) {
            SCOPED_TRACE(table);
            auto columns = (*db)->columns(table);
            ASSERT_TRUE(columns.isOk()) << columns.status().toString();
            auto rows = (*db)->select(table);
            ASSERT_TRUE(rows.isOk()) << rows.status().toString();
            auto ours = canonicalLines(render(*columns, *rows));
            auto theirs = canonicalLines(runMdbExport(path, table, sample.jet3CodePage == 936));
            // Must come before the sort below, which steps past the first line and so needs one to
            // exist.
            ASSERT_FALSE(theirs.empty());
            // Row order is part of the comparison unless the table has moved rows. Sorting then
            // starts at the second line, so the header stays first and is still compared with the
            // header.
            if (hasMovedRows(**db, table, *rows)) {
                std::sort(ours.begin() + 1, ours.end());
                std::sort(theirs.begin() + 1, theirs.end());
            }
            EXPECT_EQ(ours, theirs);
        }
    }
}

} // namespace
