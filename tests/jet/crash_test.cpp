// Stores survive a kill -9 at any moment, memos whose long values are freed
// and reused included, and processes storing at once do not interleave.
// Child processes are forked from the test; each opens the file itself, as
// another program would.

#include "jet/builder.h"
#include "jet/database.h"
#include "jet/journal.h"

#include "build_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;

constexpr int kRows = 30;

using jettest::TempDir;

std::string initialValue(int row) { return "初始" + std::to_string(row); }
std::string initialNote(int row) { return "备注" + std::to_string(row); }

// The value of store number i (into row i % kRows): lengths vary so that
// rows grow, shrink, move to other pages and onto new ones.
std::string storedValue(long i)
{
    std::string v = std::string("g").append(std::to_string(i)) + "-";
    for (long k = 0; k < (i * 37) % 240; ++k)
        v += "漢";
    return v;
}

// The memo of store number i: from a few characters kept in the row to a
// chain over three long-value pages, so stores free and reuse long values.
std::string storedNote(long i)
{
    std::string v = std::string("n").append(std::to_string(i)) + "-";
    for (long k = 0; k < (i * 53) % 6000; ++k)
        v += "長";
    return v;
}

std::string buildPractice(const TempDir& dir)
{
    jet::TableSpec t{"lianxi",
                     {{"biaoshi", ColumnType::Text, 10},
                      {"timu", ColumnType::Text, 255},
                      {"nin", ColumnType::Text, 20},
                      {"shuru", ColumnType::Text, 255},
                      {"beizhu", ColumnType::Memo, 0}},
                     {}};
    for (int r = 0; r < kRows; ++r)
        t.rows.push_back({std::string("q").append(std::to_string(r)), std::string(120, 't'), "您未做此题", initialValue(r),
                          initialNote(r)});
    const std::string path = dir.file("lianxi.bmp");
    EXPECT_TRUE(jet::buildDatabase(path, {t}).isOk());
    return path;
}

