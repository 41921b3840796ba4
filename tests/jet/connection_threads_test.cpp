// Queries of one connection on several threads while another process stores:
// every query is covered by the connection's shared lock until it ends,
// whichever of the connection's threads ends first. And a store of one
// process gets its turn while the queries of others never pause.

#include "jet/builder.h"
#include "jet/cursor.h"
#include "jet/database_impl.h"

#include "build_test_support.h"
#include "image_fixture.h"
#include "jet_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using jettest::repeat;

constexpr std::size_t kPageSize = 4096;
constexpr int kRows = 60;
// The third page's last row: a walk reaches its pointer well after it read
// the page, which leaves a store time to land in between.
constexpr int kMovingRow = 56;

jet::TableSpec tightTable()
{
    jet::TableSpec t{"lianxi",
                     {{"biaoshi", jet::ColumnType::Text, 10},
                      {"a", jet::ColumnType::Text, 255},
                      {"nin", jet::ColumnType::Text, 255},
                      {"shuru", jet::ColumnType::Text, 255}},
                     {}};
    for (int i = 0; i < kRows; ++i)
        t.rows.push_back({std::string("q").append(std::to_string(i)), repeat("x", 185), "", ""});
    return t;
}

// Where the image of row `id` lies in `image`.
jet::RowPointer imageOf(const std::vector<std::uint8_t>& image, jet::RowId id)
{
    auto db = jet::Database::openMemory(image);
    EXPECT_TRUE(db.isOk());
    auto& impl = dynamic_cast<jet::JetDatabase&>(**db);
    jet::PageCache pages(impl.pageFile());
    jet::CodePage codePage(1252); // Jet4 names are UTF-16: no code page is read
    auto def = impl.tableDef(pages, codePage, "lianxi");
    EXPECT_TRUE(def.isOk());
    auto at = jet::resolveRow(pages, *def, id);
    EXPECT_TRUE(at.isOk()) << at.status().toString();
    return at.isOk() ? *at : jet::RowPointer{};
}

const std::vector<std::uint8_t>& bytesOf(jet::Database& db)
{
    return dynamic_cast<jet::JetDatabase&>(db).pageFile().memory();
}

// Two states of the file one store apart in which the moving row moves
// from one overflow target to another: in the first its home points to a
// live image that the store marks deleted. The rows before it are grown
// onto its target's page until that page has no room for it to grow.
struct TwoStates
{
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

TwoStates statesAroundAMove()
{
    TwoStates states;
    auto db = jet::Database::openMemory(jettest::buildImage({tightTable()}));
    EXPECT_TRUE(db.isOk());
    auto rows = (*db)->select("lianxi");
    EXPECT_TRUE(rows.isOk());
    if (!db.isOk() || !rows.isOk())
        return states;
    const jet::RowId moving = (*rows)[kMovingRow].id;
    EXPECT_TRUE((*db)->update("lianxi", moving, {{"nin", repeat("n", 255)}}).isOk());
    for (int r = 0; r < kMovingRow; ++r) {
        const jet::RowPointer target = imageOf(bytesOf(**db), moving);
        auto trial = jet::Database::openMemory(bytesOf(**db));
        EXPECT_TRUE((*trial)->update("lianxi", moving, {{"shuru", repeat("s", 255)}}).isOk());
        if (!(imageOf(bytesOf(**trial), moving) == target) && !(target.page == moving.page)) {
            states.before = bytesOf(**db);
            states.after = bytesOf(**trial);
            return states;
        }
        EXPECT_TRUE((*db)->update("lianxi", (*rows)[r].id, {{"nin", repeat("m", 255)}, {"shuru", repeat("m", 255)}})
                        .isOk());
    }
    ADD_FAILURE() << "the moving row never had to move again";
    return states;
}

struct Shared
{
    std::atomic<int> stop{0};
    std::atomic<long> stores{0};
};

// Another process storing as a store does (exclusive lock through the
// connection's locks, pages written, lock dropped), flipping the file
// between the two states.
[[noreturn]] void storeForever(const std::string& path, const TwoStates& states, Shared& shared)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        ::_exit(2);
    jet::ConnectionLock locks(fd, path);
    std::vector<std::size_t> changed;
    for (std::size_t p = 0; p * kPageSize < states.before.size(); ++p)
        if (std::memcmp(&states.before[p * kPageSize], &states.after[p * kPageSize], kPageSize) != 0)
            changed.push_back(p);
    const auto write = [&](const std::vector<std::uint8_t>& image) {
        auto lease = locks.acquire(jet::FileLock::Mode::Exclusive);
        if (!lease.isOk())
            ::_exit(4);
        for (std::size_t p : changed)
            if (::pwrite(fd, &image[p * kPageSize], kPageSize, off_t(p * kPageSize)) != off_t(kPageSize))
                ::_exit(3);
        lease->release();
        // A store takes its time to prepare; straight after one the lock
        // would go to this process again, and since a waiting store holds
        // new queries back, the readers would hardly run.
        ::usleep(3000);
    };
    while (shared.stop.load() == 0) {
        write(states.before);
        write(states.after);
        shared.stores.fetch_add(2);
    }
    ::_exit(0);
}

