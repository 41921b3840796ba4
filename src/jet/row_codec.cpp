#include "jet/row_codec.h"

#include <array>

namespace jet {

namespace {

// Offsets of var slots 0..n-1 and, at [n], the EOD.
using VarOffsets = std::vector<std::uint16_t>;

Status readJet4Offsets(Bytes row, std::size_t maskSize, std::size_t n, VarOffsets& offsets,
                       std::size_t& tableStart)
{
    const std::size_t l = row.size();
    // count (2) + offsets (2 each, n + 1) + n (2) + mask
    if (l < 2 + 2 * (n + 1) + 2 + maskSize)
        return Status::corrupt("variable offset table does not fit the row");
    offsets.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        offsets[i] = le16(row, l - maskSize - 4 - 2 * i);
    tableStart = l - maskSize - 2 - 2 * (n + 1);
    return Status::ok();
}

Status readJet3Offsets(Bytes row, std::size_t maskSize, std::size_t n, VarOffsets& offsets,
                       std::size_t& tableStart)
{
    const std::size_t l = row.size();
    std::size_t jumps = (l - 1) / 256;
    if (l < 1 + (n + 1) + jumps + 1 + maskSize)
        return Status::corrupt("variable offset table does not fit the row");
    const std::size_t slot0 = l - maskSize - jumps - 2;
    if ((slot0 - n) / 256 < jumps)
        --jumps; // the farthest jump byte is a dummy
    offsets.resize(n + 1);
    std::size_t used = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        while (used < jumps && i == u8(row, l - maskSize - 2 - used))
            ++used;
        offsets[i] = static_cast<std::uint16_t>(u8(row, slot0 - i) + 256 * used);
    }
    tableStart = slot0 - n;
    return Status::ok();
}

} // namespace

Status decodeRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out)
{
    const std::size_t countSize = format.columnCountSize;
    if (row.size() < countSize)
        return Status::corrupt("row is shorter than its column count");
    const std::size_t columnCount = countSize == 1 ? u8(row, 0) : le16(row, 0);
    const std::size_t maskSize = (columnCount + 7) / 8;
    if (row.size() < countSize + maskSize)
        return Status::corrupt("null mask does not fit the row");
    const std::size_t maskStart = row.size() - maskSize;

    std::size_t n = 0;
    VarOffsets offsets;
    std::size_t dataEnd = maskStart; // first byte past the fixed and variable data
    if (def.numVarCols > 0) {
        if (row.size() < countSize + maskSize + countSize)
            return Status::corrupt("variable column count does not fit the row");
        n = countSize == 1 ? u8(row, maskStart - 1) : le16(row, maskStart - 2);
        Status s = format.version == 3 ? readJet3Offsets(row, maskSize, n, offsets, dataEnd)
                                       : readJet4Offsets(row, maskSize, n, offsets, dataEnd);
        if (!s.isOk())
            return s;
    }

    out.columnCount = static_cast<std::uint16_t>(columnCount);
    out.varCount = static_cast<std::uint16_t>(n);
    out.fields.assign(def.columns.size(), FieldRef{});
    const std::size_t rowFixed = columnCount >= n ? columnCount - n : 0;
    std::size_t fixedFound = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        FieldRef& f = out.fields[i];
        const std::size_t bit = c.number;
        const bool present = bit / 8 < maskSize && (row[maskStart + bit / 8] & (1u << (bit % 8))) != 0;
        if (c.isBoolean()) {
            f.isNull = false;
            f.isTrue = present;
            if (c.isFixed())
                ++fixedFound;
            continue;
        }
        std::size_t start = 0;
        std::size_t end = 0;
        if (c.isFixed()) {
            if (fixedFound++ >= rowFixed)
                continue; // the row predates the column
            start = countSize + c.fixedOffset;
            end = start + c.length;
        } else {
            if (c.varIndex >= n || !present)
                continue;
            start = offsets[c.varIndex];
            end = offsets[c.varIndex + 1u];
            if (start < countSize || start > end)
                return Status::corrupt("column " + c.name + " has inverted or misplaced variable offsets");
        }
        if (!present)
            continue;
        if (end > dataEnd)
            return Status::corrupt("column " + c.name + " lies outside the row");
        f.isNull = false;
        f.offset = static_cast<std::uint16_t>(start);
        f.length = static_cast<std::uint16_t>(end - start);
    }
    return Status::ok();
}

} // namespace jet
