// Rows split into fields: Jet4 fixed types, rows older than their table,
// and Jet3 rows past 256 bytes whose offsets need jump bytes.

#include "jet/cell_format.h"
#include "jet/page_cache.h"
#include "jet/row_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file of one header page: enough for a PageFile the formatter can hold.
std::unique_ptr<jet::PageFile> headerOnlyFile(int version)
{
    // The two versions differ in page size, 2048 bytes for Jet3 and 4096 for Jet4. The version
    // byte at 0x14 must agree with it.
    Bytes page(version == 3 ? 2048 : 4096, 0);
    page[1] = 0x01;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = version == 3 ? 0 : 1;
    auto file = jet::PageFile::openMemory(page);
    EXPECT_TRUE(file.isOk()) << file.status().toString();
    return std::move(file).value();
}

// Builds a column definition. `offsetOrSlot` goes to `fixedOffset` for a fixed column and to
// `varIndex` for a variable one; the field not chosen keeps its default.
jet::ColumnDef column(const char* name, jet::ColumnType type, std::uint16_t number,
                      std::uint16_t offsetOrSlot, std::uint16_t length, bool fixed, std::uint8_t scale = 0)
{
    jet::ColumnDef c;
    c.name = name;
    c.type = static_cast<std::uint8_t>(type);
    c.number = number;
    c.flags = fixed ? jet::kColumnFixed : 0;
    (fixed ? c.fixedOffset : c.varIndex) = offsetOrSlot;
    c.length = length;
    c.scale = scale;
    return c;
}

void append(Bytes& b, std::initializer_list<int> bytes)
{
    for (int x : bytes)
        b.push_back(static_cast<std::uint8_t>(x));
}

// Writes the low `size` bytes of `v`, lowest first. A negative value cast to unsigned keeps its
// two's complement bits, so -35000 goes in as a signed 64-bit currency would.
void appendLe(Bytes& b, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Decodes the row, then formats each field with the column at the same index, so the result
// follows the order of `def.columns`. NULL becomes "<null>", which keeps it apart from an empty
// text.
std::vector<std::string> texts(jet::PageFile& file, const jet::TableDef& def, const Bytes& row)
{
    jet::DecodedRow decoded;
    const jet::Status s = jet::decodeRow(row, def, file.format(), decoded);
    EXPECT_TRUE(s.isOk()) << s.toString();
    std::vector<std::string> out;
    // EXPECT does not stop the test, so leave here before `decoded.fields` is indexed after a
    // failed decode.
    if (!s.isOk())
        return out;
    jet::PageCache pages(file);
    jet::CodePage codePage(1252);
    const std::string table = "t";
    jet::CellFormatter formatter(pages, codePage, table);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        jet::Cell cell;
        EXPECT_TRUE(formatter.format(def.columns[i], row, decoded.fields[i], cell).isOk());
        out.push_back(cell.isNull ? "<null>" : cell.text);
    }
    return out;
}

TEST(RowRead, Jet4FixedTypesAndRowsOlderThanTheirTable)
{
    auto file = headerOnlyFile(4);
    jet::TableDef def;
    def.numVarCols = 1;
    // Fixed offsets count from the byte after the two-byte column count: 8 + 17 = 25 for the guid,
    // and 25 + 16 = 41 for "added", which is where this row's fixed data ends. The Booleans take
    // no bytes there, as their value is their mask bit.
    def.columns = {
        column("cur", jet::ColumnType::Currency, 0, 0, 8, true),
        column("num", jet::ColumnType::Numeric, 1, 8, 17, true, 2),
        column("guid", jet::ColumnType::Guid, 2, 25, 16, true),
        column("yes", jet::ColumnType::Boolean, 3, 0, 1, true),
        column("no", jet::ColumnType::Boolean, 4, 0, 1, true),
        column("name", jet::ColumnType::Text, 5, 0, 20, false),
        column("added", jet::ColumnType::Long, 6, 41, 4, true), // added after the row was written
    };
    Bytes row;
    appendLe(row, 6, 2);                                  // six columns: the row predates "added"
    appendLe(row, static_cast<std::uint64_t>(-35000), 8); // -3.5
    append(row, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x39, 0, 0}); // sign, then words high to low
    append(row, {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 1, 2, 3, 4, 5, 6, 7, 0xAB});
    const std::size_t nameStart = row.size();
    // The FF FE prefix marks compressed text, with one byte for each of these characters.
    append(row, {0xFF, 0xFE, 'A', 'c', 'c'});
    // The size is taken before the append, so EOD is 43 + 5 = 48, the byte just after the name.
    appendLe(row, row.size(), 2); // EOD
    appendLe(row, nameStart, 2);  // slot 0
    appendLe(row, 1, 2);          // one var slot
    append(row, {0b00101111});    // cur, num, guid, yes, name present; no = false
    // The value is 0x3930 in the lowest word: 14640 -> "146.40" with scale 2.
    EXPECT_EQ(texts(*file, def, row),
              (std::vector<std::string>{"-3.5000", "-146.40", "{12345678-1234-5678-0102-0304050607AB}", "1",
                                        "0", "Acc", "<null>"}));
}

