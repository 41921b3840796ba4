#pragma once

// Builds a new Jet4 (Access 2000) database that mdbtools and mdb-reader read.

#include "jet/database.h"

#include <optional>
#include <string>
#include <vector>

namespace jet {

struct ColumnSpec
{
    std::string name;
    ColumnType type = ColumnType::Text;
    int length = 0; // Text: characters (0 = 255); ignored for the other types
};

struct TableSpec
{
    std::string name;
    std::vector<ColumnSpec> columns;
    // Values "as text" in the forms Cell uses (UTF-8 text, decimal numbers,
    // "1"/"0", "YYYY-MM-DD HH:MM:SS"); nullopt is NULL.
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// Writes a new file (replacing any file at `path`); durable when it returns Ok.
Status buildDatabase(const std::string& path, const std::vector<TableSpec>& tables);
Result<std::vector<std::uint8_t>> buildDatabaseImage(const std::vector<TableSpec>& tables);

} // namespace jet
