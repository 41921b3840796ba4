// How long a store waits for its turn while other processes read the file
// without a pause: 4 reader processes with 2 threads each select every row
// of an 830-row orders table (the shape of the sample Orders table) in a
// loop, and a writer process stores one field again and again. Prints the
// stores made and how long each took from the call to its return (the wait
// for the lock and the store itself); the target is a longest store under 1 s.
// The readers stop at the end, so a store that never got its turn shows as
// one that waited until then.
// Usage: jet_store_turn_bench [work folder] [seconds, default 20]

#include "jet/builder.h"
#include "jet/database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kReaderProcesses = 4;
constexpr int kThreadsPerReader = 2;
constexpr int kOrders = 830;

struct Shared
{
    std::atomic<int> stop{0};
    std::atomic<long> queries{0};
    std::atomic<long> failedQueries{0};
};

jet::TableSpec ordersTable()
{
    jet::TableSpec t{"Orders",
                     {{"OrderID", jet::ColumnType::Long},
                      {"CustomerID", jet::ColumnType::Text, 5},
                      {"EmployeeID", jet::ColumnType::Long},
                      {"OrderDate", jet::ColumnType::DateTime},
                      {"RequiredDate", jet::ColumnType::DateTime},
                      {"ShippedDate", jet::ColumnType::DateTime},
                      {"ShipVia", jet::ColumnType::Long},
                      {"Freight", jet::ColumnType::Double},
                      {"ShipName", jet::ColumnType::Text, 40},
                      {"ShipAddress", jet::ColumnType::Text, 60},
                      {"ShipCity", jet::ColumnType::Text, 15},
                      {"ShipRegion", jet::ColumnType::Text, 15},
                      {"ShipPostalCode", jet::ColumnType::Text, 10},
                      {"ShipCountry", jet::ColumnType::Text, 15}},
                     {}};
    for (int i = 0; i < kOrders; ++i) {
        const std::string n = std::to_string(10248 + i);
        t.rows.push_back({n, "C" + std::to_string(i % 91), std::to_string(i % 9 + 1), "1995-07-04 00:00:00",
                          "1995-08-01 00:00:00", i % 7 ? std::optional<std::string>("1995-07-16 00:00:00")
                                                       : std::nullopt,
                          std::to_string(i % 3 + 1), std::to_string(32.38 + i), "Ship to " + n,
                          "Carrera " + n + " con Ave. Carlos Soublette #8-35", "San Cristóbal", std::nullopt,
                          "5022", "Venezuela"});
    }
    return t;
}

void fail(const std::string& what, const jet::Status& s)
{
    std::fprintf(stderr, "%s: %s\n", what.c_str(), s.toString().c_str());
    std::exit(1);
}

[[noreturn]] void readForever(const std::string& path, Shared& shared)
{
    auto db = jet::Database::open(path);
    if (!db.isOk())
        ::_exit(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerReader; ++t) {
        threads.emplace_back([&] {
            while (shared.stop.load() == 0) {
                auto rows = (*db)->select("Orders");
                shared.queries.fetch_add(1);
                if (!rows.isOk() || rows->size() != std::size_t(kOrders))
                    shared.failedQueries.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    ::_exit(0);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : fs::current_path().string();
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const std::string path = dir + "/orders.mdb";
    if (jet::Status s = jet::buildDatabase(path, {ordersTable()}); !s.isOk())
        fail("build", s);

    void* mapped = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 1;
    auto* shared = new (mapped) Shared;
    std::vector<pid_t> readers;
    for (int p = 0; p < kReaderProcesses; ++p) {
        const pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child == 0)
            readForever(path, *shared);
        readers.push_back(child);
    }

    auto db = jet::Database::open(path);
    if (!db.isOk())
        fail("open", db.status());
    auto rows = (*db)->select("Orders");
    if (!rows.isOk())
        fail("select", rows.status());
    const jet::RowId target = (*rows)[kOrders / 2].id;
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the readers are under way

    std::vector<double> storeMs;
    long failedStores = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The readers stop at the end whatever the writer is doing, so a store
    // kept out for good shows as one that waited until then.
    std::thread watchdog([&] {
        std::this_thread::sleep_until(end);
        shared->stop = 1;
    });
    while (Clock::now() < end) {
        const std::string value = "Ship " + std::to_string(storeMs.size() % 2 ? 1 : 22) + " via the harbour";
        const auto start = Clock::now();
        const jet::Status s = (*db)->update("Orders", target, {{"ShipName", value}});
        storeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!s.isOk())
            ++failedStores;
    }
    watchdog.join();
    for (pid_t r : readers)
        ::waitpid(r, nullptr, 0);

    std::printf("%d reader processes x %d threads selecting all %d rows, one writer, %d s\n", kReaderProcesses,
                kThreadsPerReader, kOrders, seconds);
    std::printf("   stores                  %8zu (%ld failed)\n", storeMs.size(), failedStores);
    std::printf("   store, call to return   %8.1f ms median, %.1f ms at the 99th percentile, %.1f ms longest\n",
                percentile(storeMs, 0.5), percentile(storeMs, 0.99),
                storeMs.empty() ? 0.0 : *std::max_element(storeMs.begin(), storeMs.end()));
    std::printf("   reader queries          %8ld (%ld failed), %.0f per second\n", shared->queries.load(),
                shared->failedQueries.load(), double(shared->queries.load()) / seconds);
    fs::remove(path);
    fs::remove(path + "-journal");
    return 0;
}
