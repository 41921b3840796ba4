#pragma once

// Table definitions (TDEF pages, type 0x02).
//
// Page header:  0 0x02 | 1 0x01 | 2 "VC" (Jet3) / free bytes (Jet4) | 4 next TDEF page (0 = none)
// A long definition continues on further TDEF pages; the definition is the
// first page whole followed by each continuation from byte 8 on.
//
// Definition (offsets Jet3 / Jet4, see FormatConstants):
//   8/8 tdef_len (4) | 12/16 num_rows (4) | 20/40 table type ('N' user, 'S' system)
//   21/41 max_cols (2) | 23/43 num_var_cols (2) | 25/45 num_cols (2)
//   27/47 num_idx (4) | 31/51 num_real_idx (4)
//   35/55 owned-pages map pg_row (4) | 39/59 free-space map pg_row (4)
//   43/63 one count block per real index (8 / 12 bytes)
//   then: column entries (18 / 25 bytes), column names, real index entries
//   (39 / 52), logical index entries (20 / 28), index names, the long-value
//   column list (col_num 2, owned map 4, free map 4 each) and FF FF.
//
// Column entry (Jet3 / Jet4): 0 type | 1/5 col_num | 3/7 var slot |
//   11/11 code page (Jet3) or sort order / numeric precision+scale (Jet4) |
//   13/15 flags | 14/21 fixed offset | 16/23 length in bytes

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/page_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

class CodePage;

inline constexpr std::uint8_t kColumnFixed = 0x01;
inline constexpr std::uint8_t kColumnAutoNumber = 0x04;

struct ColumnDef
{
    std::string name;
    std::uint8_t type = 0;         // on-disk type code (may be one we do not know)
    std::uint16_t number = 0;      // col_num: null-mask bit, display order
    std::uint16_t varIndex = 0;    // slot in the variable-offset table (variable columns)
    std::uint16_t fixedOffset = 0; // inside the fixed area (fixed columns)
    std::uint16_t length = 0;      // declared bytes
    std::uint8_t flags = 0;
    std::uint8_t precision = 0;  // numeric
    std::uint8_t scale = 0;      // numeric
    std::size_t entryOffset = 0; // of the column entry in the definition buffer
    bool isIndexed = false;      // key of some real index

    bool isFixed() const { return (flags & kColumnFixed) != 0; }
    bool isBoolean() const { return type == static_cast<std::uint8_t>(ColumnType::Boolean); }
    bool isLongValue() const
    {
        return type == static_cast<std::uint8_t>(ColumnType::Memo) ||
               type == static_cast<std::uint8_t>(ColumnType::Ole);
    }
};

struct LongValueColumn
{
    std::uint16_t columnNumber = 0;
    RowPointer ownedPages;
    RowPointer freePages;
};

struct TableDef
{
    std::string name;
    PageNo page = kNoPage;                // first TDEF page; the table's identity on data pages
    std::vector<PageNo> pages;            // every TDEF page, first to last
    std::vector<std::uint8_t> definition; // the concatenated buffer
    std::uint32_t numRows = 0;            // may be stale; never bounds a scan
    std::uint8_t tableType = 0;
    std::uint16_t maxCols = 0;
    std::uint16_t numVarCols = 0;
    RowPointer ownedPages;
    RowPointer freePages;
    std::vector<ColumnDef> columns;                        // in col_num order
    std::vector<std::vector<std::uint16_t>> realIndexKeys; // col_nums of each real index
    std::vector<LongValueColumn> longValueColumns;

    // Column by name, ASCII case-insensitive as Access compares names; nullptr if none.
    const ColumnDef* findColumn(std::string_view name) const;
    const LongValueColumn* longValueColumn(std::uint16_t columnNumber) const;
};

// Reads the definition starting at `page`. Corrupt for a wrong page type, a
// loop in the continuation chain, or any field outside the definition.
Result<TableDef> readTableDef(const PageFile& file, PageNo page, const std::string& table, CodePage& names);

// The public description of a column.
Column publicColumn(const ColumnDef& def);

} // namespace jet
