// Text as stored: Jet4 UCS-2 in both forms, Jet3 code pages; and the text
// forms of numbers and dates.

#include "jet/cell_format.h"
#include "jet/condition.h"
#include "jet/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TextRead, Jet4ValuesDecodeInBothForms)
{
    struct Case
    {
        const char* name;
        Bytes stored;
        std::string text;
    };
    const Case cases[] = {
        {"plain UTF-16", {0x41, 0x00, 0x65, 0x65}, "A\xE6\x95\xA5"},
        {"compressed", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        {"compressed Latin-1", {0xFF, 0xFE, 0xE9, 't', 0xE9}, "\xC3\xA9t\xC3\xA9"},
        {"mixed runs",
         {0xFF, 0xFE, 'a', 'b', 'c', 0x00, 0xE5, 0x65, 0x2C, 0x67, 0x00, 'd', 'e', 'f'},
         "abc日本def"},
        {"ends uncompressed", {0xFF, 0xFE, 'x', 0x00, 0xE5, 0x65}, "x日"},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"lone surrogate",
         {0x3D, 0xD8, 0x41, 0x00},
         "\xEF\xBF\xBD"
         "A"},
        {"odd last byte dropped", {0x41, 0x00, 0x42}, "A"},
        {"bare marker", {0xFF, 0xFE}, ""},
        {"empty", {}, ""},
        {"replacement character stored",
         {0xFD, 0xFF, 0x41, 0x00},
         "\xEF\xBF\xBD"
         "A"},
    };
    // Texts a selection may ask for that differ from the stored ones late,
    // early, at a run switch, or only once decoded.
    const std::vector<std::string> alsoAsked = {
        "abc日本dex", "abx日本def", "abc", "abc日", "x", "xy", "日", "A", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"};
    jet::ColumnDef textColumn;
    textColumn.type = static_cast<std::uint8_t>(jet::ColumnType::Text);
    jet::CodePage codePage(1252);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jet::decodeJet4Text(c.stored), c.text);
        // A selection's shortcuts on the stored bytes agree with decoding,
        // whatever is asked for.
        std::vector<std::string> asked = alsoAsked;
        for (const Case& other : cases)
            asked.push_back(other.text);
        const jet::FieldRef field{false, false, 0, static_cast<std::uint16_t>(c.stored.size())};
        for (const std::string& wanted : asked) {
            const jet::ConditionMatcher matcher(textColumn, 0, jet::FieldSpot{}, wanted, false, codePage);
            EXPECT_EQ(matcher.matchesText(c.stored, field), std::optional<bool>(c.text == wanted)) << wanted;
        }
        // The selection's comparison agrees with decoding, and rejects near misses.
        auto units = jet::utf8ToUtf16(c.text);
        ASSERT_TRUE(units.isOk());
        EXPECT_TRUE(jet::jet4TextEquals(c.stored, *units));
        EXPECT_FALSE(jet::jet4TextEquals(c.stored, *units + u"x"));
        if (!units->empty()) {
            EXPECT_FALSE(jet::jet4TextEquals(c.stored, std::u16string_view(*units).substr(1)));
        }
    }
}

TEST(TextRead, Jet4EncodingCompressesOnlyWhereEveryReaderAgrees)
{
    struct Case
    {
        const char* text;
        bool compressed;
    };
    const Case cases[] = {
        {"Lesson1", true},     {"ab", false},             // two characters or fewer stay plain
        {"caf\xC3\xA9", true}, {"x\xE4\xB8\x80y", false}, // U+4E00 has a zero low byte
        {"日本語", false},     {"\xF0\x9F\x98\x80 ok", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto stored = jet::encodeJet4Text(c.text, true);
        ASSERT_TRUE(stored.isOk());
        EXPECT_EQ(stored->size() >= 2 && (*stored)[0] == 0xFF && (*stored)[1] == 0xFE, c.compressed);
        EXPECT_EQ(jet::decodeJet4Text(*stored), c.text);
        auto plain = jet::encodeJet4Text(c.text, false);
        ASSERT_TRUE(plain.isOk());
        EXPECT_EQ(jet::decodeJet4Text(*plain), c.text);
    }
    EXPECT_EQ(jet::encodeJet4Text("bad \xC3", true).status().code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(jet::encodeJet4Text("\xED\xA0\x80", true).status().code(), jet::Status::Code::InvalidArgument);
}

TEST(TextRead, CodePagesConvertBothWays)
{
    jet::CodePage gbk(936);
    EXPECT_EQ(gbk.number(), 936);
    const Bytes zhongwen{0xD6, 0xD0, 0xCE, 0xC4};
    EXPECT_EQ(gbk.decode(zhongwen), "中文");
    // A broken lead byte loses itself only.
    EXPECT_EQ(gbk.decode(Bytes{'a', 0xFF, 0xD6, 0xD0}), "a\xEF\xBF\xBD中");
    auto back = gbk.encode("Lesson1  家庭问候");
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(gbk.decode(*back), "Lesson1  家庭问候");
    EXPECT_EQ(gbk.encode("\xF0\x9F\x98\x80").status().code(), jet::Status::Code::InvalidArgument);

    jet::CodePage western(1252);
    EXPECT_EQ(western.decode(Bytes{'U', 'm', 's', 0xE4, 't', 'z', 'e'}), "Umsätze");
    jet::CodePage unknown(99999);
    EXPECT_EQ(unknown.number(), 1252);
}

TEST(TextRead, DatesPrintAsCalendarTimes)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {44532.0, "2021-12-02 00:00:00"},
        {-728.0, "1898-01-01 00:00:00"},
        {2958101.0, "9999-01-01 00:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {0.5, "1899-12-30 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"}, // negative days keep a positive time of day
        {40000.75, "2009-07-06 18:00:00"},
        {1.0 + 86399.6 / 86400.0, "1900-01-01 00:00:00"}, // rounds into the next day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jet::formatDateTime(c.value), c.text);
    }
}

// Shortest exact digits, placed as JavaScript (and so mdb-reader) prints
// numbers: plain from 1e-6 up to below 1e21, exponent form outside.
TEST(TextRead, NumbersPrintShortestAndPlain)
{
    struct DoubleCase
    {
        double value;
        const char* text;
    };
    const DoubleCase doubles[] = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {15000000000.0, "15000000000"},
        {0.0, "0"},
        {123456789.125, "123456789.125"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"}, // digits past the shortest ones are zeros
        {1e21, "1e+21"},
        {1.2345678901234567e21, "1.2345678901234568e+21"}, // as long as its plain form: still exponent
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.000001, "0.000001"},
        {-0.0000015, "-0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1.2345e-8, "1.2345e-8"}, // no zero-padded exponent
        {5e-324, "5e-324"},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jet::formatDouble(c.value), c.text);
    }

    struct SingleCase
    {
        float value;
        const char* text;
    };
    const SingleCase singles[] = {
        {0.15f, "0.15"},     {16.8f, "16.8"}, {1e30f, "1e+30"}, {3.4028235e38f, "3.4028235e+38"},
        {1.5e-7f, "1.5e-7"},
    };
    for (const SingleCase& c : singles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jet::formatSingle(c.value), c.text);
    }
}

} // namespace
