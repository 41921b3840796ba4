#pragma once

// Where each field lies, per Jet version. Version differences are data: code
// asks a FormatConstants value instead of testing "is this Jet4".
//
// Page 0 (both versions)
//   OFFSET  SIZE  MEANING
//   0x00    4     00 01 00 00
//   0x04    16    "Standard Jet DB\0" ("Standard ACE DB\0" in ACE files)
//   0x14    1     version: 0 Jet3, 1 Jet4, 2.. ACE
//   0x18    126/128  RC4-obscured region (fixed key C7 DA 39 6B), holding:
//   0x3C    2       code page
//   0x3E    4       database key (0 = pages are stored plain)
//
// Data page header:  0 type 0x01 | 1 0x01 | 2 free space (2) | 4 owner (4) |
//                    [Jet4: 8 unknown (4)] | RCO row count (2) | row offsets (2 each)

#include <cstddef>
#include <cstdint>

namespace jet {

enum class PageType : std::uint8_t {
    Header = 0x00,
    Data = 0x01,
    TableDef = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,
};

// Row-offset entry bits on data pages.
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowOverflowTarget = 0x8000;  // relocated row image
inline constexpr std::uint16_t kRowOverflowPointer = 0x4000; // row is a pg_row to its image
inline constexpr std::uint16_t kRowDeleted = 0xC000;         // both bits

// Owner field of long-value pages: ASCII "LVAL".
inline constexpr std::uint32_t kLvalOwner = 0x4C41564C;

struct FormatConstants
{
    int version = 4; // 3 or 4
    std::size_t pageSize = 4096;
    std::size_t headerKeyRegion = 128; // bytes of page 0 under the fixed RC4

    // Data pages.
    std::size_t rowCountOffset = 12;

    // Table definition, offsets in the concatenated buffer.
    std::size_t tdefNumRows = 16;
    std::size_t tdefAutoNumber = 20;
    std::size_t tdefTableType = 40;
    std::size_t tdefMaxCols = 41;
    std::size_t tdefNumVarCols = 43;
    std::size_t tdefNumCols = 45;
    std::size_t tdefNumIdx = 47;
    std::size_t tdefNumRealIdx = 51;
    std::size_t tdefOwnedPages = 55;
    std::size_t tdefFreePages = 59;
    std::size_t tdefIndexCountBlocks = 63;
    std::size_t realIdxCountSize = 12;

    // Column entry.
    std::size_t columnEntrySize = 25;
    std::size_t colType = 0;
    std::size_t colNumber = 5;
    std::size_t colVarIndex = 7;
    std::size_t colSortOrCodePage = 11; // Jet3: code page; Jet4: sort order, numeric precision
    std::size_t colPrecision = 11;
    std::size_t colScale = 12;
    std::size_t colFlags = 15;
    std::size_t colFixedOffset = 21;
    std::size_t colLength = 23;
    std::size_t nameLengthSize = 2; // prefix of each column / index name

    // Indexes.
    std::size_t realIdxEntrySize = 52;
    std::size_t realIdxKeysOffset = 4; // key column list inside a real index entry
    std::size_t logicalIdxEntrySize = 28;

    // Rows.
    std::size_t columnCountSize = 2; // also the size of each var offset and of the var count

    // Long values.
    std::size_t maxLvalChunk = 4072;

    static const FormatConstants& jet3();
    static const FormatConstants& jet4();
};

} // namespace jet
