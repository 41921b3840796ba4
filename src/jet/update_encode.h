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

// UTF-8 to UTF-16 code units; InvalidArgument on malformed input.
Result<std::u16string> utf8ToUtf16(std::string_view text);

// Jet4 text or memo bytes: "FF FE" + one byte per character when every
// character is U+0001..U+00FF (and there are more than two, and for memos at
// most 1024), else plain UTF-16LE. Mixed-mode strings are never written: a
// unit with a zero low byte would break them in readers.
Bytes encodeJet4Text(std::u16string_view text, bool isMemo);

// Jet3 text bytes in the given Windows code page (936 = GBK). InvalidArgument
// when a character has no encoding there.
Result<Bytes> encodeJet3Text(std::string_view utf8, int codePage);

// Fixed-area bytes of a value given as text in Cell's forms (decimal
// numbers, "YYYY-MM-DD[ HH:MM:SS]", ...). Booleans have no bytes.
Result<Bytes> encodeFixedValue(ColumnType type, std::string_view text);
// Size of a fixed column in the row, 0 for booleans; nullopt when variable.
std::optional<std::size_t> fixedSize(ColumnType type);

// A row taken apart into what the update changes (variable slots) and what it
// keeps byte for byte (count, fixed area, null mask).
struct RowParts
{
    unsigned columnCount = 0;
    Bytes fixedArea;            // bytes between the count field and the first variable data
    std::vector<Bytes> varData; // per variable slot; empty for NULL or deleted slots
    Bytes nullMask;
    bool hasVarTrailer = true;  // false for tables without variable columns
};

Result<RowParts> splitRow(const PageFormat& f, std::span<const std::uint8_t> row, bool tableHasVarColumns);
Bytes joinRow(const PageFormat& f, const RowParts& parts);

// Sets or clears bit `columnNumber` of a null mask.
void setNullBit(Bytes& mask, unsigned columnNumber, bool isPresent);

// Days since 1899-12-30 (Access date) from "YYYY-MM-DD[ HH:MM:SS]".
std::optional<double> parseAccessDate(std::string_view text);

} // namespace jet::write
