#pragma once

// A field's value as text, the way every column is read "as text":
//   text, memo      UTF-8 (Jet3 through the caller's code page)
//   whole numbers   plain decimal; currency with 4 fraction digits ("18.0000")
//   single, double  shortest text that reads back to the same value: plain
//                   decimal for magnitudes from 1e-6 up to (not including)
//                   1e21 ("0.1", "0.000001", "15000000000"), exponent form
//                   outside that ("1e-7", "1e+300"), as JavaScript prints numbers
//   numeric         decimal with `scale` fraction digits
//   boolean         "1" / "0"
//   date/time       "YYYY-MM-DD HH:MM:SS" (proleptic Gregorian, to the nearest second)
//   GUID            "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   binary, OLE     upper-case hex; the raw bytes also in Cell::bytes
//   unknown types   upper-case hex of the stored bytes

#include "jet/database.h"
#include "jet/page_cache.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"
#include "jet/text_codec.h"

#include <string>

namespace jet {

class CellFormatter
{
public:
    // `codePage` decodes Jet3 text; all references must outlive the formatter.
    CellFormatter(PageCache& pages, CodePage& codePage, const std::string& table)
        : m_pages(pages), m_codePage(codePage), m_table(table), m_isJet3(pages.file().format().version == 3)
    {
    }

    // Fills `out` from `field` of `row`. Corrupt when the stored size does not
    // suit the type or a long value cannot be read.
    Status format(const ColumnDef& column, Bytes row, const FieldRef& field, Cell& out);

    // Only the text of the field (for comparisons): no bytes kept.
    Status text(const ColumnDef& column, Bytes row, const FieldRef& field, bool& isNull, std::string& out);

private:
    void appendText(std::string& out, Bytes stored);

    PageCache& m_pages;
    CodePage& m_codePage;
    const std::string& m_table;
    bool m_isJet3 = false;
    std::vector<std::uint8_t> m_longValue;
};

// Days since 1899-12-30 with the time of day as the fraction (negative days
// keep a positive time) as "YYYY-MM-DD HH:MM:SS".
std::string formatDateTime(double value);
// Shortest round-trip text (see above).
std::string formatDouble(double value);
std::string formatSingle(float value);

} // namespace jet
