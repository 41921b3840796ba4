#pragma once

// One "column equals text" condition of a selection, compared without
// building the field's text where the column is text: Jet4 values are
// compared as UTF-16 units (either stored form), Jet3 values as code-page
// bytes, which is the same as comparing the characters while the value has
// an exact encoding and the stored bytes no other spelling of their text;
// otherwise the field's text is built and compared. NULL equals nothing.

#include "jet/cell_format.h"
#include "jet/data_page.h"
#include "jet/row_codec.h"
#include "jet/tdef.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace jet {

// memcmp(a, b, n) == 0 for the short values of a condition, without a call:
// a walk compares one field of every row.
inline bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Whether stored Jet4 text is compressed (begins with FF FE).
inline bool isCompressedText(Bytes stored)
{
    return stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
}

// Whether a stored Jet4 text value (plain or compressed) spells `units`.
bool jet4TextEquals(Bytes stored, std::u16string_view units);

class ConditionMatcher
{
public:
    // `column` is columns[index] of the table, `spot` where its field lies;
    // `codePage` encodes Jet3 text.
    ConditionMatcher(const ColumnDef& column, std::size_t index, const FieldSpot& spot,
                     const std::string& value, bool isJet3, CodePage& codePage);

    // Compares `field`, field index() of `row`.
    Status matches(CellFormatter& formatter, Bytes row, const FieldRef& field, bool& result);
    // The same from the stored bytes of a text column, where no Status can
    // arise; nullopt when the field's text is needed (other columns, and
    // the cases above), which matches() builds.
    std::optional<bool> matchesText(Bytes row, const FieldRef& field) const;
    std::size_t index() const { return m_index; }
    const FieldSpot& spot() const { return m_spot; }
    bool isText() const { return m_isText; }

    // Whether the stored bytes of a (non-null) text field spell the value;
    // nullopt when only the field's text can tell.
    std::optional<bool> storedEquals(Bytes stored) const
    {
        // An odd last byte is no unit: decoding drops it.
        if (m_plain && !isCompressedText(stored))
            return stored.size() / 2 * 2 == m_plain->size() &&
                   sameBytes(stored.data(), m_plain->data(), m_plain->size());
        return storedEqualsSlowly(stored);
    }

private:
    // storedEquals for a value the plain comparison cannot decide.
    std::optional<bool> storedEqualsSlowly(Bytes stored) const;

    const ColumnDef& m_column;
    std::size_t m_index = 0;
    FieldSpot m_spot;
    const std::string& m_value;
    bool m_isText = false;
    bool m_isJet3 = false;
    std::optional<std::u16string> m_units; // Jet4 text
    // Shortcuts for the two stored forms of Jet4 text, where most values
    // differ from the wanted one within their first bytes: the wanted
    // value's leading units 1..255, as a compressed value holds them; and
    // the whole value as a plain value holds it, when that form is exact
    // (no surrogate or U+FFFD, which a broken value decodes to).
    std::vector<std::uint8_t> m_compressedLead;
    std::optional<std::vector<std::uint8_t>> m_plain;
    std::optional<std::vector<std::uint8_t>> m_bytes; // Jet3 text: the value's exact encoding
    CodePage* m_codePage = nullptr;                   // Jet3 text
    std::string m_scratch;
};

// The rows of a page that certainly match no selection: plain live rows
// whose header and condition fields read without fault and whose text
// differs from a condition's. Everything else (deleted, moved, damaged, not
// text, matching) is left to the full test, which alone reports faults.
class PageFilter
{
public:
    PageFilter(RowShape shape, const std::vector<ConditionMatcher>& conditions);

    void passOver(const DataPage& page, RowSet& rows);

private:
    static constexpr std::size_t kMaxConditions = 2;

    template <bool IsJet3, bool AllVariable> void passOverAs(const DataPage& page, RowSet& rows);

    RowShape m_shape;
    bool m_allVariable = true; // every condition's column is variable (text is)
    // The leading text conditions: a row is passed over at the first that
    // fails, and a condition after them would need the full test anyway.
    std::size_t m_count = 0;
    std::array<const ConditionMatcher*, kMaxConditions> m_conditions{};
    std::vector<std::uint16_t> m_jet3Offsets;
};

// Inline: a table walk calls it for every row.
inline std::optional<bool> ConditionMatcher::matchesText(Bytes row, const FieldRef& field) const
{
    if (!m_isText)
        return std::nullopt;
    if (field.isNull)
        return false;
    return storedEquals(slice(row, field.offset, field.length));
}

} // namespace jet
