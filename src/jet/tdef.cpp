#include "jet/tdef.h"

#include "jet/text_codec.h"

#include <algorithm>
#include <set>

namespace jet {

namespace {

constexpr std::size_t kTdefLengthOffset = 8;
constexpr std::size_t kContinuationHeader = 8;
constexpr std::size_t kIndexKeySlots = 10;
constexpr std::uint16_t kNoColumn = 0xFFFF;
constexpr std::uint16_t kListEnd = 0xFFFF;

Result<std::vector<std::uint8_t>> readChain(const PageFile& file, PageNo first, const std::string& table,
                                            std::vector<PageNo>& pages)
{
    std::vector<std::uint8_t> buffer;
    std::set<PageNo> seen;
    PageNo page = first;
    while (page != kNoPage) {
        if (!seen.insert(page).second)
            return Status::corrupt(where(file, page, table) + "table definition pages form a loop");
        auto data = file.read(page);
        if (!data.isOk())
            return data.status();
        if (u8(*data, 0) != static_cast<std::uint8_t>(PageType::TableDef))
            return Status::corrupt(where(file, page, table) +
                                   "expected a table definition page, found page type " +
                                   std::to_string(u8(*data, 0)));
        pages.push_back(page);
        const auto from = buffer.empty() ? data->begin() : data->begin() + kContinuationHeader;
        buffer.insert(buffer.end(), from, data->end());
        page = le32(*data, 4);
    }
    return buffer;
}

class DefinitionParser
{
public:
    DefinitionParser(const PageFile& file, TableDef& def, CodePage& names)
        : m_file(file), m_f(file.format()), m_def(def), m_b(def.definition), m_names(names)
    {
    }

    Status parse();

private:
    Status fail(const std::string& what) const
    {
        return Status::corrupt(where(m_file, m_def.page, m_def.name) + "table definition: " + what);
    }
    Status readColumns(std::size_t count);
    Status readName(std::string& out);
    Status readIndexes(std::size_t realCount, std::size_t logicalCount);
    Status readLongValueList();

