#pragma once

// Shared by the tests of the writing side (builder, update, crash):
// scratch folders, and reading a file with our own reader and with the two
// independent readers the engine's files must satisfy: mdbtools (mdb-export,
// mdb-tables, mdb-schema) and the npm package mdb-reader (through
// tests/jet/mdb_reader_dump.mjs). Values come back in the engine's text
// forms; mdb-export cannot tell NULL from empty text, so its NULLs read as "".

#include "jet/database.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace jettest {

using Value = std::optional<std::string>;

struct ExternalTable
{
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

// A folder of its own under the system's temporary folder, removed at the end.
struct TempDir
{
    std::filesystem::path path;
    explicit TempDir(const std::string& purpose)
    {
        static int n = 0;
        path = std::filesystem::temp_directory_path() /
               ("jet-" + purpose + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// Rows as values: NULL is nullopt, everything else its text form.
inline std::vector<std::vector<Value>> values(const std::vector<jet::Row>& rows)
{
    std::vector<std::vector<Value>> out;
    for (const jet::Row& r : rows) {
        out.emplace_back();
        for (const jet::Cell& c : r.cells)
            out.back().push_back(c.isNull ? Value() : Value(c.text));
    }
    return out;
}

inline std::vector<std::vector<Value>> sorted(std::vector<std::vector<Value>> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every row of `table` through our own reader, on a fresh connection.
inline std::vector<std::vector<Value>> readWithEngine(const std::string& path, const std::string& table,
                                                      int jet3CodePage = 0)
{
    jet::OpenOptions options;
    options.jet3CodePage = jet3CodePage;
    auto db = jet::Database::open(path, options);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    if (!db.isOk())
        return {};
    auto rows = (*db)->select(table);
    EXPECT_TRUE(rows.isOk()) << rows.status().toString();
    return rows.isOk() ? values(*rows) : std::vector<std::vector<Value>>{};
}

struct CommandOutput
{
    int exitCode = -1;
    std::string out;
};

// Single-quotes `s` for /bin/sh.
inline std::string shellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline CommandOutput runCommand(const std::string& command)
{
    CommandOutput r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A failed run of an outside reader fails the test that needed it, naming the
// reader and why, and the caller gets the empty result: a reader that is not
// installed must never crash the test process.
inline bool ranOutsideReader(const char* reader, const std::string& path, const CommandOutput& r)
{
    if (r.exitCode == 0)
        return true;
    if (r.exitCode == 127)
        ADD_FAILURE() << reader << " is not installed (scripts/setup.sh installs it); cannot read " << path;
    else
        ADD_FAILURE() << reader << " could not read " << path << " (exit " << r.exitCode
                      << "): " << r.out.substr(0, 400);
    return false;
}

inline std::vector<std::string> splitUnescaped(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            fields.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'N' ? '\x01' : c;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Every user table as mdb-reader reads it; nullopt when mdb-reader fails.
inline std::optional<std::map<std::string, ExternalTable>> readWithMdbReader(const std::string& path)
{
    const auto r = runCommand("node " + shellQuote(std::string(CORVANTA_SOURCE_DIR) + "/tests/jet/mdb_reader_dump.mjs")
                              + " " + shellQuote(path) + " 2>&1");
    if (!ranOutsideReader("mdb-reader (node)", path, r))
        return std::nullopt;
    std::map<std::string, ExternalTable> tables;
    ExternalTable* current = nullptr;
    std::size_t start = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        const auto fields = splitUnescaped(r.out.substr(start, end - start));
        start = end == std::string::npos ? r.out.size() : end + 1;
        if (fields[0] == "table" && fields.size() == 2) {
            current = &tables[fields[1]];
        } else if (current && fields[0] == "columns") {
            current->columns.assign(fields.begin() + 1, fields.end());
        } else if (current && fields[0] == "row") {
            std::vector<Value> row;
            for (std::size_t i = 1; i < fields.size(); ++i)
                row.push_back(fields[i] == "\x01" ? Value() : Value(fields[i]));
            current->rows.push_back(std::move(row));
        }
    }
    return tables;
}

// One table as mdb-export prints it (CSV, dates as YYYY-MM-DD HH:MM:SS,
// binary as hex). `jet3Charset` names the code page of Jet3 text ("CP936").
inline std::optional<ExternalTable> readWithMdbExport(const std::string& path, const std::string& table,
                                                      const std::string& jet3Charset = {})
{
    const std::string env = jet3Charset.empty() ? std::string() : "MDB_JET3_CHARSET=" + jet3Charset + " ";
    const auto r = runCommand(env + "mdb-export -b hex -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + shellQuote(path)
                              + " " + shellQuote(table) + " 2>/dev/null");
    if (!ranOutsideReader("mdb-export", path, r))
        return std::nullopt;
    std::vector<std::vector<Value>> records(1, std::vector<Value>(1, std::string()));
    bool isQuoted = false;
    for (std::size_t i = 0; i < r.out.size(); ++i) {
        const char c = r.out[i];
        std::string& field = *records.back().back();
        if (isQuoted) {
            if (c == '"' && i + 1 < r.out.size() && r.out[i + 1] == '"')
                field += r.out[++i];
            else if (c == '"')
                isQuoted = false;
            else
                field += c;
        } else if (c == '"') {
            isQuoted = true;
        } else if (c == ',') {
            records.back().emplace_back(std::string());
        } else if (c == '\n') {
            records.emplace_back(1, std::string());
        } else {
            field += c;
        }
    }
    if (records.back().size() == 1 && records.back()[0]->empty())
        records.pop_back();
    if (records.empty())
        return std::nullopt;
    ExternalTable t;
    for (const Value& name : records[0])
        t.columns.push_back(*name);
    t.rows.assign(records.begin() + 1, records.end());
    return t;
}

// mdb-tables, one name per line.
inline std::vector<std::string> tablesWithMdbTools(const std::string& path)
{
    const auto r = runCommand("mdb-tables -1 " + shellQuote(path) + " 2>/dev/null");
    std::vector<std::string> names;
    if (!ranOutsideReader("mdb-tables", path, r))
        return names;
    std::size_t start = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        if (end > start)
            names.push_back(r.out.substr(start, end - start));
        start = end == std::string::npos ? r.out.size() : end + 1;
    }
    return names;
}

// Compares row by row and names the first difference, so that a mismatch in a
// large table does not print the whole table.
inline ::testing::AssertionResult sameRows(const std::vector<std::vector<Value>>& got,
                                           const std::vector<std::vector<Value>>& want)
{
    auto show = [](const std::vector<Value>& row) {
        std::string s;
        for (const Value& v : row)
            s += v ? std::string("\"").append(v->substr(0, 80)).append(v->size() > 80 ? "...\" " : "\" ") : "NULL ";
        return s;
    };
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "row " << i << " differs:\n  got  " << show(got[i])
                                                 << "\n  want " << show(want[i]);
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " rows, want " << want.size();
    return ::testing::AssertionSuccess();
}

inline std::string schemaWithMdbTools(const std::string& path)
{
    const auto r = runCommand("mdb-schema " + shellQuote(path) + " 2>/dev/null");
    return ranOutsideReader("mdb-schema", path, r) ? r.out : std::string();
}

} // namespace jettest
