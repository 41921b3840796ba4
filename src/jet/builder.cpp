/*
 * Builds a complete Jet4 database from table descriptions and their rows, first as page buffers in
 * memory, then as a file on disk. layoutTable turns column specs into offsets and slots, encodeRow
 * turns each row into bytes by that layout, and PageFiller places the bytes on pages of one shared
 * Image. MapWriter then records which pages each table owns, and tdefPage writes definitions that
 * point at those map rows. The order matters: page 1, page 2 and each table's TDEF page are
 * reserved empty, because their numbers are used before their contents can be known.
 */
#include "jet/builder.h"

#include "jet/rc4.h"
#include "jet/text_codec.h"
#include "jet/update_encode.h"
#include "jet/update_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <unistd.h>

// Page plan of a built file (Jet4):
//   0        header
//   1        database page map (row 0: set bit = free page)
//   2        TDEF of MSysObjects (both readers look for the catalog there)
//   3...     per table: its TDEF, then its data and LVAL pages as rows fill them
//   then     MSysObjects data pages, then the pages holding usage-map rows
// The TDEFs are written last, once every map row has its place.

namespace jet {
namespace {

using namespace write;

constexpr std::uint32_t kTdefMagic = 1625;
constexpr std::uint32_t kTablesContainerId = 0x0F000001;
constexpr std::uint32_t kSystemObjectFlags = 0x80000000;
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint16_t kCodePageLatin1 = 1252;
// Usage maps cover this many pages past the end of the built file, so that an
// update can append pages without rewriting the map rows.
constexpr std::size_t kMapSlackPages = 4096;
// Floor for a bitmap's size: 64 bytes cover 512 pages.
constexpr std::size_t kMinMapBitmapBytes = 64;
// The region runs from 0x18 to 0x97 of the header page, and headerPage encrypts it as a whole.
constexpr std::size_t kPageHeaderRegionStart = 0x18;
constexpr std::size_t kPageHeaderRegionSize = 128;

// `number` is the column's index in the specs, and so also in TableLayout::columns and in each
// row's values. tdefLength counts bytes, so a Text column of 50 characters has 100; it stays 0 for
// Memo and OLE.
struct ColumnLayout
{
    std::string name;
    ColumnType type = ColumnType::Text;
    unsigned number = 0;
    unsigned varSlot = 0;     // variable columns only
    unsigned fixedOffset = 0; // fixed columns only
    unsigned tdefLength = 0;
    bool isFixed = false;
    std::uint8_t extraFlags = 0;
};

// While the layout is being made, varColumns is the next free variable slot and fixedBytes the
// next free fixed offset; afterwards they are the totals that encodeRow sizes its buffers by.
struct TableLayout
{
    std::string name;
    std::vector<ColumnLayout> columns;
    unsigned varColumns = 0;
    std::size_t fixedBytes = 0;
    bool isSystem = false;
};

bool isLongValue(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::Ole; }

// Works byte by byte, for comparing names without regard to case. The lambda takes unsigned char
// because tolower is undefined for negative values, which the bytes of UTF-8 names can be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Checks a table's specs and gives each column its place. Columns keep the order of the specs;
// only the variable slots are numbered differently. For Memo, Text, Long the Text column gets slot
// 0, the Memo slot 1, and the Long no slot but fixed offset 0.
Result<TableLayout> layoutTable(const std::string& name, const std::vector<ColumnSpec>& specs, bool isSystem)
{
    static const std::set<ColumnType> kWritable = {ColumnType::Boolean, ColumnType::Byte,   ColumnType::Integer,
                                                   ColumnType::Long,    ColumnType::Currency, ColumnType::Single,
                                                   ColumnType::Double,  ColumnType::DateTime, ColumnType::Text,
                                                   ColumnType::Memo,    ColumnType::Binary, ColumnType::Ole};
    // The limit counts UTF-8 bytes: 64 characters of up to three bytes each.
    if (name.empty() || name.size() > 64 * 3)
        return Status::invalidArgument("table name \"" + name + "\" is empty or too long");
    if (specs.empty() || specs.size() > 255)
        return Status::invalidArgument("table " + name + " needs 1 to 255 columns");
    TableLayout t;
    t.name = name;
    t.isSystem = isSystem;
    std::set<std::string> seen;
    // Long-value slots go after the ordinary variable columns, as Access does.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass checks and creates every column and numbers the ordinary variable ones;
        // the second only numbers the long-value ones, so it can rely on t.columns[i] existing.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const ColumnSpec& s = specs[i];
            if (pass == 0) {
                if (!kWritable.count(s.type))
                    return Status::unsupported("column " + s.name + " of table " + name + " has a type the builder cannot write");
                // Names that differ only in the case of ASCII letters count as repeated, since the
                // set holds them lowered.
                if (s.name.empty() || !seen.insert(lower(s.name)).second)
                    return Status::invalidArgument("column name \"" + s.name + "\" of table " + name + " is empty or repeated");
                if (s.type == ColumnType::Text && (s.length < 0 || s.length > 255))
                    return Status::invalidArgument("text column " + s.name + " of table " + name + " must hold 1 to 255 characters");
                ColumnLayout c;
                c.name = s.name;
                c.type = s.type;
                c.number = unsigned(i);
                if (const auto size = fixedSize(s.type)) {
                    c.isFixed = true;
                    c.fixedOffset = unsigned(t.fixedBytes);
                    c.tdefLength = s.type == ColumnType::Boolean ? 1 : unsigned(*size);
                    t.fixedBytes += *size;
                } else if (s.type == ColumnType::Text) {
                    // A length of 0 stands for the maximum, 255 characters or 510 bytes.
                    c.tdefLength = 2 * unsigned(s.length == 0 ? 255 : s.length);
                    c.extraFlags = 0x01; // compressed unicode allowed
                } else if (s.type == ColumnType::Binary) {
                    c.tdefLength = unsigned(s.length == 0 ? 255 : s.length);
                }
                t.columns.push_back(c);
            } else if (!t.columns[i].isFixed && isLongValue(s.type) == (pass == 1)) {
                t.columns[i].varSlot = t.varColumns++;
            }
            if (pass == 0 && !t.columns[i].isFixed && !isLongValue(s.type))
                t.columns[i].varSlot = t.varColumns++;
        }
    }
    return t;
}