TEST(ConnectionThreads, QueriesOnEightThreadsNeverSeeHalfAStoreOfAnotherProcess)
{
    const TwoStates states = statesAroundAMove();
    ASSERT_FALSE(states.before.empty());
    ASSERT_GE(states.after.size(), states.before.size());
    jettest::TempDir dir("threads");
    const std::string path = dir.file("lianxi.bmp");
    jettest::writeBytes(path, states.after);

    void* mapped = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* shared = new (mapped) Shared;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        storeForever(path, states, *shared);

    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    constexpr long kStores = 200;
    constexpr long kQueries = 12000;
    constexpr int kThreads = 8;
    std::atomic<bool> done{false};
    std::atomic<long> queries{0};
    std::atomic<long> failures{0};
    std::mutex firstMutex;
    std::string first;
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                auto rows = (*db)->select("lianxi");
                queries.fetch_add(1);
                if (rows.isOk() && rows->size() == std::size_t(kRows))
                    continue;
                failures.fetch_add(1);
                std::lock_guard lock(firstMutex);
                if (first.empty())
                    first = rows.isOk() ? std::to_string(rows->size()) + " rows" : rows.status().toString();
            }
        });
    }
    // Until both sides have had enough turns, however slow the build; a
    // side that never gets its turn fails below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((shared->stores.load() < kStores || queries.load() < kQueries) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    for (std::thread& t : readers)
        t.join();
    shared->stop = 1;
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(shared->stores.load(), kStores) << "the other process's stores did not get their turn";
    EXPECT_GE(queries.load(), kQueries) << "the queries did not get their turn";
    EXPECT_EQ(failures.load(), 0) << "of " << queries.load() << " queries; the first: " << first;
    ::munmap(mapped, sizeof(Shared));
}

// 800 rows of an orders table: a selection of every row takes long enough
// that reader threads always overlap.
jet::TableSpec ordersTable()
{
    jet::TableSpec t{"Orders",
                     {{"OrderID", jet::ColumnType::Long},
                      {"ShipName", jet::ColumnType::Text, 40},
                      {"ShipAddress", jet::ColumnType::Text, 60},
                      {"ShipCity", jet::ColumnType::Text, 15},
                      {"ShipCountry", jet::ColumnType::Text, 15}},
                     {}};
    for (int i = 0; i < 800; ++i)
        t.rows.push_back({std::to_string(10248 + i), "Ship " + std::to_string(i),
                          "Carrera " + std::to_string(i) + " con Ave. Carlos Soublette #8-35", "San Cristóbal",
                          "Venezuela"});
    return t;
}

struct Swarm
{
    std::atomic<int> stop{0};
    std::atomic<long> queries{0};
    std::atomic<long> failures{0};
};

// Selects every row on two threads until told to stop.
[[noreturn]] void selectUntilStopped(const std::string& path, bool readOnly, Swarm& swarm)
{
    jet::OpenOptions options;
    options.readOnly = readOnly;
    auto db = jet::Database::open(path, options);
    if (!db.isOk())
        ::_exit(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            while (swarm.stop.load() == 0) {
                auto rows = (*db)->select("Orders");
                swarm.queries.fetch_add(1);
                if (!rows.isOk() || rows->size() != 800)
                    swarm.failures.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ::_exit(0);
}

// Before the gate, one store waited as long as the readers ran. The readers
// here stop only when the stores are done or after a minute, so a store kept
// out shows as a shortfall in the stores made, never as a timed assertion.
// One reader process opens the file read-only, as a course in a locked
// folder is opened: it passes the gate the same way.
TEST(ConnectionThreads, AStoreGetsItsTurnWhileFourReaderProcessesSelectWithoutPause)
{
    jettest::TempDir dir("turn");
    const std::string path = dir.file("orders.mdb");
    ASSERT_TRUE(jet::buildDatabase(path, {ordersTable()}).isOk());
    void* mapped = ::mmap(nullptr, sizeof(Swarm), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* swarm = new (mapped) Swarm;
    std::vector<pid_t> readers;
    for (int p = 0; p < 4; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            selectUntilStopped(path, p == 3, *swarm);
        readers.push_back(child);
    }

    auto db = jet::Database::open(path);
    ASSERT_TRUE(db.isOk()) << db.status().toString();
    auto rows = (*db)->select("Orders");
    ASSERT_TRUE(rows.isOk()) << rows.status().toString();
    const jet::RowId target = (*rows)[400].id;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (swarm->queries.load() < 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread watchdog([&] {
        while (swarm->stop.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        swarm->stop = 1;
    });

    constexpr int kStores = 40;
    int stored = 0;
    std::string firstFailure;
    for (int i = 0; i < kStores && swarm->stop.load() == 0; ++i) {
        const jet::Status s = (*db)->update("Orders", target, {{"ShipName", "Stored " + std::to_string(i)}});
        if (s.isOk())
            ++stored;
        else if (firstFailure.empty())
            firstFailure = s.toString();
    }
    const bool readersRanToTheEnd = swarm->stop.exchange(1) == 0;
    watchdog.join();
    for (pid_t r : readers) {
        int status = 0;
        ::waitpid(r, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(readersRanToTheEnd) << "the readers were stopped before the stores were done";
    EXPECT_EQ(stored, kStores) << "first failure: " << firstFailure;
    EXPECT_EQ(swarm->failures.load(), 0) << "of " << swarm->queries.load() << " queries";
    const auto after = jettest::readWithEngine(path, "Orders");
    ASSERT_EQ(after.size(), 800u);
    EXPECT_EQ(after[400][1], jettest::Value("Stored " + std::to_string(kStores - 1)));
    ::munmap(mapped, sizeof(Swarm));
}

} // namespace
