#pragma once

// One "column equals text" condition of a selection, compared without
// building the field's text where the column is text: Jet4 values are
// compared as UTF-16 units (either stored form), Jet3 values as code-page
// bytes, which is the same as comparing the characters. NULL equals nothing.

#include "jet/cell_format.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"

#include <algorithm>
#include <optional>
#include <string>

namespace jet {

// Whether a stored Jet4 text value (plain or compressed) spells `units`.
bool jet4TextEquals(Bytes stored, std::u16string_view units);

class ConditionMatcher
{
public:
    // `column` is columns[index] of the table, `fixedOrdinal` its
    // fixedOrdinal(); `codePage` encodes Jet3 text.
    ConditionMatcher(const ColumnDef& column, std::size_t index, std::size_t fixedOrdinal,
                     const std::string& value, bool isJet3, CodePage& codePage);

    // Compares field index() of `row`, which `decoded` must have located.
    Status matches(CellFormatter& formatter, Bytes row, const DecodedRow& decoded, bool& result);
    // The same for a text column, where no Status can arise; nullopt for
    // other columns, which need matches().
    std::optional<bool> matchesText(Bytes row, const DecodedRow& decoded) const
    {
        if (!m_isText)
            return std::nullopt;
        const FieldRef& field = decoded.fields[m_index];
        if (field.isNull)
            return false;
        const Bytes stored = slice(row, field.offset, field.length);
        return m_isJet3 ? std::ranges::equal(stored, *m_bytes) : jet4TextEquals(stored, *m_units);
    }
    std::size_t index() const { return m_index; }
    std::size_t fixedOrdinal() const { return m_fixedOrdinal; }

private:
    const ColumnDef& m_column;
    std::size_t m_index = 0;
    std::size_t m_fixedOrdinal = 0;
    const std::string& m_value;
    bool m_isText = false;
    bool m_isJet3 = false;
    std::optional<std::u16string> m_units;            // Jet4 text
    std::optional<std::vector<std::uint8_t>> m_bytes; // Jet3 text
    std::string m_scratch;
};

} // namespace jet