    const PageFile& m_file;
    const FormatConstants& m_f;
    TableDef& m_def;
    Bytes m_b;
    CodePage& m_names;
    std::size_t m_pos = 0;
};

Status DefinitionParser::parse()
{
    if (!fits(m_b, m_f.tdefIndexCountBlocks, 0))
        return fail("too short");
    m_def.numRows = le32(m_b, m_f.tdefNumRows);
    m_def.tableType = u8(m_b, m_f.tdefTableType);
    m_def.maxCols = le16(m_b, m_f.tdefMaxCols);
    m_def.numVarCols = le16(m_b, m_f.tdefNumVarCols);
    const std::size_t numCols = le16(m_b, m_f.tdefNumCols);
    const std::size_t numIdx = le32(m_b, m_f.tdefNumIdx);
    const std::size_t numRealIdx = le32(m_b, m_f.tdefNumRealIdx);
    m_def.ownedPages = rowPointerAt(m_b, m_f.tdefOwnedPages);
    m_def.freePages = rowPointerAt(m_b, m_f.tdefFreePages);
    // Each count must at least fit the buffer, which also bounds the loops below.
    if (numRealIdx > m_b.size() || numIdx > m_b.size())
        return fail("index count " + std::to_string(std::max(numIdx, numRealIdx)) + " is impossible");
    m_pos = m_f.tdefIndexCountBlocks + numRealIdx * m_f.realIdxCountSize;
    if (Status s = readColumns(numCols); !s.isOk())
        return s;
    if (Status s = readIndexes(numRealIdx, numIdx); !s.isOk())
        return s;
    return readLongValueList();
}

Status DefinitionParser::readColumns(std::size_t count)
{
    const std::size_t size = m_f.columnEntrySize;
    if (!fits(m_b, m_pos, count * size))
        return fail(std::to_string(count) + " column entries run past its end");
    m_def.columns.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = m_pos + i * size;
        ColumnDef& c = m_def.columns[i];
        c.entryOffset = e;
        c.type = u8(m_b, e + m_f.colType);
        c.number = le16(m_b, e + m_f.colNumber);
        c.varIndex = le16(m_b, e + m_f.colVarIndex);
        c.flags = u8(m_b, e + m_f.colFlags);
        c.fixedOffset = le16(m_b, e + m_f.colFixedOffset);
        c.length = le16(m_b, e + m_f.colLength);
        c.precision = u8(m_b, e + m_f.colPrecision);
        c.scale = u8(m_b, e + m_f.colScale);
    }
    m_pos += count * size;
    for (ColumnDef& c : m_def.columns) {
        if (Status s = readName(c.name); !s.isOk())
            return s;
    }
    std::stable_sort(m_def.columns.begin(), m_def.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return Status::ok();
}

Status DefinitionParser::readName(std::string& out)
{
    const std::size_t length = m_f.nameLengthSize == 1 ? u8(m_b, m_pos) : le16(m_b, m_pos);
    const Bytes raw = slice(m_b, m_pos + m_f.nameLengthSize, length);
    if (raw.size() != length || !fits(m_b, m_pos, m_f.nameLengthSize))
        return fail("a name runs past its end");
    out = m_f.version == 3 ? m_names.decode(raw) : decodeJet4Text(raw);
    m_pos += m_f.nameLengthSize + length;
    return Status::ok();
}

Status DefinitionParser::readIndexes(std::size_t realCount, std::size_t logicalCount)
{
    if (!fits(m_b, m_pos, realCount * m_f.realIdxEntrySize))
        return fail("index entries run past its end");
    for (std::size_t i = 0; i < realCount; ++i) {
        const std::size_t e = m_pos + i * m_f.realIdxEntrySize + m_f.realIdxKeysOffset;
        std::vector<std::uint16_t> keys;
        for (std::size_t k = 0; k < kIndexKeySlots; ++k) {
            const std::uint16_t col = le16(m_b, e + 3 * k);
            if (col == kNoColumn)
                continue;
            keys.push_back(col);
            for (ColumnDef& c : m_def.columns) {
                if (c.number == col)
                    c.isIndexed = true;
            }
        }
        m_def.realIndexKeys.push_back(std::move(keys));
    }
    m_pos += realCount * m_f.realIdxEntrySize;
    if (!fits(m_b, m_pos, logicalCount * m_f.logicalIdxEntrySize))
        return fail("index entries run past its end");
    m_pos += logicalCount * m_f.logicalIdxEntrySize;
    std::string ignored;
    for (std::size_t i = 0; i < logicalCount; ++i) {
        if (Status s = readName(ignored); !s.isOk())
            return s;
    }
    return Status::ok();
}

Status DefinitionParser::readLongValueList()
{
    constexpr std::size_t kEntrySize = 10;
    while (true) {
        if (!fits(m_b, m_pos, 2))
            return fail("the long-value column list has no end mark");
        const std::uint16_t col = le16(m_b, m_pos);
        if (col == kListEnd)
            return Status::ok();
        if (!fits(m_b, m_pos, kEntrySize))
            return fail("the long-value column list runs past its end");
        m_def.longValueColumns.push_back({col, rowPointerAt(m_b, m_pos + 2), rowPointerAt(m_b, m_pos + 6)});
        m_pos += kEntrySize;
    }
}

} // namespace

const ColumnDef* TableDef::findColumn(std::string_view wanted) const
{
    for (const ColumnDef& c : columns) {
        if (equalsIgnoringAsciiCase(c.name, wanted))
            return &c;
    }
    return nullptr;
}

const LongValueColumn* TableDef::longValueColumn(std::uint16_t columnNumber) const
{
    for (const LongValueColumn& lv : longValueColumns) {
        if (lv.columnNumber == columnNumber)
            return &lv;
    }
    return nullptr;
}

Result<TableDef> readTableDef(const PageFile& file, PageNo page, const std::string& table, CodePage& names)
{
    TableDef def;
    def.name = table;
    def.page = page;
    if (page == kNoPage)
        return Status::corrupt(where(file, page, table) + "table definition points at page 0");
    auto buffer = readChain(file, page, table, def.pages);
    if (!buffer.isOk())
        return buffer.status();
    def.definition = std::move(buffer).value();
    if (!fits(def.definition, kTdefLengthOffset, 4))
        return Status::corrupt(where(file, page, table) + "table definition is too short");
    DefinitionParser parser(file, def, names);
    if (Status s = parser.parse(); !s.isOk())
        return s;
    return def;
}

Column publicColumn(const ColumnDef& def)
{
    Column c;
    c.name = def.name;
    c.type = static_cast<ColumnType>(def.type);
    c.number = def.number;
    c.length = def.length;
    c.isIndexed = def.isIndexed;
    return c;
}

} // namespace jet
