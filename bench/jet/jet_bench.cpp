// The storage engine against mdb-export, mdb-reader and SQLite, in one run on
// the same data:
//   1. all rows of one `id` of a 100 000-row `study` table;
//   2. 1 000 single-row selections by `biaoshi`;
//   3. one durable store of `nin` and `shuru` into a `lianxi` table, against
//      SQLite's durable one-row update (rollback journal, synchronous=FULL).
// Selection 1 is also set against the floor: reading the file's bytes from
// the page cache, with the heap allocations one selection makes.
// Usage: jet_bench [work folder]   (files are created there and removed)

#include "jet/builder.h"
#include "jet/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Every heap allocation of the process, counted.
namespace {
// Constant-initialised, so allocations made before main are counted too. The count only grows and
// frees are not subtracted, so a reader takes it before and after a stretch of code and uses the
// difference.
std::atomic<std::size_t> g_allocations{0};
}

// Replaces the global operator new for everything linked into the program, so allocations the
// storage engine makes through new are counted as well. Direct calls to malloc bypass the count.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so a request for zero
    // bytes asks for one.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once and fails in the same
// way.
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// Memory from the operator new above comes from malloc, so each form of delete has to end in free.
// Replacing one side alone would mismatch the pair.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// Compilers may call the sized forms instead of the plain ones. free needs no size, so the
// argument is ignored.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fractional milliseconds on a steady clock, so a change of the system time during a run cannot
// distort a result.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy because sorting would disturb the caller's order. With an even count it returns the
// upper of the two middle values: for 40 samples that is v[20], the 21st smallest. An empty list
// gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Printed beside the median for the stores: a few slow syncs raise the mean but hardly move the
// median.
double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// Makes s one literal word for the shell. Nothing is escaped, so s must not contain a single quote
// itself.
std::string quote(const std::string& s)
{
    return "'" + s + "'";
}

