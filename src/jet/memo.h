#pragma once

// Long values: the bytes of memo and OLE fields.
//
// The field in the row is a 12-byte header, then (inline only) the data:
//   0  3  length of the data in bytes (24-bit LE)
//   3  1  kind: 0x80 inline, 0x40 one LVAL row, 0x00 chain of LVAL rows
//   4  4  pg_row of the (first) LVAL row
//   8  4  zero
// LVAL rows live on data pages owned by "LVAL". In a chain every row starts
// with the pg_row of the next (0 in the last) and the data chunks add up to
// the length exactly.

#include "jet/bytes.h"
#include "jet/page_cache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

inline constexpr std::size_t kLongValueHeaderSize = 12;
inline constexpr std::uint8_t kLongValueInline = 0x80;
inline constexpr std::uint8_t kLongValueSingle = 0x40;
inline constexpr std::uint8_t kLongValueChain = 0x00;

// The data of a long-value field. Corrupt (naming `table`) for a short
// header, an unknown kind, rows outside their pages, foreign pages, a chain
// that loops or ends before the length.
Status readLongValue(PageCache& pages, Bytes field, const std::string& table, std::vector<std::uint8_t>& out);

} // namespace jet
