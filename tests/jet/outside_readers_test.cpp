// The outside readers that check our files: when one of them is missing, the
// test that needs it fails and says which, and nothing dereferences its empty
// result.
#include "build_test_support.h"

#include "jet/builder.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <functional>

namespace {

// Runs `body` with PATH naming only an empty folder, so that no outside
// reader can be found, and returns the failures it reported.
std::vector<std::string> failuresWithoutReaders(const std::function<void()>& body)
{
    jettest::TempDir nothing("no-readers");
    const char* was = std::getenv("PATH");
    const std::string saved = was ? was : "";
    ::setenv("PATH", nothing.path.c_str(), 1);
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    ::setenv("PATH", saved.c_str(), 1);
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(OutsideReaders, AMissingReaderFailsTheTestByNameAndGivesAnEmptyResult)
{
    jettest::TempDir dir("readers");
    const std::string path = dir.file("t.mdb");
    const jet::TableSpec table{"t", {{"s", jet::ColumnType::Text, 10}}, {{"abc"}}};
    ASSERT_TRUE(jet::buildDatabase(path, {table}).isOk());

    struct Case
    {
        const char* reader;
        std::function<bool()> readsNothing;
    };
    const Case cases[] = {
        {"mdb-reader", [&] { return !jettest::readWithMdbReader(path).has_value(); }},
        {"mdb-export", [&] { return !jettest::readWithMdbExport(path, "t").has_value(); }},
        {"mdb-tables", [&] { return jettest::tablesWithMdbTools(path).empty(); }},
        {"mdb-schema", [&] { return jettest::schemaWithMdbTools(path).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        bool isEmpty = false;
        const auto failures = failuresWithoutReaders([&] { isEmpty = c.readsNothing(); });
        EXPECT_TRUE(isEmpty);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(c.reader), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find("not installed"), std::string::npos) << failures[0];
    }

    // With the readers in place, the same calls read the file and report nothing.
    EXPECT_EQ(jettest::tablesWithMdbTools(path), std::vector<std::string>{"t"});
    const auto viaReader = jettest::readWithMdbReader(path);
    ASSERT_TRUE(viaReader.has_value() && viaReader->count("t"));
    EXPECT_EQ(viaReader->at("t").rows.size(), 1u);
}

} // namespace