// prefix + decimal n (spelled out: GCC 12 warns falsely on "literal" + std::string).
std::string numbered(const char* prefix, long long n)
{
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// Returns what the shell command wrote to standard output. The exit status is dropped, and a
// command that cannot be started gives an empty string, which callers then see as no times and no
// count.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The whole file read with pread into one reused buffer, as the page cache
// hands it out: the least any reader of every page pays.
double rawReadMs(int fd, std::vector<char>& buffer)
{
    const auto start = Clock::now();
    // The offset is passed to every pread, so the descriptor's own position stays put and the next
    // call starts at the beginning again without a seek.
    off_t at = 0;
    for (ssize_t n = 0; (n = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;)
        at += n;
    return msSince(start);
}

// Does not return. Callers rely on this: they use the database or the rows right after the check.
void fail(const std::string& what, const jet::Status& s)
{
    std::fprintf(stderr, "%s: %s\n", what.c_str(), s.toString().c_str());
    std::exit(1);
}

const char* const kKinds[] = {"基本课文", "应用课文", "单词"};
constexpr int kStudyRows = 100000;
constexpr int kPairs = 40;
constexpr int kLessons = 100;

// The lesson number changes with every row and the kind after every 100 rows, so an id recurs
// every 300 rows. Row 4242 gives lesson 4242 % 100 + 1 = 43 and kind 42 % 3 = 0, hence
// "Lesson43基本课文".
std::string studyId(int row)
{
    return numbered("Lesson", row % kLessons + 1) + kKinds[(row / kLessons) % 3];
}

jet::TableSpec studyTable()
{
    jet::TableSpec t{"study",
                     {{"id", jet::ColumnType::Text, 50},
                      {"biaoshi", jet::ColumnType::Text, 50},
                      {"jp", jet::ColumnType::Text, 255},
                      {"fy", jet::ColumnType::Text, 255},
                      {"cn", jet::ColumnType::Text, 255},
                      {"sound", jet::ColumnType::Text, 50},
                      {"start", jet::ColumnType::Long, 0},
                      {"end", jet::ColumnType::Long, 0}},
                     {}};
    t.rows.reserve(kStudyRows);
    // Values are given as text for the Long columns too, in the order of the columns above.
    // biaoshi is "k" plus the row number and so unique, which is why part 2 expects one row for
    // each key.
    for (int i = 0; i < kStudyRows; ++i)
        t.rows.push_back({studyId(i), numbered("k", i), numbered("私は毎朝七時に起きて、駅まで歩きます。", i),
                          "わたしはまいあさしちじにおきて、えきまであるきます。",
                          "我每天早上七点起床，走到车站。", numbered("s", i), std::to_string(i * 10),
                          std::to_string(i * 10 + 9)});
    return t;
}

// The same rows fill our file and the SQLite table, so the order of these 14 columns must match
// the row values below and the CREATE TABLE and INSERT in benchStore.
jet::TableSpec lianxiTable(int rows)
{
    jet::TableSpec t{"lianxi", {}, {}};
    for (const char* c : {"id", "biaoshi", "timu", "a", "b", "c", "d", "daan", "xuanxiang", "sound", "start",
                          "end", "nin", "shuru"})
        t.columns.push_back({c, jet::ColumnType::Text, 255});
    for (int i = 0; i < rows; ++i)
        t.rows.push_back({"Lesson1音选日句子", numbered("t", i), "下の文を聞いて、正しい答えを選びなさい。",
                          "はい", "いいえ", "そうです", "ちがいます", "はい", "", numbered("s", i), "0", "0",
                          "您未做此题", ""});
    return t;
}

// Builds one file and uses it for parts 1 and 2. The export time measured in part 1 is used again
// in part 2, so the order of the two matters.
void benchSelect(const std::string& dir)
{
    const std::string path = dir + "/study.mdb";
    auto start = Clock::now();
    if (jet::Status s = jet::buildDatabase(path, {studyTable()}); !s.isOk())
        fail("build", s);
    std::printf("built %d-row study table: %.0f ms, %.1f MB\n\n", kStudyRows, msSince(start),
                double(fs::file_size(path)) / 1e6);

    // This id is shared by rows 42, 342, 642 and so on up to 99942, so each reader should report
    // 334 rows.
    const std::string idValue = studyId(4242);
    jet::Condition byId{"id", idValue};

    // Ours, on a connection opened once as the program keeps it, against the
    // raw read, in pairs: a machine shared with others has slow spells, and
    // a pair meets the same one.
    auto db = jet::Database::open(path);
    if (!db.isOk())
        fail("open", db.status());
    const int rawFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> rawBuffer(1 << 20);
    std::vector<double> ours;
    std::vector<double> raws;
    std::vector<double> ratios;
    std::size_t idRows = 0;
    for (int i = 0; i < kPairs; ++i) {
        // The raw read goes first in each pair and touches the whole file, so the selection timed
        // after it finds the pages in the page cache, memory permitting.
        const double raw = rawReadMs(rawFd, rawBuffer);
        start = Clock::now();
        auto rows = (*db)->select("study", std::span(&byId, 1));
        ours.push_back(msSince(start));
        raws.push_back(raw);
        // The ratio is taken within the pair and the median afterwards. If a slow spell turns 2 ms
        // and 4 ms into 4 ms and 8 ms, the ratio is still 2.
        ratios.push_back(ours.back() / raw);
        // Keeps the count of the last pair only, and a failed selection shows as 0. It is printed
        // next to the other readers' counts so that a disagreement is visible.
        idRows = rows.isOk() ? rows->size() : 0;
    }
    ::close(rawFd);
    // One more selection, outside the timed pairs, made just to count its allocations.
    const std::size_t allocationsBefore = g_allocations.load();
    {
        auto rows = (*db)->select("study", std::span(&byId, 1));
    }
    const std::size_t allocations = g_allocations.load() - allocationsBefore;
    std::vector<double> oursOpen;
    // Opens the file anew each time, so this figure holds the cost of opening that the pairs above
    // leave out.
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        auto fresh = jet::Database::open(path);
        auto rows = (*fresh)->select("study", std::span(&byId, 1));
        oursOpen.push_back(msSince(start));
    }

    // mdb-export has no query: it prints the table, and a filter keeps the id.
    std::vector<double> exportMs;
    std::string exportCount;
    for (int i = 0; i < 3; ++i) {
        start = Clock::now();
        // The pattern is tied to the start of the line and includes both quotation marks, so it
        // matches the whole first column, id, and not a longer value or a later column. The time
        // covers the shell and both programs.
        exportCount = run("mdb-export " + quote(path) + " study | grep -c " + quote("^\"" + idValue + "\""));
        exportMs.push_back(msSince(start));
    }

    // mdb-reader: time inside node, file read and decoded for every query.
    const std::string script = std::string(CORVANTA_SOURCE_DIR) + "/bench/jet/mdb_reader_query.mjs";
    // The value is passed three times to get several timings from one node process. The first
    // output line is read as the times, the second as the row count.
    std::istringstream readerOut(run("node " + quote(script) + " " + quote(path) + " study id " +
                                     quote(idValue) + " " + quote(idValue) + " " + quote(idValue)));
    std::vector<double> readerMs;
    std::string line;
    std::getline(readerOut, line);
    std::istringstream times(line);
    // Stops at the first word that is not a number. Without output the list stays empty and its
    // median prints as 0.
    for (double t = 0; times >> t;)
        readerMs.push_back(t);
    std::string readerCount;
    std::getline(readerOut, readerCount);

    // grep's count ends in a newline, which is cut off here. If there is none, find gives npos and
    // substr keeps the whole string.
    std::printf("1. all rows of id %s (rows: ours %zu, mdb-export %s, mdb-reader %s)\n", idValue.c_str(),
                idRows, exportCount.substr(0, exportCount.find('\n')).c_str(), readerCount.c_str());
    std::printf("   ours, open connection   %8.2f ms (median of %zu, fastest %.2f)\n", median(ours), ours.size(),
                *std::min_element(ours.begin(), ours.end()));
    std::printf("   raw read of the file    %8.2f ms (page cache, pread into one buffer, fastest %.2f)\n",
                median(raws), *std::min_element(raws.begin(), raws.end()));
    std::printf("   ours / raw read         %8.2fx (median of the %zu pairs' ratios)\n", median(ratios),
                ratios.size());
    std::printf("   allocations             %8zu per selection (%.3f per scanned row)\n", allocations,
                double(allocations) / kStudyRows);
    std::printf("   ours, open + select     %8.2f ms\n", median(oursOpen));
    std::printf("   mdb-export (process)    %8.2f ms   -> ours is %.1fx faster\n", median(exportMs),
                median(exportMs) / median(ours));
    std::printf("   mdb-reader (in node)    %8.2f ms   -> ours is %.1fx faster\n\n", median(readerMs),
                median(readerMs) / median(ours));

    // 1 000 selections of one row by biaoshi.
    std::mt19937 random(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(numbered("k", random() % kStudyRows));
    start = Clock::now();
    std::size_t found = 0;
    for (const std::string& k : keys) {
        jet::Condition byKey{"biaoshi", k};
        auto rows = (*db)->select("study", std::span(&byKey, 1));
        found += rows.isOk() ? rows->size() : 0;
    }
    const double oursKeysMs = msSince(start);
    std::string readerArgs;
    // Only the first ten keys go to mdb-reader, because it decodes the file again for every query.
    for (int i = 0; i < 10; ++i) {
        readerArgs += ' ';
        readerArgs += quote(keys[std::size_t(i)]);
    }
    std::istringstream readerKeysOut(
        run("node " + quote(script) + " " + quote(path) + " study biaoshi" + readerArgs));
    std::getline(readerKeysOut, line);
    std::istringstream keyTimes(line);
    std::vector<double> readerKeyMs;
    for (double t = 0; keyTimes >> t;)
        readerKeyMs.push_back(t);
    std::printf("2. 1 000 selections by biaoshi (%zu rows found)\n", found);
    std::printf("   ours                    %8.1f ms total, %.3f ms each\n", oursKeysMs, oursKeysMs / 1000);
    // A filter does not shorten an export, so the time from part 1 stands for each selection. Our
    // total is divided by 1000 to compare one selection with one export.
    std::printf("   mdb-export (1 run each) %8.1f ms each (one full export per selection) -> %.0fx\n",
                median(exportMs), median(exportMs) / (oursKeysMs / 1000));
    // The median appears twice on purpose: 1 000 queries of 850 ms each take 850 s, so
    // milliseconds per query and seconds for all are the same number.
    std::printf(
        "   mdb-reader              %8.1f ms each (median of %zu; 1 000 would take ~%.0f s) -> %.0fx\n\n",
        median(readerKeyMs), readerKeyMs.size(), median(readerKeyMs),
        median(readerKeyMs) / (oursKeysMs / 1000));
    fs::remove(path);
}

// Also wraps sqlite3_step, which reports success as SQLITE_DONE or SQLITE_ROW rather than
// SQLITE_OK. Anything else ends the program.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills both databases with the same 2 000 rows, then times the same changes on each in turn. Only
// the updates are timed, not the filling.
void benchStore(const std::string& dir)
{
    constexpr int kRows = 2000;
    constexpr int kStores = 100;
    const std::string path = dir + "/lianxi.bmp";
    if (jet::Status s = jet::buildDatabase(path, {lianxiTable(kRows)}); !s.isOk())
        fail("build", s);
    auto db = jet::Database::open(path);
    if (!db.isOk())
        fail("open", db.status());
    // Without a condition this returns the whole table; it is read once for the row ids that the
    // updates need.
    auto rows = (*db)->select("lianxi");
    if (!rows.isOk())
        fail("select", rows.status());

    const std::string sqlitePath = dir + "/lianxi.sqlite";
    // A file left from an interrupted run would make CREATE TABLE fail. Removing one that does not
    // exist is no error.
    fs::remove(sqlitePath);
    sqlite3* sq = nullptr;
    check(sqlite3_open(sqlitePath.c_str(), &sq), sq, "open");
    check(sqlite3_exec(sq, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr),
          sq, "pragma");
    check(
        sqlite3_exec(
            sq,
            "CREATE TABLE lianxi(id TEXT, biaoshi TEXT, timu TEXT, a TEXT, b TEXT, c TEXT, d TEXT, daan TEXT,"
            " xuanxiang TEXT, sound TEXT, start TEXT, \"end\" TEXT, nin TEXT, shuru TEXT)",
            nullptr, nullptr, nullptr),
        sq, "create");
    // One transaction around all the inserts; otherwise each of the 2 000 would be a durable
    // commit of its own.
    check(sqlite3_exec(sq, "BEGIN", nullptr, nullptr, nullptr), sq, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(sq, "INSERT INTO lianxi VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                             nullptr),
          sq, "prepare");
    const jet::TableSpec t = lianxiTable(kRows);
    for (const auto& row : t.rows) {
        // SQLite numbers parameters from 1, the row's cells count from 0. Every cell of
        // lianxiTable has a value, so the dereference holds; a null cell would need its own
        // binding.
        for (std::size_t c = 0; c < row.size(); ++c)
            sqlite3_bind_text(insert, int(c + 1), row[c]->c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert), sq, "insert");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(sq, "COMMIT", nullptr, nullptr, nullptr), sq, "commit");
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(sq, "UPDATE lianxi SET nin=?, shuru=? WHERE rowid=?", -1, &update, nullptr), sq,
          "prepare");
    // Alternating, so that both see the same disk at the same moments.
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < kStores; ++i) {
        // Steps through the table 17 rows at a time, so the 100 stores hit 100 different rows: i =
        // 3 takes index 51, and the last, i = 99, index 1683.
        const jet::RowId id = (*rows)[std::size_t(i * 17 % kRows)].id;
        auto start = Clock::now();
        // The values alternate by 2 and by 3, so both texts and their lengths vary between stores.
        // The SQLite update below uses the same choices.
        jet::Status s = (*db)->update(
            "lianxi", id, {{"nin", i % 2 ? "正确" : "错误"}, {"shuru", i % 3 ? "はい" : "ちがいます"}});
        ours.push_back(msSince(start));
        // Checked after the time is recorded, so the check is not part of the measurement.
        if (!s.isOk())
            fail("update", s);

        start = Clock::now();
        // The texts are literals that live as long as the program, so SQLite may use them without
        // copying.
        sqlite3_bind_text(update, 1, i % 2 ? "正确" : "错误", -1, SQLITE_STATIC);
        sqlite3_bind_text(update, 2, i % 3 ? "はい" : "ちがいます", -1, SQLITE_STATIC);
        // Row ids in SQLite start at 1, hence the + 1: index 51 is rowid 52.
        sqlite3_bind_int(update, 3, i * 17 % kRows + 1);
        // No transaction is open here, so the update commits by itself before the step returns,
        // and the time includes the journal and the syncs.
        check(sqlite3_step(update), sq, "update");
        sqlite3_reset(update);
        theirs.push_back(msSince(start));
    }
    // Statements must be finalized first, as sqlite3_close refuses to close a connection that
    // still has any.
    sqlite3_finalize(update);
    sqlite3_close(sq);

    std::printf("3. durable store of nin and shuru (%d stores into a %d-row table)\n", kStores, kRows);
    std::printf("   ours                    %8.3f ms median, %.3f ms mean\n", median(ours), mean(ours));
    // The ratio is ours over SQLite's, so 1.50x means ours is slower, the reverse of the "faster"
    // figures in part 1.
    std::printf("   SQLite (FULL, journal)  %8.3f ms median, %.3f ms mean -> ours takes %.2fx its time\n",
                median(theirs), mean(theirs), median(ours) / median(theirs));
    // Removing a journal that is not there is no error, so this works whether or not one was left.
    for (const std::string& p : {path, path + "-journal", sqlitePath})
        fs::remove(p);
}

} // namespace

// The work folder defaults to the current one; it must already exist, since nothing here creates
// it.
int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : fs::current_path().string();
    benchSelect(dir);
    benchStore(dir);
    return 0;
}