// Page images and the bookkeeping of pages still taking rows.
class Image
{
public:
    const PageFormat f = pageFormat(4);
    std::vector<Buffer> pages;

    // The index a page gets here is its page number in the file. Pages are only ever appended, so
    // the numbers a filler collects are ascending, which MapWriter::mapOf relies on.
    PageNo add(Buffer page)
    {
        pages.push_back(std::move(page));
        return PageNo(pages.size() - 1);
    }
};

// Appends rows of one owner, opening new data pages as they fill.
class PageFiller
{
public:
    // Several fillers share one image, so the pages of one owner need not be adjacent. The image
    // must outlive the filler.
    PageFiller(Image& image, std::uint32_t owner) : m_image(image), m_owner(owner) {}

    // Looks at the newest page only; gaps left on earlier pages are not filled. The returned
    // pointer goes into image.pages and is good only until the next page is added, which may move
    // the buffers.
    Result<std::pair<PageNo, Buffer*>> pageWithRoom(std::size_t rowLength)
    {
        if (m_pages.empty() || !hasRoomFor(m_image.f, m_image.pages[m_pages.back()], rowLength)) {
            // Four bytes are set aside, two for the page's row count and two for the row's own
            // offset entry. A row that fails this would not fit even on an empty page, so it is
            // refused before one is opened.
            if (rowLength + 2 > m_image.f.pageSize - m_image.f.rowCountOffset - 2)
                return Status::invalidArgument("row of " + std::to_string(rowLength) + " bytes is larger than a page");
            m_pages.push_back(m_image.add(newDataPage(m_image.f, m_owner)));
        }
        return std::pair{m_pages.back(), &m_image.pages[m_pages.back()]};
    }

