/*
 * Supplies one shared, read-only table of field offsets and sizes for each Jet version, Jet4 being
 * the struct's defaults and Jet3 a full set of replacements.
 */
#include "jet/format.h"

namespace jet {

namespace {

// Assigns even values equal to the default, such as colScale. A member added to the struct keeps
// its Jet4 value here until it is assigned too.
FormatConstants makeJet3()
{
    FormatConstants f;
    f.version = 3;
    f.pageSize = 2048;
    f.headerKeyRegion = 126;
    f.rowCountOffset = 8;
    f.tdefNumRows = 12;
    f.tdefAutoNumber = 16;
    f.tdefTableType = 20;
    f.tdefMaxCols = 21;
    f.tdefNumVarCols = 23;
    f.tdefNumCols = 25;
    f.tdefNumIdx = 27;
    f.tdefNumRealIdx = 31;
    f.tdefOwnedPages = 35;
    f.tdefFreePages = 39;
    f.tdefIndexCountBlocks = 43;
    f.realIdxCountSize = 8;
    f.columnEntrySize = 18;
    f.colType = 0;
    f.colNumber = 1;
    f.colVarIndex = 3;
    f.colSortOrCodePage = 11;
    f.colPrecision = 11;
    f.colScale = 12;
    f.colFlags = 13;
    f.colFixedOffset = 14;
    f.colLength = 16;
    f.nameLengthSize = 1;
    f.realIdxEntrySize = 39;
    f.realIdxKeysOffset = 0;
    f.logicalIdxEntrySize = 20;
    f.columnCountSize = 1;
    f.maxLvalChunk = 2028;
    return f;
}

} // namespace

const FormatConstants& FormatConstants::jet3()
{
    // Built on the first call, once even with several threads, and valid until the program ends.
    static const FormatConstants f = makeJet3();
    return f;
}

const FormatConstants& FormatConstants::jet4()
{
    static const FormatConstants f;
    return f;
}

} // namespace jet
