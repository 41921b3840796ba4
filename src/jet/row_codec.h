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
};

// Corrupt (with a short reason, no location) when any field or table lies
// outside the row.
Status decodeRow(Bytes row, const TableDef& def, const FormatConstants& format, DecodedRow& out);

} // namespace jet
