/*
 * Decodes a stored row into one field reference per table column. decodeRow first has frameRow
 * measure the row, then has fieldAt locate each field within those bounds, and turns the first
 * fault into a Status. The Jet3 offset table is expanded here into full offsets.
 */
#include "jet/row_codec.h"

#include <array>

namespace jet {

namespace detail {

// Needs a row of at least one byte, or l - 1 wraps around; frameRowAs has checked that.
bool readJet3Offsets(Bytes row, std::size_t maskSize, std::size_t n, std::vector<std::uint16_t>& offsets,
                     std::size_t& tableStart)
{
    const std::size_t l = row.size();
    std::size_t jumps = (l - 1) / 256;
    if (l < 1 + (n + 1) + jumps + 1 + maskSize)
        return false;
    // Counting back from the end: the mask, n, the jump bytes, then slot 0's offset.
    const std::size_t slot0 = l - maskSize - jumps - 2;
    // With l = 260, a 1-byte mask and n = 3, slot0 is 256 and the table starts at 253, so no
    // offset reaches 256 and the jump byte is surplus. slot0 stays put, as the byte is still
    // stored.
    if ((slot0 - n) / 256 < jumps)
        --jumps; // the farthest jump byte is a dummy
    offsets.resize(n + 1);
    std::size_t used = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        // A loop, since two jumps may name the same entry and add 512. With one jump of value 2, a
        // stored 10 in slot 2 becomes 266.
        while (used < jumps && i == u8(row, l - maskSize - 2 - used))
            ++used;
        offsets[i] = static_cast<std::uint16_t>(u8(row, slot0 - i) + 256 * used);
    }
    tableStart = slot0 - n;
    return true;
}

} // namespace detail

Status faultStatus(RowFault fault, const ColumnDef* column)
{
    const std::string name = column != nullptr ? column->name : std::string();
    switch (fault) {
    case RowFault::None:
        return Status::ok();
    case RowFault::NoColumnCount:
        return Status::corrupt("row is shorter than its column count");
    case RowFault::MaskDoesNotFit:
        return Status::corrupt("null mask does not fit the row");
    case RowFault::NoVariableCount:
        return Status::corrupt("variable column count does not fit the row");
    case RowFault::OffsetTableDoesNotFit:
        return Status::corrupt("variable offset table does not fit the row");
    case RowFault::MisplacedOffsets:
        return Status::corrupt("column " + name + " has inverted or misplaced variable offsets");
    case RowFault::OutsideRow:
        return Status::corrupt("column " + name + " lies outside the row");
    }
    return Status::corrupt("row cannot be decoded");
}

std::size_t fixedOrdinal(const TableDef& def, std::size_t index)
{
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < index; ++i)
        ordinal += def.columns[i].isFixed() ? 1 : 0;
    return ordinal;
}

RowShape RowShape::of(const TableDef& def, const FormatConstants& format)
{
    return {format.version == 3, def.numVarCols > 0};
}

FieldSpot FieldSpot::of(const ColumnDef& c, const FormatConstants& format, std::size_t fixedOrdinal)
{
    FieldSpot spot;
    // Boolean is tested first because its value is the mask bit.
    spot.kind = c.isBoolean() ? Kind::Boolean : c.isFixed() ? Kind::Fixed : Kind::Variable;
    // Column number 10 has mask byte 1, bit 0x04.
    spot.maskByte = static_cast<std::uint16_t>(c.number / 8);
    spot.maskBit = static_cast<std::uint8_t>(1u << (c.number % 8));
    spot.varIndex = c.varIndex;
    spot.fixedStart = static_cast<std::uint32_t>(format.columnCountSize + c.fixedOffset);
    spot.fixedEnd = spot.fixedStart + c.length;
    spot.fixedOrdinal = static_cast<std::uint32_t>(fixedOrdinal);
    return spot;
}

Status decodeRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out)
{
    const RowShape shape = RowShape::of(def, format);
    if (RowFault f = frameRow(row, shape, out.frame, out.varOffsets); f != RowFault::None)
        return faultStatus(f, nullptr);
    out.fields.resize(def.columns.size());
    std::size_t fixedOrdinal = 0;
    // A fault leaves later entries as the previous row set them, so `out` counts only after Ok.
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (RowFault f = fieldAt(row, out.frame, shape, FieldSpot::of(c, format, fixedOrdinal),
                                 out.varOffsets, out.fields[i]);
            f != RowFault::None)
            return faultStatus(f, &c);
        fixedOrdinal += c.isFixed() ? 1 : 0;
    }
    return Status::ok();
}

} // namespace jet
