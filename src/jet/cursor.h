#pragma once

// Walking a table's rows in table order: its data pages in the order its
// owned-pages usage map lists them (never pages found by scanning the file:
// released pages keep old rows and their old owner), rows in row order.
//
// Row-offset flags on the way:
//   0xC000  deleted                      skipped
//   0x4000  overflow pointer (pg_row)    followed: the row is emitted here,
//                                        with this place as its identity
//   0x8000  overflow target              skipped (reached through its pointer)

#include "jet/database.h"
#include "jet/page_cache.h"
#include "jet/tdef.h"

#include <functional>

namespace jet {

// Receives each live row: its identity (home page and row) and its bytes,
// valid during the call. A Status other than Ok stops the walk and is returned.
using RowVisitor = std::function<Status(RowId id, Bytes row)>;

// A listed page that is not a data page owned by the table is skipped (and
// told to the cache's SkipLog). Corrupt when the map lists pages past the end
// of the file, a row lies outside its page, or an overflow pointer leads
// nowhere.
Status scanTable(PageCache& pages, const TableDef& def, const RowVisitor& visit);

// Where the current image of row `id` lives after following overflow
// pointers: the page and row whose bytes a reader decodes.
Result<RowPointer> resolveRow(PageCache& pages, const TableDef& def, RowId id);

// The same Status with "(table <name>)" added when the message lacks it.
Status withTable(const Status& s, const std::string& table);

} // namespace jet
