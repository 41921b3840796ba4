// Stores survive a kill -9 at any moment, memos whose long values are freed
// and reused included, and processes storing at once do not interleave.
// Child processes are forked from the test; each opens the file itself, as
// another program would.

#include "jet/builder.h"
#include "jet/database.h"
#include "jet/journal.h"

#include "build_test_support.h"
#include "jet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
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

// The practice table, and a table naming the edition; another edition has
// other questions (`question`), the same length each, and `rows` of them.
std::string buildPractice(const TempDir& dir, const std::string& name = "lianxi.bmp", char question = 't',
                          int rows = kRows)
{
    jet::TableSpec edition{"banben", {{"mingcheng", ColumnType::Text, 50}}, {{std::string("第") + question + "版"}}};
    jet::TableSpec t{"lianxi",
                     {{"biaoshi", ColumnType::Text, 10},
                      {"timu", ColumnType::Text, 255},
                      {"nin", ColumnType::Text, 20},
                      {"shuru", ColumnType::Text, 255},
                      {"beizhu", ColumnType::Memo, 0}},
                     {}};
    for (int r = 0; r < rows; ++r)
        t.rows.push_back({std::string("q").append(std::to_string(r)), std::string(120, question), "您未做此题",
                          initialValue(r), initialNote(r)});
    const std::string path = dir.file(name);
    EXPECT_TRUE(jet::buildDatabase(path, {t, edition}).isOk());
    return path;
}

void writeLong(int fd, long value)
{
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

enum class Notes { Stored, Left };

// Child: stores i = first, first + step, ... into rows i % kRows, reporting
// each i on `fd` once the store returned Ok. Never returns.
[[noreturn]] void storeForever(const std::string& path, long first, long step, long count, int fd,
                               Notes notes = Notes::Stored)
{
    auto db = jet::Database::open(path);
    if (!db.isOk())
        ::_exit(2);
    auto rows = (*db)->select("lianxi");
    if (!rows.isOk())
        ::_exit(3);
    for (long i = first; count < 0 || i < first + step * count; i += step) {
        const jet::RowId id = (*rows)[std::size_t(i % kRows)].id;
        std::vector<std::pair<std::string, std::string>> values{{"shuru", storedValue(i)}, {"nin", i % 2 ? "正确" : "错误"}};
        if (notes == Notes::Stored)
            values.push_back({"beizhu", storedNote(i)});
        if (!(*db)->update("lianxi", id, values).isOk())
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

// Options whose warnings land in `told`.
jet::OpenOptions tellingInto(std::vector<std::string>& told)
{
    jet::OpenOptions options;
    options.warn = [&told](const std::string& line) { told.push_back(line); };
    return options;
}

std::vector<std::string> orphanedJournals(const TempDir& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path))
        if (entry.path().filename().string().rfind("lianxi.bmp-journal.orphan-", 0) == 0)
            out.push_back(entry.path().string());
    return out;
}

// Kills a child storing into `path` while its journal is complete: the child
// is stopped until one is seen (a stop lands between system calls, so the
// journal is either empty or whole), then killed.
::testing::AssertionResult killWithAJournalLeft(const std::string& path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return ::testing::AssertionFailure() << "pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork";
    if (child == 0) {
        ::close(pipeFds[0]);
        // Memos left alone: their long values would grow the file while the
        // child runs, and the editions put at the path match its length.
        storeForever(path, 0, 1, -1, pipeFds[1], Notes::Left);
    }
    ::close(pipeFds[1]);
    long first = 0;
    const bool started = ::read(pipeFds[0], &first, sizeof first) == sizeof first;
    bool isLeft = false;
    for (int attempt = 0; started && attempt < 5000 && !isLeft; ++attempt) {
        ::kill(child, SIGSTOP);
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            ::close(pipeFds[0]);
            return ::testing::AssertionFailure() << "the storing child ended by itself: " << status;
        }
        isLeft = jet::hasJournal(path);
        if (!isLeft) {
            ::kill(child, SIGCONT);
            ::usleep(useconds_t(attempt % 7) * 50);
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]); // open until now: the child writes to it after each store
    if (!isLeft)
        return ::testing::AssertionFailure() << "no store was caught with its journal written";
    return ::testing::AssertionSuccess();
}

