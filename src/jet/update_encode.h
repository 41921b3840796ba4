#pragma once

// Encoding of values and whole rows for writing, Jet3 and Jet4.
//
// Jet4 row (ascending addresses):
//   2 bytes     column count C
//   fixed area  every fixed column at 2 + its fixed offset (booleans take none)
//   var data    values in variable-slot order, back to back
//   2 bytes     EOD: offset of the first byte after the variable data
//   2 bytes * n variable offsets, last slot first
//   2 bytes     n, the number of variable slots
//   ceil(C/8)   null mask, bit = column number; 1 = present (or true)
// Jet3 is the same with 1-byte count, offsets and n, and a jump table before n
// that carries the high bytes of offsets of 256 and more. Tables without
// variable columns have no EOD, offsets or n at all.

#include "jet/database.h"
#include "jet/update_page.h"

#include <string>
#include <string_view>

namespace jet::write {

// Jet4 text or memo bytes in the form Access uses: compressed only for
// values of U+0001..U+00FF (text_codec's rule) and, for memos, of at most
// 1024 characters; longer memos are stored plain.
Result<Buffer> encodeJet4Value(std::string_view utf8, bool isMemo);

// Fixed-area bytes of a value given as text in Cell's forms (decimal
// numbers, "YYYY-MM-DD[ HH:MM:SS]", ...). Booleans have no bytes.
Result<Buffer> encodeFixedValue(ColumnType type, std::string_view text);
// Size of a fixed column in the row, 0 for booleans; nullopt when variable.
std::optional<std::size_t> fixedSize(ColumnType type);

// A row taken apart into what the update changes (variable slots) and what it
// keeps byte for byte (count, fixed area, null mask).
struct RowParts
{
    unsigned columnCount = 0;
    Buffer fixedArea;            // bytes between the count field and the first variable data
    std::vector<Buffer> varData; // per variable slot; empty for NULL or deleted slots
    Buffer nullMask;
    bool hasVarTrailer = true;  // false for tables without variable columns
};

Result<RowParts> splitRow(const PageFormat& f, std::span<const std::uint8_t> row, bool tableHasVarColumns);
Buffer joinRow(const PageFormat& f, const RowParts& parts);

// Sets or clears bit `columnNumber` of a null mask.
void setNullBit(Buffer& mask, unsigned columnNumber, bool isPresent);

// Days since 1899-12-30 (Access date) from "YYYY-MM-DD[ HH:MM:SS]".
std::optional<double> parseAccessDate(std::string_view text);

} // namespace jet::write
