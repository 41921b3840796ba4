#pragma once

// One "column equals text" condition of a selection, compared without
// building the field's text where the column is text: Jet4 values are
// compared as UTF-16 units (either stored form), Jet3 values as code-page
// bytes, which is the same as comparing the characters. NULL equals nothing.

#include "jet/cell_format.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"

#include <optional>
#include <string>

namespace jet {

class ConditionMatcher
{
public:
    // `column` is columns[index] of the table; `codePage` encodes Jet3 text.
    ConditionMatcher(const ColumnDef& column, std::size_t index, const std::string& value, bool isJet3,
                     CodePage& codePage);

    Status matches(CellFormatter& formatter, Bytes row, const DecodedRow& decoded, bool& result);

private:
    const ColumnDef& m_column;
    std::size_t m_index = 0;
    const std::string& m_value;
    bool m_isText = false;
    bool m_isJet3 = false;
    std::optional<std::u16string> m_units;            // Jet4 text
    std::optional<std::vector<std::uint8_t>> m_bytes; // Jet3 text
    std::string m_scratch;
};

// Whether a stored Jet4 text value (plain or compressed) spells `units`.
bool jet4TextEquals(Bytes stored, std::u16string_view units);

} // namespace jet