    // Returns the row's page and row number packed into one value. The result of appendRow is used
    // unchecked because pageWithRoom has just made sure of the room.
    Result<std::uint32_t> append(std::span<const std::uint8_t> row)
    {
        auto target = pageWithRoom(row.size());
        if (!target.isOk())
            return target.status();
        return packRowPointer(target->first, *appendRow(m_image.f, *target->second, row));
    }

    const std::vector<PageNo>& pages() const { return m_pages; }
    // A page counts as having room when a row of 32 bytes would still fit; fuller ones are left
    // out of the free map.
    std::vector<PageNo> pagesWithRoom() const
    {
        std::vector<PageNo> out;
        for (PageNo p : m_pages)
            if (hasRoomFor(m_image.f, m_image.pages[p], 32))
                out.push_back(p);
        return out;
    }

private:
    Image& m_image;
    std::uint32_t m_owner;
    std::vector<PageNo> m_pages;
};

using Value = std::optional<std::string>;

// One row image; long values go to LVAL pages from `lval` (one filler per
// long-value column) unless short enough to stay in the row.
Result<Buffer> encodeRow(const PageFormat& f, const TableLayout& t, const std::vector<Value>& values,
                        std::vector<PageFiller>* lval, std::size_t rowIndex)
{
    auto context = [&](const ColumnLayout& c) {
        return " (table " + t.name + ", row " + std::to_string(rowIndex + 1) + ", column " + c.name + ")";
    };
    if (values.size() != t.columns.size())
        return Status::invalidArgument("row " + std::to_string(rowIndex + 1) + " of table " + t.name + " has "
                                       + std::to_string(values.size()) + " values for "
                                       + std::to_string(t.columns.size()) + " columns");
    // The first attempt keeps short long values inside the row. If the row comes out too long, the
    // second sends them all to LVAL pages, leaving less in the row.
    for (bool mayInline : {true, false}) {
        RowParts parts;
        parts.columnCount = unsigned(t.columns.size());
        parts.fixedArea.assign(t.fixedBytes, 0);
        parts.varData.resize(t.varColumns);
        // One bit per column, rounded up to whole bytes: 17 columns take 3 bytes. A set bit means
        // the column has a value.
        parts.nullMask.assign((t.columns.size() + 7) / 8, 0);
        parts.hasVarTrailer = t.varColumns > 0;
        std::size_t lvalIndex = 0;
        bool wroteLongValue = false;
        for (const ColumnLayout& c : t.columns) {
            const Value& v = values[c.number];
            // Counted before the null check below, so that a null memo still uses up its index and
            // later columns keep their own fillers.
            const std::size_t thisLval = isLongValue(c.type) ? lvalIndex++ : 0;
            if (c.type == ColumnType::Boolean) {
                // A boolean has no bytes of its own in the row: its value is the null-mask bit. A
                // missing value and false therefore both leave the bit clear and read back the
                // same.
                const bool isTrue = v && (*v == "1" || lower(*v) == "true" || *v == "-1");
                if (v && !isTrue && *v != "0" && lower(*v) != "false")
                    return Status::invalidArgument("\"" + *v + "\" is not a boolean" + context(c));
                setNullBit(parts.nullMask, c.number, isTrue);
                continue;
            }
            // A null leaves its mask bit clear, its fixed bytes zero and its variable entry empty.
            if (!v)
                continue;
            setNullBit(parts.nullMask, c.number, true);
            if (c.isFixed) {
                auto bytes = encodeFixedValue(c.type, *v);
                if (!bytes.isOk())
                    return Status(bytes.status().code() == Status::Code::InvalidArgument
                                      ? Status::invalidArgument(bytes.status().message() + context(c))
                                      : Status::unsupported(bytes.status().message() + context(c)));
                std::copy(bytes->begin(), bytes->end(), parts.fixedArea.begin() + c.fixedOffset);
                continue;
            }
            Buffer data;
            if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
                auto text = utf8ToUtf16(*v);
                if (!text.isOk())
                    return Status::invalidArgument(text.status().message() + context(c));
                // The limit is checked on UTF-16 units, two bytes each, and not on the encoded
                // bytes, which may be compressed. With tdefLength 510, 255 units pass and 256 (512
                // bytes) are refused.
                if (c.type == ColumnType::Text && text->size() * 2 > c.tdefLength)
                    return Status::invalidArgument("text of " + std::to_string(text->size()) + " characters is longer than "
                                                   + std::to_string(c.tdefLength / 2) + context(c));
                auto encoded = encodeJet4Value(*v, c.type == ColumnType::Memo);
                if (!encoded.isOk())
                    return Status::invalidArgument(encoded.status().message() + context(c));
                data = std::move(*encoded);
            } else {
                data.assign(v->begin(), v->end()); // binary and OLE: the bytes as given
                if (c.type == ColumnType::Binary && data.size() > c.tdefLength)
                    return Status::invalidArgument("binary value is longer than its column" + context(c));
            }
            if (isLongValue(c.type)) {
                const bool isShort = data.size() <= kInlineLongValueMax;
                // Records that this attempt put something on LVAL pages. Such an attempt is not
                // repeated, as a second one would append the same value again.
                if (!isShort || !mayInline)
                    wroteLongValue = true;
                auto field = writeLongValue(f, data, mayInline, [&](std::span<const std::uint8_t> row) {
                    return (*lval)[thisLval].append(row);
                });
                if (!field.isOk())
                    return Status(field.status().code() == Status::Code::InvalidArgument
                                      ? Status::invalidArgument(field.status().message() + context(c))
                                      : field.status());
                data = std::move(*field);
            }
            // Stored by slot, not by column order, because long values take the last slots
            // wherever they stand among the columns.
            parts.varData[c.varSlot] = std::move(data);
        }
        Buffer row = joinRow(f, parts);
        if (row.size() <= f.maxRowSize)
            return row;
        if (!mayInline || wroteLongValue)
            break; // moving short memos out of the row cannot help enough
    }
    return Status::invalidArgument("row " + std::to_string(rowIndex + 1) + " of table " + t.name
                                   + " is longer than a data page holds");
}

