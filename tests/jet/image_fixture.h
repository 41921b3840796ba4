#pragma once

// Small databases built by our own builder, held in memory, with the page
// numbers a test needs to damage or rewrite them.

#include "jet/builder.h"
#include "jet/cursor.h"
#include "jet/database_impl.h"
#include "jet/usage_map.h"

#include "image_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jettest {

inline std::unique_ptr<jet::Database> openImage(const std::vector<std::uint8_t>& image)
{
    auto db = jet::Database::openMemory(image);
    EXPECT_TRUE(db.isOk()) << db.status().toString();
    return db.isOk() ? std::move(db).value() : nullptr;
}

inline TableLayout layoutOf(const std::vector<std::uint8_t>& image, const std::string& table)
{
    std::string failure;
    auto layout = readLayout(image, table, failure);
    EXPECT_TRUE(layout.has_value()) << failure;
    return layout.value_or(TableLayout{});
}

inline std::vector<std::uint8_t> buildImage(const std::vector<jet::TableSpec>& tables)
{
    auto image = jet::buildDatabaseImage(tables);
    EXPECT_TRUE(image.isOk()) << image.status().toString();
    return image.isOk() ? std::move(image).value() : std::vector<std::uint8_t>{};
}

// Two tables: a course list and notes whose memo needs a chain of LVAL rows.
inline std::vector<jet::TableSpec> courseTables()
{
    jet::TableSpec kecheng{"kecheng",
                           {{"kecheng", jet::ColumnType::Text, 50}, {"kb", jet::ColumnType::Text, 50}},
                           {{std::string("Lesson1  家庭问候"), std::string("Lesson1")},
                            {std::string("Lesson2  购物"), std::string("Lesson2")},
                            {std::string("Lesson3  交通"), std::string("Lesson3")}}};
    std::string longNote;
    for (int i = 0; i < 3000; ++i)
        longNote += "长";
    jet::TableSpec notes{"notes",
                         {{"id", jet::ColumnType::Long, 0}, {"note", jet::ColumnType::Memo, 0}},
                         {{std::string("1"), std::string("short")}, {std::string("2"), longNote}}};
    return {kecheng, notes};
}

} // namespace jettest
