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

// Where a row's parts lie, read once per row by frameRow.
struct RowFrame
{
    std::uint16_t varCount = 0;    // n as stored
    std::size_t maskStart = 0;
    std::size_t maskSize = 0;
    std::size_t dataEnd = 0;  // first byte past the fixed and variable data
    std::size_t rowFixed = 0; // fixed columns the row holds
};

struct DecodedRow
{
    RowFrame frame;
    std::vector<FieldRef> fields; // parallel to TableDef::columns
    // Jet3: slots 0..n-1, then the EOD, restored by frameRow (Jet4 reads
    // them in place). Reused from row to row: nothing is allocated per row
    // once it has grown to the table's size.
    std::vector<std::uint16_t> varOffsets;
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

// decodeRow in two steps, for a reader that needs some fields only:
// frameRow reads the column count, null mask and variable offsets (Jet3
// offsets into `jet3Offsets`); fieldAt then locates one field. What they
// need of the table and format is taken out once (RowShape, FieldSpot), so
// that a walk keeps it in registers: it calls them for every row.
struct RowShape
{
    bool isJet3 = false; // one-byte column count, var count and offsets; two in Jet4
    bool hasVarCols = false;

    static RowShape of(const TableDef& def, const FormatConstants& format);
};

struct FieldSpot
{
    enum class Kind : std::uint8_t { Boolean, Fixed, Variable };
    Kind kind = Kind::Variable;
    std::uint8_t maskBit = 0;   // of the column's null-mask byte
    std::uint16_t maskByte = 0; // inside the null mask
    std::uint16_t varIndex = 0;
    std::uint32_t fixedStart = 0; // inside the row
    std::uint32_t fixedEnd = 0;
    std::uint32_t fixedOrdinal = 0; // fixed columns before it, booleans included