// Builds a Jet3 row the way the format asks writers to: one-byte offsets,
// and a jump byte for every 256 bytes, padded with 0xFF dummies to
// J = (length - 1) / 256 bytes.
Bytes jet3Row(const std::vector<std::string>& values, std::uint8_t mask)
{
    // The row is put together as column count, values, offsets from last to first, jump bytes,
    // slot count and mask. Offsets count from the row start, so the first value begins at 1.
    const std::size_t n = values.size();
    Bytes data{static_cast<std::uint8_t>(n)};
    std::vector<std::size_t> offsets;
    for (const std::string& v : values) {
        offsets.push_back(data.size());
        data.insert(data.end(), v.begin(), v.end());
    }
    const std::size_t eod = data.size();
    offsets.push_back(eod);
    std::size_t jumps = 0;
    // Jump bytes lengthen the row and may thereby call for another one, so repeat until the number
    // settles. With lengths 120, 120 and 11, eod is 252 and (252 + 4 + 0 + 1) / 256 gives 1; with
    // that byte counted it stays 1.
    for (;;) {
        const std::size_t next = (eod + (n + 1) + jumps + 1 + 1 - 1) / 256;
        if (next == jumps)
            break;
        jumps = next;
    }
    std::vector<std::uint8_t> real;
    // For each 256-byte boundary up to eod, note the first offset entry at or past it. Lengths 20,
    // 600 and 10 give offsets 1, 21, 621 and 631, so both boundaries name entry 2: its low byte
    // 109 plus 2 * 256 is 621 again. The search ends at eod at the latest, since 256 * k never
    // exceeds it.
    for (std::size_t k = 1; k <= eod / 256; ++k) {
        std::size_t entry = 0;
        while (offsets[entry] < 256 * k)
            ++entry;
        real.push_back(static_cast<std::uint8_t>(entry));
    }
    Bytes row = data;
    for (std::size_t i = n + 1; i-- > 0;)
        row.push_back(static_cast<std::uint8_t>(offsets[i] & 0xFF));
    // Dummies go before the real jump bytes, which are reversed too, so the jump for the first
    // boundary lies next to the slot count.
    for (std::size_t d = real.size(); d < jumps; ++d)
        row.push_back(0xFF);
    for (std::size_t i = real.size(); i-- > 0;)
        row.push_back(real[i]);
    row.push_back(static_cast<std::uint8_t>(n));
    row.push_back(mask);
    EXPECT_EQ((row.size() - 1) / 256, jumps);
    return row;
}

TEST(RowRead, Jet3OffsetsPast256BytesUseJumpBytes)
{
    auto file = headerOnlyFile(3);
    jet::TableDef def;
    def.numVarCols = 3;
    def.columns = {column("a", jet::ColumnType::Text, 0, 0, 255, false),
                   column("b", jet::ColumnType::Text, 1, 1, 255, false),
                   column("c", jet::ColumnType::Text, 2, 2, 255, false)};
    struct Case
    {
        const char* name;
        std::size_t a, b, c;
    };
    // The last three cases need one dummy each. For 255, 255 and 255 the row calls for three jump
    // bytes, but eod = 766 passes only two boundaries.
    const Case cases[] = {
        {"short row, no jumps", 10, 20, 30},
        {"second value starts past 256", 250, 40, 5},
        {"a value crosses two boundaries", 20, 600, 10},
        {"every value past a boundary", 255, 255, 255},
        {"a dummy jump byte", 120, 120, 11},
        {"data ends just before 256", 100, 100, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> values{std::string(c.a, 'a'), std::string(c.b, 'b'),
                                              std::string(c.c, 'c')};
        EXPECT_EQ(texts(*file, def, jet3Row(values, 0x07)), values);
    }
}

TEST(RowRead, FieldsOutsideTheRowAreRefused)
{
    auto file = headerOnlyFile(4);
    jet::TableDef def;
    def.numVarCols = 1;
    def.columns = {column("id", jet::ColumnType::Long, 0, 0, 4, true),
                   column("name", jet::ColumnType::Text, 1, 0, 20, false)};
    struct Case
    {
        const char* name;
        Bytes row;
    };
    // Each row breaks one bound. The id needs bytes 2 to 5 while the offsets begin at byte 4; EOD
    // is 64 in a row of 13 bytes; slot 0 starts at 8, after EOD at 6; and 0x7FFF slots need 32768
    // * 2 = 65536 offset bytes, a size that would wrap to 0 in 16 bits.
    const Case cases[] = {
        {"empty row", {}},
        {"fixed value past the row", {2, 0, 1, 2, 6, 0, 6, 0, 1, 0, 0x01}},
        {"variable offset past the data", {2, 0, 1, 0, 0, 0, 0x40, 0, 6, 0, 1, 0, 0x03}},
        {"inverted offsets", {2, 0, 1, 0, 0, 0, 'x', 0, 6, 0, 8, 0, 1, 0, 0x03}},
        {"var count larger than the row", {2, 0, 1, 0, 0, 0, 0xFF, 0x7F, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jet::DecodedRow decoded;
        const jet::Status s = jet::decodeRow(c.row, def, file->format(), decoded);
        EXPECT_EQ(s.code(), jet::Status::Code::Corrupt) << s.toString();
    }
}

} // namespace
