#pragma once

// Works out a store of new texts into one row: which pages change and how,
// without writing anything. The caller journals the old pages and writes the
// new ones (database_update.cpp).
//
// The row keeps its identity (its home page and row number, which index
// entries name): when the new image fits the page that holds the current
// image, that page is re-laid; otherwise the image moves to another data page
// of the table with room (or a page appended to the file) as an overflow
// target (flag 0x8000), and the home row becomes a 4-byte pointer to it
// (flag 0x4000). A row moved before keeps one target: a target that no
// longer fits is marked deleted (0xC000) when the image moves again, so
// readers that list targets where they lie see the row once.
//
// New pages are entered in the table's (or the memo column's) owned and
// free-space maps, and cleared from the database page map (page 1, row 0,
// where a set bit means free and so does lying outside the map's range): a
// map that does not reach a new page grows on page 1, or becomes a reference
// map when page 1 has no room.
//
// Long values: the LVAL rows of a value the store replaces are freed first
// (when they lie on the column's own LVAL pages and form the value whole;
// otherwise they are left unreferenced, which readers ignore). The new rows
// then go, best fit, onto the column's LVAL pages with room, then onto pages
// the database page map lists as free, and only then onto a page appended
// to the file. All of it is one plan, written under one journal.

#include "jet/database.h"
#include "jet/page_file.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace jet {

struct TableDef;
class CodePage;

struct PagePlan
{
    PageNo originalPageCount = 0;
    std::map<PageNo, Page> pages; // new decoded images; numbers >= originalPageCount are appended
};

// Refuses with NotFound for an unknown column or a row that is not a live row
// of the table, InvalidArgument for a column that is part of an index, not
// text or memo, or a value too long for it; Unsupported when a usage map
// (the table's, or the database page map) cannot take a new page, or a
// long value finds no room on the column's pages nor a free page of the file
// and its map cannot take a new one; Corrupt
// when page 1 holds no page map to record a new page in.
Result<PagePlan> planTextUpdate(const PageFile& file, const TableDef& def, RowId row,
                                const std::vector<std::pair<std::string, std::string>>& texts, CodePage& codePage);

} // namespace jet