    // `fixedOrdinal` as fixedOrdinal() gives it for the column.
    static FieldSpot of(const ColumnDef& column, const FormatConstants& format, std::size_t fixedOrdinal);
};

RowFault frameRow(Bytes row, RowShape shape, RowFrame& frame, std::vector<std::uint16_t>& jet3Offsets);
RowFault fieldAt(Bytes row, const RowFrame& frame, RowShape shape, const FieldSpot& spot,
                 const std::vector<std::uint16_t>& jet3Offsets, FieldRef& field);
// The same for one format, for a loop that has chosen it once.
template <bool IsJet3>
RowFault frameRowAs(Bytes row, bool hasVarCols, RowFrame& frame, std::vector<std::uint16_t>& jet3Offsets);
template <bool IsJet3>
RowFault fieldAtAs(Bytes row, const RowFrame& frame, const FieldSpot& spot,
                   const std::vector<std::uint16_t>& jet3Offsets, FieldRef& field);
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

template <bool IsJet3>
inline RowFault frameRowAs(Bytes row, bool hasVarCols, RowFrame& frame,
                           std::vector<std::uint16_t>& jet3Offsets)
{
    constexpr std::size_t countSize = IsJet3 ? 1 : 2;
    const std::size_t size = row.size();
    if (size < countSize)
        return RowFault::NoColumnCount;
    // Each read below comes after the test that puts it inside the row.
    const std::size_t columnCount = IsJet3 ? row[0] : le16At(row.data());
    const std::size_t maskSize = (columnCount + 7) / 8;
    if (size < countSize + maskSize)
        return RowFault::MaskDoesNotFit;
    const std::size_t maskStart = size - maskSize;

    std::size_t n = 0;
    std::size_t dataEnd = maskStart;
    if (hasVarCols) {
        if (size < countSize + maskSize + countSize)
            return RowFault::NoVariableCount;
        n = IsJet3 ? row[maskStart - 1] : le16At(row.data() + maskStart - 2);
        bool fits = false;
        if constexpr (IsJet3)
            fits = detail::readJet3Offsets(row, maskSize, n, jet3Offsets, dataEnd);
        else
            fits = detail::checkJet4Offsets(row, maskSize, n, dataEnd);
        if (!fits)
            return RowFault::OffsetTableDoesNotFit;
    }
    frame.varCount = static_cast<std::uint16_t>(n);
    frame.maskStart = maskStart;
    frame.maskSize = maskSize;
    frame.dataEnd = dataEnd;
    frame.rowFixed = columnCount >= n ? columnCount - n : 0;
    return RowFault::None;
}

// fieldAtAs for a variable column (spot.kind == Variable), for a loop that
// knows its columns are.
template <bool IsJet3>
inline RowFault variableFieldAt(Bytes row, const RowFrame& frame, const FieldSpot& spot,
                                const std::vector<std::uint16_t>& jet3Offsets, FieldRef& field)
{
    constexpr std::size_t countSize = IsJet3 ? 1 : 2;
    field = FieldRef{};
    if (spot.varIndex >= frame.varCount || spot.maskByte >= frame.maskSize ||
        (row[frame.maskStart + spot.maskByte] & spot.maskBit) == 0)
        return RowFault::None;
    std::size_t start = 0;
    std::size_t end = 0;
    if constexpr (IsJet3) {
        start = jet3Offsets[spot.varIndex];
        end = jet3Offsets[spot.varIndex + 1u];
    } else {
        // Slot i's offset lies 4 + 2i bytes before the null mask; the EOD
        // after slot n-1. frameRow has seen all n + 1 inside the row.
        const std::uint8_t* slot = row.data() + frame.maskStart - 4 - 2 * std::size_t(spot.varIndex);
        start = le16At(slot);
        end = le16At(slot - 2);
    }
    if (start < countSize || start > end)
        return RowFault::MisplacedOffsets;
    if (end > frame.dataEnd)
        return RowFault::OutsideRow;
    field.isNull = false;
    field.offset = static_cast<std::uint16_t>(start);
    field.length = static_cast<std::uint16_t>(end - start);
    return RowFault::None;
}

template <bool IsJet3>
inline RowFault fieldAtAs(Bytes row, const RowFrame& frame, const FieldSpot& spot,
                          const std::vector<std::uint16_t>& jet3Offsets, FieldRef& field)
{
    if (spot.kind == FieldSpot::Kind::Variable)
        return variableFieldAt<IsJet3>(row, frame, spot, jet3Offsets, field);
    field = FieldRef{};
    const bool present =
        spot.maskByte < frame.maskSize && (row[frame.maskStart + spot.maskByte] & spot.maskBit) != 0;
    if (spot.kind == FieldSpot::Kind::Boolean) {
        field.isNull = false;
        field.isTrue = present;
        return RowFault::None;
    }
    if (spot.fixedOrdinal >= frame.rowFixed || !present)
        return RowFault::None; // absent, or the row predates the column
    if (spot.fixedEnd > frame.dataEnd)
        return RowFault::OutsideRow;
    field.isNull = false;
    field.offset = static_cast<std::uint16_t>(spot.fixedStart);
    field.length = static_cast<std::uint16_t>(spot.fixedEnd - spot.fixedStart);
    return RowFault::None;
}

inline RowFault frameRow(Bytes row, RowShape shape, RowFrame& frame, std::vector<std::uint16_t>& jet3Offsets)
{
    return shape.isJet3 ? frameRowAs<true>(row, shape.hasVarCols, frame, jet3Offsets)
                        : frameRowAs<false>(row, shape.hasVarCols, frame, jet3Offsets);
}

inline RowFault fieldAt(Bytes row, const RowFrame& frame, RowShape shape, const FieldSpot& spot,
                        const std::vector<std::uint16_t>& jet3Offsets, FieldRef& field)
{
    return shape.isJet3 ? fieldAtAs<true>(row, frame, spot, jet3Offsets, field)
                        : fieldAtAs<false>(row, frame, spot, jet3Offsets, field);
}

} // namespace jet