// After a kill that leaves a journal, the path is left alone or comes to
// name another edition of the database; the journal goes back only into its
// own file, and any other file stays as it was installed. (An edition copied
// in place that differed only in the pages the store was writing could not
// be told from that store's torn pages; editions differ elsewhere too, here
// in the table naming them.)
TEST(Crash, ALeftoverJournalIsPlayedBackOnlyIntoTheFileItWasWrittenFor)
{
    struct Case
    {
        const char* name;
        char question;    // of the edition put at the path; 0: none, the file stays
        int rows;         // of that edition
        bool isMovedOver; // renamed over the path, else written over it in place
    };
    const Case cases[] = {
        {"the file stays", 0, kRows, false},
        {"an edition of the same length moved over it", 'u', kRows, true},
        {"an edition of the same length copied over it in place", 'u', kRows, false},
        {"a longer edition copied over it in place", 'v', kRows * 4, false},
        {"a shorter edition moved over it", 'w', kRows / 3, true},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            TempDir dir("leftover");
            const std::string path = buildPractice(dir);
            ASSERT_TRUE(killWithAJournalLeft(path));
            std::vector<std::uint8_t> edition;
            if (c.question != 0) {
                const std::string built = buildPractice(dir, "edition.bmp", c.question, c.rows);
                edition = jettest::readBytes(built);
                if (c.rows == kRows) {
                    ASSERT_EQ(edition.size(), fs::file_size(path));
                }
                if (c.isMovedOver) {
                    fs::rename(built, path);
                } else {
                    // As cp does: the same inode, truncated and written again.
                    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::write(fd, edition.data(), edition.size()), ssize_t(edition.size()));
                    ::close(fd);
                }
            }

            std::vector<std::string> told;
            const jet::OpenOptions options = tellingInto(told);
            auto db = jet::Database::open(path, options);
            ASSERT_TRUE(db.isOk()) << db.status().toString();
            EXPECT_FALSE(jet::hasJournal(path));
            auto rows = (*db)->select("lianxi");
            ASSERT_TRUE(rows.isOk()) << rows.status().toString();
            if (c.question == 0) {
                // Rolled back: every row holds its first value or one of its stores.
                EXPECT_TRUE(orphanedJournals(dir).empty());
                EXPECT_TRUE(told.empty());
                ASSERT_EQ(rows->size(), std::size_t(kRows));
                for (int r = 0; r < kRows; ++r) {
                    const std::string& got = (*rows)[std::size_t(r)].cells[3].text;
                    bool isKnown = got == initialValue(r);
                    for (long i = r; i < 4000 && !isKnown; i += kRows)
                        isKnown = got == storedValue(i);
                    EXPECT_TRUE(isKnown) << "row " << r << ": " << got;
                }
                continue;
            }
            EXPECT_EQ(jettest::readBytes(path), edition);
            ASSERT_EQ(rows->size(), std::size_t(c.rows));
            EXPECT_EQ((*rows)[0].cells[1].text, std::string(120, c.question));
            const auto aside = orphanedJournals(dir);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_GT(fs::file_size(aside[0]), 0u);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(aside[0]), std::string::npos) << told[0];
            // Set aside for good: later connections and stores leave the file alone.
            ASSERT_TRUE((*db)->update("lianxi", (*rows)[1].id, {{"shuru", "新的"}}).isOk());
            auto again = jet::Database::open(path, options);
            ASSERT_TRUE(again.isOk());
            EXPECT_EQ((*(*again)->select("lianxi"))[1].cells[3].text, "新的");
            EXPECT_EQ(told.size(), 1u);
            EXPECT_EQ(orphanedJournals(dir), aside);
        }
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

// A journal as the engine wrote it before journals named their file: magic,
// version 1, page size, file length, count, (page number, page) records, and
// the FNV-1a 64 of all that. Another `version` makes one of that version,
// with that version's checksum.
std::vector<std::uint8_t> firstFormatJournal(const std::vector<std::uint8_t>& file,
                                             const std::vector<jet::PageNo>& pages, std::uint32_t version = 1)
{
    std::vector<std::uint8_t> out{'C', 'V', 'J', 'E', 'T', 'J', 'N', 'L'};
    const auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(version, 4);
    put(4096, 4);
    put(file.size(), 8);
    put(pages.size(), 4);
    for (jet::PageNo p : pages) {
        put(p, 4);
        out.insert(out.end(), file.begin() + std::ptrdiff_t(p) * 4096, file.begin() + std::ptrdiff_t(p + 1) * 4096);
    }
    // Version 1 ended in FNV-1a 64, spelt out here as the old engine wrote it.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : out)
        h = (h ^ b) * 0x100000001b3ull;
    put(version == 1 ? h : jet::journalChecksum(version, out.data(), out.size()), 8);
    return out;
}

// A journal of the first format names no file: it is played back while
// nothing has changed the file since its store, and set aside once the file
// was written after it. An intact journal of a later version is set aside.
TEST(Crash, AFirstFormatJournalIsPlayedBackOnlyIntoAFileUnchangedSinceItsStore)
{
    struct Case
    {
        const char* name;
        std::uint32_t version;
        bool isOld; // written an hour before the file was last changed
        bool isPlayedBack;
    };
    const Case cases[] = {
        {"first format, the file unchanged since", 1, false, true},
        {"first format, the file written since", 1, true, false},
        {"a later version", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("first-format");
        const std::string path = buildPractice(dir);
        const auto original = jettest::readBytes(path);
        const std::string journal = jet::journalPath(path);
        jettest::writeBytes(journal, firstFormatJournal(original, {3, 4}, c.version));
        // The store wrote page 4 and a page past the end before it died.
        const std::vector<char> junk(4096, '\x5A');
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 4 * 4096), 4096);
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), off_t(original.size())), 4096);
        ::close(fd);
        if (c.isOld) {
            const struct timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, journal.c_str(), anHourAgo, 0), 0);
        }
        const auto before = jettest::readBytes(path);

        std::vector<std::string> told;
        auto db = jet::Database::open(path, tellingInto(told));
        ASSERT_TRUE(db.isOk()) << db.status().toString();
        EXPECT_FALSE(jet::hasJournal(path));
        EXPECT_EQ(jettest::readBytes(path), c.isPlayedBack ? original : before);
        EXPECT_EQ(orphanedJournals(dir).size(), c.isPlayedBack ? 0u : 1u);
        EXPECT_EQ(told.size(), c.isPlayedBack ? 0u : 1u);
    }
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