void writeLong(int fd, long value)
{
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// Child: stores i = first, first + step, ... into rows i % kRows, reporting
// each i on `fd` once the store returned Ok. Never returns.
[[noreturn]] void storeForever(const std::string& path, long first, long step, long count, int fd)
{
    auto db = jet::Database::open(path);
    if (!db.isOk())
        ::_exit(2);
    auto rows = (*db)->select("lianxi");
    if (!rows.isOk())
        ::_exit(3);
    for (long i = first; count < 0 || i < first + step * count; i += step) {
        const jet::RowId id = (*rows)[std::size_t(i % kRows)].id;
        if (!(*db)->update("lianxi", id,
                           {{"shuru", storedValue(i)}, {"nin", i % 2 ? "正确" : "错误"}, {"beizhu", storedNote(i)}})
                 .isOk())
            ::_exit(4);
        writeLong(fd, i);
    }
    ::_exit(0);
}

std::vector<std::string> shuruColumn(const std::vector<jet::Row>& rows)
{
    std::vector<std::string> out;
    for (const jet::Row& r : rows)
        out.push_back(r.cells[3].text);
    return out;
}

TEST(Crash, KillDuringAStreamOfStoresLeavesEveryRowOldOrNew)
{
    TempDir dir("crash");
    const std::string path = buildPractice(dir);
    std::vector<std::string> committed;
    std::vector<std::string> notes; // each row's memo, stored with its shuru
    for (int r = 0; r < kRows; ++r) {
        committed.push_back(initialValue(r));
        notes.push_back(initialNote(r));
    }

    std::mt19937 random(20240229);
    long next = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            storeForever(path, next, 1, -1, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // Let a few stores complete, then kill at a varying point of the next.
        const int settle = int(random() % 6);
        long reported = next - 1;
        for (int k = 0; k < settle; ++k)
            if (::read(pipeFds[0], &reported, sizeof reported) != sizeof reported)
                break;
        ::usleep(useconds_t(random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        long value = 0;
        while (::read(pipeFds[0], &value, sizeof value) == sizeof value)
            reported = value;
        ::close(pipeFds[0]);
        for (long i = next; i <= reported; ++i) {
            committed[std::size_t(i % kRows)] = storedValue(i);
            notes[std::size_t(i % kRows)] = storedNote(i);
        }
        const long inFlight = reported + 1;

        // Opening rolls back whatever the kill interrupted.
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        EXPECT_FALSE(jet::hasJournal(path));
        auto rows = (*db)->select("lianxi");
        ASSERT_TRUE(rows.isOk()) << rows.status().toString();
        ASSERT_EQ(rows->size(), std::size_t(kRows));
        for (int r = 0; r < kRows; ++r) {
            const std::string& got = (*rows)[std::size_t(r)].cells[3].text;
            if (r == inFlight % kRows && got == storedValue(inFlight)) {
                committed[std::size_t(r)] = got; // that store had committed before the kill
                notes[std::size_t(r)] = storedNote(inFlight);
            }
            EXPECT_EQ(got, committed[std::size_t(r)]) << "row " << r;
            EXPECT_TRUE((*rows)[std::size_t(r)].cells[4].text == notes[std::size_t(r)]) << "row " << r << "'s memo";
        }
        next = inFlight + 1;

        // Both external readers read the recovered file and agree.
        std::vector<std::string> want;
        for (int r = 0; r < kRows; ++r)
            want.push_back(committed[std::size_t(r)] + "|" + notes[std::size_t(r)]);
        std::sort(want.begin(), want.end());
        const auto pairsOf = [](const std::vector<std::vector<jettest::Value>>& rows) {
            std::vector<std::string> pairs;
            for (const auto& row : rows)
                pairs.push_back(row[3].value_or("") + "|" + row[4].value_or(""));
            std::sort(pairs.begin(), pairs.end());
            return pairs;
        };
        const auto viaReader = jettest::readWithMdbReader(path);
        ASSERT_TRUE(viaReader.has_value()) << "mdb-reader failed";
        EXPECT_TRUE(pairsOf(viaReader->at("lianxi").rows) == want) << "mdb-reader";
        const auto viaExport = jettest::readWithMdbExport(path, "lianxi");
        ASSERT_TRUE(viaExport.has_value()) << "mdb-export failed";
        EXPECT_TRUE(pairsOf(viaExport->rows) == want) << "mdb-export";
    }
}

TEST(Crash, ATornJournalIsDiscardedAndACompleteOneRestoresTheOldFile)
{
    TempDir dir("crash");
    const std::string path = buildPractice(dir);
    const auto original = jettest::runCommand("cat " + jettest::shellQuote(path)).out;

    // A journal cut short: the store died before touching the file.
    {
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk());
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_TRUE(jet::writeJournal(path, fd, 4096, {3, 4}).isOk());
        ::close(fd);
        fs::resize_file(jet::journalPath(path), fs::file_size(jet::journalPath(path)) - 100);
    }
    {
        auto db = jet::Database::open(path);
        ASSERT_TRUE(db.isOk());
        EXPECT_FALSE(jet::hasJournal(path));
        EXPECT_EQ(jettest::runCommand("cat " + jettest::shellQuote(path)).out, original);
    }

    // A complete journal, then pages overwritten and the file extended as a
    // store would: the next reader, even one opened before, sees the old file.
    auto reader = jet::Database::open(path);
    ASSERT_TRUE(reader.isOk());
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_TRUE(jet::writeJournal(path, fd, 4096, {3, 4, 9999}).isOk());
    const std::vector<char> junk(4096, '\x5A');
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 4 * 4096), 4096);
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), off_t(fs::file_size(path))), 4096);
    ::close(fd);
    auto rows = (*reader)->select("lianxi");
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    EXPECT_EQ(rows->size(), std::size_t(kRows));
    EXPECT_FALSE(jet::hasJournal(path));
    EXPECT_EQ(jettest::runCommand("cat " + jettest::shellQuote(path)).out, original);
}

TEST(Crash, ProcessesStoringAtOnceDoNotInterleaveAndReadersSeeWholeStores)
{
    TempDir dir("crash");
    const std::string path = buildPractice(dir);
    // Two writers on alternating rows (the same pages), 60 stores each,
    // while this process keeps reading.
    constexpr long kEach = 60;
    std::vector<pid_t> children;
    for (long first : {0L, 1L}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            storeForever(path, first, 2, kEach, ::open("/dev/null", O_WRONLY));
        children.push_back(child);
    }
    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk());
    bool isRunning = true;
    while (isRunning) {
        auto rows = (*db)->select("lianxi");
        ASSERT_TRUE(rows.isOk()) << rows.status().toString();
        ASSERT_EQ(rows->size(), std::size_t(kRows));
        for (const std::string& v : shuruColumn(*rows))
            ASSERT_TRUE(v.rfind("初始", 0) == 0 || v.rfind("g", 0) == 0) << v;
        isRunning = false;
        for (pid_t c : children)
            isRunning = isRunning || ::waitpid(c, nullptr, WNOHANG) == 0;
    }
    for (pid_t c : children)
        ::waitpid(c, nullptr, 0);

    // Every row holds the last value its writer stored into it.
    std::map<long, std::string> last;
    for (long i = 0; i < 2 * kEach; ++i)
        last[i % kRows] = storedValue(i);
    auto rows = (*db)->select("lianxi");
    ASSERT_TRUE(rows.isOk());
    for (int r = 0; r < kRows; ++r)
        EXPECT_EQ(shuruColumn(*rows)[std::size_t(r)], last[r]) << "row " << r;
}

} // namespace