// Packed row pointers, as PageFiller::append returns them, to the two usage-map rows: all pages
// owned, and those of them with room.
struct MapRef
{
    std::uint32_t owned = 0;
    std::uint32_t free = 0;
};

// What tdefPage needs to know of a table. The maps are filled in after all rows are placed, and
// lvalMaps must have one entry for each Memo or OLE column.
struct BuiltTable
{
    TableLayout layout;
    PageNo tdefPage = 0;
    std::size_t rowCount = 0;
    MapRef maps;
    std::vector<MapRef> lvalMaps; // per long-value column, in column order
};

// Places usage-map rows on holder pages (owner 0).
class MapWriter
{
public:
    explicit MapWriter(Image& image) : m_image(image), m_filler(image, 0) {}

    // A map of `pages` whose range reaches `coverEnd` (exclusive) where one
    // map row can; Unsupported when the pages themselves span more than that.
    Result<Buffer> mapOf(const std::vector<PageNo>& pages, std::size_t coverEnd) const
    {
        // Five bytes of the map row precede its bitmap, so the bitmap gets the rest of the longest
        // row.
        const std::size_t maxBytes = m_image.f.maxRowSize - 5;
        const PageNo start = pages.empty() ? 0 : pages.front();
        // Compares the byte index of the last page's bit with the bitmap size. This needs `pages`
        // in ascending order, so that front and back are the lowest and highest.
        if (!pages.empty() && (pages.back() - start) / 8 >= maxBytes)
            return Status::unsupported("pages " + std::to_string(start) + " to " + std::to_string(pages.back())
                                       + " are too far apart for an inline usage map");
        const std::size_t bits = coverEnd > start ? coverEnd - start : 0;
        // For pages starting at 3 and a coverEnd of 4106, 4103 bits are wanted, which makes 513
        // bytes. An empty list starts at page 0 instead and gets 514.
        Buffer map = newUsageMap(start, std::min(maxBytes, std::max(kMinMapBitmapBytes, (bits + 7) / 8)));
        for (PageNo p : pages)
            setMapBit(map, p, true);
        return map;
    }

