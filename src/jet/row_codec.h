#pragma once

// Splitting a stored row into its fields.
//
// Jet4 row (ascending):
//   0      2       column count C
//   2      ...     fixed area: each fixed column at 2 + fixed_offset (booleans take no bytes)
//          ...     variable data, in var-slot order
//   E      2       EOD: end of the variable data
//          2 x n   variable offsets, last slot first, slot 0 last
//          2       n, the variable slots in this row
//          M       null mask, M = ceil(C/8), bit col_num set = present (or true)
// Jet3 is the same with one-byte count, offsets and n; offsets >= 256 are
// restored by "jump" bytes between slot 0's offset and n: J = (L-1)/256 of
// them, the one next to n first; a jump value v adds 256 to entries v and
// after. A surplus jump (dummy) sits next to slot 0's offset.
// Tables without variable columns store no EOD, offsets or n at all.

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/status.h"
#include "jet/tdef.h"

#include <cstdint>
#include <vector>

namespace jet {

struct FieldRef
{
    bool isNull = true;       // booleans: false always; their value is isTrue
    bool isTrue = false;      // the null-mask bit, for booleans
    std::uint16_t offset = 0; // inside the row
    std::uint16_t length = 0;
};

struct DecodedRow
{
    std::uint16_t columnCount = 0; // C as stored
    std::uint16_t varCount = 0;    // n as stored
    std::vector<FieldRef> fields;  // parallel to TableDef::columns

    // Read by beginRow, reused from row to row (nothing allocated per row
    // once they have grown to the table's size).
    std::vector<std::uint16_t> varOffsets; // Jet3: slots 0..n-1, then the EOD (Jet4 reads them in place)
    std::size_t maskStart = 0;
    std::size_t maskSize = 0;
    std::size_t dataEnd = 0;  // first byte past the fixed and variable data
    std::size_t rowFixed = 0; // fixed columns the row holds
};

// Corrupt (with a short reason, no location) when any field or table lies
// outside the row.
Status decodeRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out);

// Why a row cannot be decoded, without building a message (the walk of a
// table checks every row it passes; only a fault needs words).
enum class RowFault : std::uint8_t {
    None,
    NoColumnCount,
    MaskDoesNotFit,
    NoVariableCount,
    OffsetTableDoesNotFit,
    MisplacedOffsets, // of `column`
    OutsideRow,       // `column`
};
// The Corrupt Status decodeRow gives for `fault` (Ok for None).
Status faultStatus(RowFault fault, const ColumnDef* column);

// decodeRow in two steps, for a reader that needs some fields only: beginRow
// reads the column count, null mask and variable offsets; locateField then
// fills out.fields[index] (the other fields are left as they were), given
// fixedOrdinal(def, index). Inline: a table walk calls them for every row.
RowFault beginRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out);
RowFault locateField(Bytes row, const TableDef& def, const FormatConstants& format, std::size_t index,
                     std::size_t fixedOrdinal, DecodedRow& out);
// How many fixed columns (booleans included) come before columns[index].
std::size_t fixedOrdinal(const TableDef& def, std::size_t index);

namespace detail {

// Jet4 offsets are read where they lie when a field needs them: this only
// checks that the table fits the row.
inline bool checkJet4Offsets(Bytes row, std::size_t maskSize, std::size_t n, std::size_t& tableStart)
{
    const std::size_t l = row.size();
    // count (2) + offsets (2 each, n + 1) + n (2) + mask
    if (l < 2 + 2 * (n + 1) + 2 + maskSize)
        return false;
    tableStart = l - maskSize - 2 - 2 * (n + 1);
    return true;
}

// Jet3 offsets restored from the jump bytes (see above), into `offsets`.
bool readJet3Offsets(Bytes row, std::size_t maskSize, std::size_t n, std::vector<std::uint16_t>& offsets,
                     std::size_t& tableStart);

} // namespace detail

inline RowFault beginRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out)
{
    const std::size_t countSize = format.columnCountSize;
    if (row.size() < countSize)
        return RowFault::NoColumnCount;
    const std::size_t columnCount = countSize == 1 ? u8(row, 0) : le16(row, 0);
    const std::size_t maskSize = (columnCount + 7) / 8;
    if (row.size() < countSize + maskSize)
        return RowFault::MaskDoesNotFit;
    const std::size_t maskStart = row.size() - maskSize;

    std::size_t n = 0;
    std::size_t dataEnd = maskStart;
    if (def.numVarCols > 0) {
        if (row.size() < countSize + maskSize + countSize)
            return RowFault::NoVariableCount;
        n = countSize == 1 ? u8(row, maskStart - 1) : le16(row, maskStart - 2);
        const bool fits = format.version == 3
                              ? detail::readJet3Offsets(row, maskSize, n, out.varOffsets, dataEnd)
                              : detail::checkJet4Offsets(row, maskSize, n, dataEnd);
        if (!fits)
            return RowFault::OffsetTableDoesNotFit;
    }
    out.columnCount = static_cast<std::uint16_t>(columnCount);
    out.varCount = static_cast<std::uint16_t>(n);
    out.maskStart = maskStart;
    out.maskSize = maskSize;
    out.dataEnd = dataEnd;
    out.rowFixed = columnCount >= n ? columnCount - n : 0;
    out.fields.resize(def.columns.size());
    return RowFault::None;
}

// Field `index`, whose column is the `fixedOrdinal`-th fixed column (fixed
// columns before it in the definition, booleans included).
inline RowFault locateField(Bytes row, const TableDef& def, const FormatConstants& format, std::size_t index,
                            std::size_t fixedOrdinal, DecodedRow& out)
{
    const ColumnDef& c = def.columns[index];
    FieldRef& f = out.fields[index];
    f = FieldRef{};
    const std::size_t bit = c.number;
    const bool present = bit / 8 < out.maskSize && (row[out.maskStart + bit / 8] & (1u << (bit % 8))) != 0;
    if (c.isBoolean()) {
        f.isNull = false;
        f.isTrue = present;
        return RowFault::None;
    }
    const std::size_t countSize = format.columnCountSize;
    std::size_t start = 0;
    std::size_t end = 0;
    if (c.isFixed()) {
        if (fixedOrdinal >= out.rowFixed)
            return RowFault::None; // the row predates the column
        start = countSize + c.fixedOffset;
        end = start + c.length;
    } else {
        if (c.varIndex >= out.varCount || !present)
            return RowFault::None;
        if (format.version == 3) {
            start = out.varOffsets[c.varIndex];
            end = out.varOffsets[c.varIndex + 1u];
        } else {
            // Slot i's offset lies 4 + 2i bytes before the null mask; the EOD after slot n-1.
            start = le16(row, out.maskStart - 4 - 2 * std::size_t(c.varIndex));
            end = le16(row, out.maskStart - 6 - 2 * std::size_t(c.varIndex));
        }
        if (start < countSize || start > end)
            return RowFault::MisplacedOffsets;
    }
    if (!present)
        return RowFault::None;
    if (end > out.dataEnd)
        return RowFault::OutsideRow;
    f.isNull = false;
    f.offset = static_cast<std::uint16_t>(start);
    f.length = static_cast<std::uint16_t>(end - start);
    return RowFault::None;
}

} // namespace jet
