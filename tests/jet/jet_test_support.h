/*
 * Locates sample files in a folder fixed at compile time, lets a test skip itself when that folder
 * is absent, and moves whole files between disk and byte vectors. The skip check belongs before
 * the first use of a sample path, since building a path does not check that the file exists.
 */
#pragma once

// Shared by the engine's tests: where the real Access files are, and reading
// whole files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jettest {

inline std::filesystem::path testDataDir()
{
    return std::filesystem::path(CORVANTA_JET_TESTDATA);
}

inline bool hasTestData()
{
    return std::filesystem::is_directory(testDataDir());
}

inline std::string testFile(const std::string& name)
{
    return (testDataDir() / name).string();
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace jettest

// A macro, because GTEST_SKIP returns from the function it stands in, which must be the test body.
#define JET_REQUIRE_TESTDATA()                                                                               \
    do {                                                                                                     \
        if (!jettest::hasTestData())                                                                         \
            GTEST_SKIP() << "no Access sample files at " << jettest::testDataDir();                          \
    } while (0)