    Result<std::uint32_t> place(const Buffer& map) { return m_filler.append(map); }

private:
    Image& m_image;
    PageFiller m_filler;
};

// The name is prefixed with its length in bytes, not characters: "Name" is written as 8 and then
// four 16-bit units.
void putName(Buffer& out, const std::string& utf8)
{
    const auto units = utf8ToUtf16(utf8);
    const std::u16string name = units.isOk() ? *units : std::u16string();
    append16(out, std::uint32_t(name.size() * 2));
    for (char16_t u : name)
        append16(out, u);
}

// Lays out a 63-byte head, a 25-byte entry per column, then the names in the same order, then the
// map pointers of long-value columns and an end mark. Everything must fit one page, so wide tables
// fail here although layoutTable accepts up to 255 columns: the entries of 255 would take 6375
// bytes.
Result<Buffer> tdefPage(const PageFormat& f, const BuiltTable& t)
{
    const TableLayout& l = t.layout;
    Buffer d(63, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    put32(d, 12, kTdefMagic);
    put32(d, 16, std::uint32_t(t.rowCount));
    d[40] = l.isSystem ? 'S' : 'N';
    put16(d, 41, std::uint32_t(l.columns.size()));
    put16(d, 43, l.varColumns);
    put16(d, 45, std::uint32_t(l.columns.size()));
    put32(d, 55, t.maps.owned);
    put32(d, 59, t.maps.free);
    for (const ColumnLayout& c : l.columns) {
        Buffer e(25, 0);
        e[0] = std::uint8_t(c.type);
        put32(e, 1, kTdefMagic);
        put16(e, 5, c.number);
        put16(e, 7, c.isFixed ? 0 : c.varSlot);
        put16(e, 9, c.number);
        if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
            put16(e, 11, kGeneralSortOrder);
        // Bit 0x01 marks a fixed column, 0x02 is set on every column, and 0x10 marks those of the
        // system table.
        e[15] = std::uint8_t((c.isFixed ? 0x01 : 0x00) | 0x02 | (l.isSystem ? 0x10 : 0x00));
        e[16] = c.extraFlags;
        put16(e, 21, c.isFixed ? c.fixedOffset : 0);
        put16(e, 23, c.tdefLength);
        d.insert(d.end(), e.begin(), e.end());
    }
    for (const ColumnLayout& c : l.columns)
        putName(d, c.name);
    // lvalMaps has no column numbers of its own, so this walk must meet the long-value columns in
    // the order in which the maps were added.
    std::size_t lvalIndex = 0;
    for (const ColumnLayout& c : l.columns) {
        if (!isLongValue(c.type))
            continue;
        const MapRef& m = t.lvalMaps[lvalIndex++];
        append16(d, c.number);
        append32(d, m.owned);
        append32(d, m.free);
    }
    append16(d, 0xFFFF);
    if (d.size() > f.pageSize)
        return Status::unsupported("definition of table " + l.name + " does not fit one page");
    // Taken before the page is padded, while d holds only the definition. A table with one Text
    // column called "Name" has 63 + 25 + 10 + 2 = 100 bytes.
    put32(d, 8, std::uint32_t(d.size()));
    put16(d, 2, std::uint32_t(f.pageSize - d.size() - 8));
    d.resize(f.pageSize, 0);
    return d;
}

Buffer headerPage(const PageFormat& f)
{
    Buffer p(f.pageSize, 0);
    p[1] = 0x01;
    const char kEngine[] = "Standard Jet DB";
    // sizeof includes the closing zero, so the 16 bytes fill offsets 4 to 19, right up to the
    // version byte at 0x14.
    std::memcpy(&p[4], kEngine, sizeof kEngine);
    p[0x14] = 0x01; // Jet4
    // Fixed plaintext that Access files carry at the start of the region.
    static constexpr std::uint8_t kRegionStart[] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                                    3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::copy(std::begin(kRegionStart), std::end(kRegionStart), p.begin() + kPageHeaderRegionStart);
    put16(p, 0x3C, kCodePageLatin1);
    put16(p, 0x6E, kGeneralSortOrder);
    // Database key 0 (pages not encoded), creation date 0.0 and so a zero
    // password mask: the file is the same for the same input.
    static constexpr std::uint8_t kHeaderKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    // Has to come after every write between 0x18 and 0x97. The code page at 0x3C and the sort
    // order at 0x6E lie in that range and would otherwise stay in plain text.
    rc4Apply(kHeaderKey, std::span(p).subspan(kPageHeaderRegionStart, kPageHeaderRegionSize));
    return p;
}

// catalogRow fills columns by position, so the order here and the indexes there must change
// together. Name, Owner, ForeignName and RmtInfoShort take variable slots 0 to 3, and the seven
// Memo and OLE columns follow from slot 4. The specs are constants that layoutTable accepts, so
// its result is taken without a check.
TableLayout catalogLayout()
{
    const std::vector<ColumnSpec> specs = {
        {"Id", ColumnType::Long, 0},           {"ParentId", ColumnType::Long, 0},  {"Name", ColumnType::Text, 255},
        {"Type", ColumnType::Integer, 0},      {"DateCreate", ColumnType::DateTime, 0},
        {"DateUpdate", ColumnType::DateTime, 0}, {"Owner", ColumnType::Binary, 0}, {"Flags", ColumnType::Long, 0},
        {"Database", ColumnType::Memo, 0},     {"Connect", ColumnType::Memo, 0},   {"ForeignName", ColumnType::Text, 255},
        {"RmtInfoShort", ColumnType::Binary, 0}, {"RmtInfoLong", ColumnType::Ole, 0}, {"Lv", ColumnType::Ole, 0},
        {"LvProp", ColumnType::Ole, 0},        {"LvModule", ColumnType::Ole, 0},   {"LvExtra", ColumnType::Ole, 0},
    };
    return std::move(layoutTable("MSysObjects", specs, true).value());
}

// A table's id is the number of its TDEF page, which is how a reader gets from the name to the
// definition. Columns not set here stay null.
std::vector<Value> catalogRow(std::uint32_t id, const std::string& name, std::uint32_t flags)
{
    std::vector<Value> row(17);
    // Long columns are signed, so the ids and flags pass through int32: 0x80000000 becomes
    // -2147483648.
    row[0] = std::to_string(std::int32_t(id));
    row[1] = std::to_string(std::int32_t(kTablesContainerId));
    row[2] = name;
    row[3] = "1"; // local table
    row[7] = std::to_string(std::int32_t(flags));
    return row;
}

Status validateNames(const std::vector<TableSpec>& tables)
{
    // Starts with the catalog's own name, lowered like the others, so that no table can take it in
    // any mix of case.
    std::set<std::string> names = {"msysobjects"};
    for (const TableSpec& t : tables)
        if (!names.insert(lower(t.name)).second)
            return Status::invalidArgument("table name \"" + t.name + "\" is repeated or reserved");
    return Status::ok();
}

} // namespace

// Returns the whole file as bytes and touches no disk. An empty table list is accepted and gives a
// database whose catalog lists only itself.
Result<std::vector<std::uint8_t>> buildDatabaseImage(const std::vector<TableSpec>& tables)
{
    if (Status s = validateNames(tables); !s.isOk())
        return s;
    Image image;
    const PageFormat& f = image.f;
    image.add(headerPage(f));
    image.add({}); // page map, written last
    image.add({}); // catalog TDEF, written last

    std::vector<BuiltTable> built;
    std::vector<std::vector<PageNo>> dataPages, dataPagesWithRoom;
    std::vector<std::vector<std::vector<PageNo>>> lvalPages, lvalPagesWithRoom;
    for (const TableSpec& spec : tables) {
        auto layout = layoutTable(spec.name, spec.columns, false);
        if (!layout.isOk())
            return layout.status();
        BuiltTable t;
        t.layout = std::move(*layout);
        // Reserved before the rows are placed, because each data page names this page as its
        // owner.
        t.tdefPage = image.add({});
        t.rowCount = spec.rows.size();
        PageFiller data(image, t.tdefPage);
        std::vector<PageFiller> lval;
        for (const ColumnLayout& c : t.layout.columns)
            if (isLongValue(c.type))
                lval.emplace_back(image, kLvalOwner);
        // encodeRow puts long values on their pages before the row itself is placed, since the row
        // holds pointers to them. A first row whose memo needs one LVAL page therefore gives TDEF
        // 3, LVAL page 4 and data page 5.
        for (std::size_t r = 0; r < spec.rows.size(); ++r) {
            auto row = encodeRow(f, t.layout, spec.rows[r], &lval, r);
            if (!row.isOk())
                return row.status();
            if (auto placed = data.append(*row); !placed.isOk())
                return placed.status();
        }
        // The page lists are copied out because the fillers end with this iteration, while the
        // maps are written only after all tables.
        dataPages.push_back(data.pages());
        dataPagesWithRoom.push_back(data.pagesWithRoom());
        lvalPages.emplace_back();
        lvalPagesWithRoom.emplace_back();
        for (const PageFiller& l : lval) {
            lvalPages.back().push_back(l.pages());
            lvalPagesWithRoom.back().push_back(l.pagesWithRoom());
        }
        built.push_back(std::move(t));
    }

    BuiltTable catalog;
    catalog.layout = catalogLayout();
    catalog.tdefPage = 2;
    PageFiller catalogData(image, catalog.tdefPage);
    std::vector<std::vector<Value>> catalogRows = {catalogRow(2, "MSysObjects", kSystemObjectFlags)};
    for (const BuiltTable& t : built)
        catalogRows.push_back(catalogRow(t.tdefPage, t.layout.name, 0));
    for (std::size_t r = 0; r < catalogRows.size(); ++r) {
        // No LVAL fillers are passed: catalogRow leaves every long-value column null, and
        // encodeRow skips nulls before it would use them.
        auto row = encodeRow(f, catalog.layout, catalogRows[r], nullptr, r);
        if (!row.isOk())
            return row.status();
        if (auto placed = catalogData.append(*row); !placed.isOk())
            return placed.status();
    }
    catalog.rowCount = catalogRows.size();

    MapWriter maps(image);
    // Counted before the map rows open pages of their own; those pages then lie within the slack.
    const std::size_t coverEnd = image.pages.size() + kMapSlackPages;
    auto placeMaps = [&](const std::vector<PageNo>& owned, const std::vector<PageNo>& withRoom) -> Result<MapRef> {
        auto ownedMap = maps.mapOf(owned, coverEnd);
        auto freeMap = maps.mapOf(withRoom, coverEnd);
        if (!ownedMap.isOk() || !freeMap.isOk())
            return ownedMap.isOk() ? freeMap.status() : ownedMap.status();
        auto o = maps.place(*ownedMap);
        if (!o.isOk())
            return o.status();
        auto fr = maps.place(*freeMap);
        if (!fr.isOk())
            return fr.status();
        return MapRef{*o, *fr};
    };
    auto catalogMaps = placeMaps(catalogData.pages(), catalogData.pagesWithRoom());
    if (!catalogMaps.isOk())
        return catalogMaps.status();
    catalog.maps = *catalogMaps;
    for (const ColumnLayout& c : catalog.layout.columns) {
        if (!isLongValue(c.type))
            continue;
        // The catalog stores no long values, yet its definition needs a pointer pair for each such
        // column, so each gets two empty maps.
        auto m = placeMaps({}, {});
        if (!m.isOk())
            return m.status();
        catalog.lvalMaps.push_back(*m);
    }
    for (std::size_t i = 0; i < built.size(); ++i) {
        auto m = placeMaps(dataPages[i], dataPagesWithRoom[i]);
        if (!m.isOk())
            return m.status();
        built[i].maps = *m;
        for (std::size_t k = 0; k < lvalPages[i].size(); ++k) {
            auto lm = placeMaps(lvalPages[i][k], lvalPagesWithRoom[i][k]);
            if (!lm.isOk())
                return lm.status();
            built[i].lvalMaps.push_back(*lm);
        }
    }

    // From here on no page is added; the reserved ones are only replaced.
    auto catalogTdef = tdefPage(f, catalog);
    if (!catalogTdef.isOk())
        return catalogTdef.status();
    image.pages[2] = std::move(*catalogTdef);
    for (const BuiltTable& t : built) {
        auto page = tdefPage(f, t);
        if (!page.isOk())
            return page.status();
        image.pages[t.tdefPage] = std::move(*page);
    }

    // Page map: every page of the file in use, every later page of its range free.
    const std::size_t pageCount = image.pages.size();
    // The cap leaves space on page 1 for the second row, whose bitmap takes kMinMapBitmapBytes.
    // For a file of 10 pages the result is 514 bytes, covering pages 0 to 4111.
    const std::size_t pageMapBytes = std::min(f.maxRowSize - 5 - kMinMapBitmapBytes - 16,
                                              (pageCount + kMapSlackPages + 7) / 8);
    Buffer pageMap = newUsageMap(0, pageMapBytes);
    // In that example bits 10 to 4111 are set, and 0 to 9 stay clear as pages in use.
    for (std::size_t p = pageCount; p < pageMapBytes * 8; ++p)
        setMapBit(pageMap, PageNo(p), true);
    Buffer page1 = newDataPage(f, 1);
    // The page map must be appended first to become row 0; the empty map after it becomes row 1.
    if (pageCount > pageMapBytes * 8 || !appendRow(f, page1, pageMap)
        || !appendRow(f, page1, newUsageMap(0, kMinMapBitmapBytes)))
        return Status::unsupported("file of " + std::to_string(pageCount) + " pages is too large for one page map");
    image.pages[1] = std::move(page1);

    std::vector<std::uint8_t> out;
    out.reserve(pageCount * f.pageSize);
    // Page numbers turn into file offsets here, so every buffer must be a full page by now. One
    // left empty would shift all pages after it.
    for (const Buffer& p : image.pages)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Status buildDatabase(const std::string& path, const std::vector<TableSpec>& tables)
{
    auto image = buildDatabaseImage(tables);
    if (!image.isOk())
        return image.status();
    // Written beside the target and renamed over it, so the old file stays
    // whole until the new one is complete on disk.
    const std::string temp = path + ".building";
    // O_TRUNC lets a leftover temporary file from an interrupted run be overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::ioError(temp + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < image->size()) {
        // write may take only part of the data, so the loop goes on from `done`; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(fd, image->data() + done, image->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first, because close and unlink can change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return Status::ioError(temp + ": " + why);
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Status::ioError(temp + ": " + why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Status::ioError(path + ": " + why);
    }
    const auto slash = path.rfind('/');
    // "a.mdb" gives ".", "/a.mdb" gives "/", and "/x/a.mdb" gives "/x".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Syncing the directory makes the rename itself last through a power loss. The new file is
    // already in place, so a failure here is not reported.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::ok();
}

} // namespace jet
