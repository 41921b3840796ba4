/*
 * Tests whether a row's field equals a wanted value, doing as much as it can on the stored bytes
 * without decoding them. ConditionMatcher converts the value once into the forms it may have in
 * the file; matches then compares bytes where that settles the matter and formats the field as
 * text where it does not. PageFilter runs ahead of that full test: it walks a whole data page and
 * marks the rows that certainly fail its leading text conditions. Whatever it cannot decide,
 * faults included, stays unmarked for the full test.
 */
#include "jet/condition.h"

#include <algorithm>

namespace jet {

namespace {

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Through the decoder, which turns broken surrogates into U+FFFD.
bool decodedEquals(Bytes b, std::u16string_view units)
{
    auto decoded = utf8ToUtf16(decodeJet4Text(b));
    return decoded.isOk() && *decoded == units;
}

} // namespace

bool jet4TextEquals(Bytes b, std::u16string_view units)
{
    // Without the FF FE mark the text is plain two-byte units, so the lengths can be compared
    // first; an odd last byte is not counted. An empty field equals an empty value.
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xFE) {
        if (b.size() / 2 != units.size())
            return false;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto unit = static_cast<char16_t>(le16(b, 2 * i));
            if (isSurrogate(unit))
                return decodedEquals(b, units);
            if (unit != units[i])
                return false;
        }
        return true;
    }
    // Same walk as appendJet4Text, unit by unit.
    bool compressed = true;
    std::size_t i = 2;
    std::size_t k = 0;
    while (i < b.size()) {
        // A zero byte is no character but switches between one-byte and two-byte units: FF FE 41
        // 00 42 01 is "A", the switch, then U+0142.
        if (b[i] == 0) {
            compressed = !compressed;
            ++i;
            continue;
        }
        char16_t unit = 0;
        if (compressed) {
            unit = b[i];
            ++i;
        } else {
            // A single byte left over in two-byte mode ends the text.
            if (i + 1 >= b.size())
                break;
            unit = static_cast<char16_t>(le16(b, i));
            if (isSurrogate(unit))
                return decodedEquals(b, units);
            i += 2;
        }
        if (k >= units.size() || units[k] != unit)
            return false;
        ++k;
    }
    return k == units.size();
}

// Does the costly conversion of the value here, once, so that rows can be compared in stored form.
// A value that cannot be converted clears m_isText.
ConditionMatcher::ConditionMatcher(const ColumnDef& column, std::size_t index, const FieldSpot& spot,
                                   const std::string& value, bool isJet3, CodePage& codePage)
    : m_column(column), m_index(index), m_spot(spot), m_value(value), m_isJet3(isJet3)
{
    m_isText = column.type == static_cast<std::uint8_t>(ColumnType::Text);
    if (!m_isText)
        return;
    if (isJet3) {
        // A value the code page cannot spell exactly is compared as text:
        // its nearest encoding may be the bytes of other text.
        auto encoded = codePage.encode(value);
        if (encoded.isOk())
            m_bytes = std::move(encoded).value();
        else
            m_isText = false;
        m_codePage = &codePage;
    } else {
        auto units = utf8ToUtf16(value);
        if (units.isOk())
            m_units = std::move(units).value();
        else
            m_isText = false;
        // Collects the leading units that fit in one nonzero byte, for a quick test of compressed
        // fields: "Ab" followed by U+0142 gives 41 62.
        for (char16_t unit : m_units.value_or(std::u16string())) {
            if (unit == 0 || unit > 0xFF)
                break;
            m_compressedLead.push_back(static_cast<std::uint8_t>(unit));
        }
        // The plain two-byte spelling, "A" being 41 00. It is left unset for surrogates and
        // U+FFFD, because a broken surrogate decodes to U+FFFD and so different bytes can be equal
        // text.
        if (m_units &&
            std::ranges::none_of(*m_units, [](char16_t u) { return isSurrogate(u) || u == 0xFFFD; })) {
            std::vector<std::uint8_t> plain;
            plain.reserve(2 * m_units->size());
            for (char16_t u : *m_units) {
                plain.push_back(static_cast<std::uint8_t>(u & 0xFF));
                plain.push_back(static_cast<std::uint8_t>(u >> 8));
            }
            m_plain = std::move(plain);
        }
    }
}

// Answers nullopt when the bytes alone cannot tell. The converted value must exist: m_bytes for
// Jet3, m_units otherwise.
std::optional<bool> ConditionMatcher::storedEqualsSlowly(Bytes stored) const
{
    if (m_isJet3) {
        if (std::ranges::equal(stored, *m_bytes))
            return true;
        // Different bytes prove different text only if the code page has no second spelling for
        // them.
        if (m_codePage->mayHaveOtherSpelling(stored))
            return std::nullopt;
        return false;
    }
    // The lead holds no zero byte, so up to the first difference the field is still in one-byte
    // mode. With lead 41 62, a field FF FE 41 63 is refused at 63, while FF FE 41 00 differs by a
    // switch and needs the walk. Shorter fields go to the walk as well.
    if (isCompressedText(stored) && stored.size() >= 2 + m_compressedLead.size()) {
        const auto lead = stored.subspan(2, m_compressedLead.size());
        const auto mismatch = std::ranges::mismatch(m_compressedLead, lead).in2;
        // A zero byte switches the stored value to two-byte units: the walk decides.
        if (mismatch != lead.end() && *mismatch != 0)
            return false;
    }
    return jet4TextEquals(stored, *m_units);
}

Status ConditionMatcher::matches(CellFormatter& formatter, Bytes row, const FieldRef& field, bool& result)
{
    if (const std::optional<bool> text = matchesText(row, field)) {
        result = *text;
        return Status::ok();
    }
    bool isNull = true;
    if (Status s = formatter.text(m_column, row, field, isNull, m_scratch); !s.isOk())
        return s;
    // The comparison is of exact text, so a Double 18 equals "18" but not "18.0". NULL equals
    // nothing, not even an empty value.
    result = !isNull && m_scratch == m_value;
    return Status::ok();
}

// Keeps only the unbroken run of text conditions at the front: a later one must not drop a row
// before an earlier condition has had its chance to report a fault. Pointers into `conditions` are
// stored, so that vector must outlive the filter and not be resized.
PageFilter::PageFilter(RowShape shape, const std::vector<ConditionMatcher>& conditions) : m_shape(shape)
{
    for (const ConditionMatcher& c : conditions) {
        if (!c.isText() || m_count == kMaxConditions)
            break;
        m_conditions[m_count++] = &c;
        m_allVariable = m_allVariable && c.spot().kind == FieldSpot::Kind::Variable;
    }
}

void PageFilter::passOver(const DataPage& page, RowSet& rows)
{
    if (m_count == 0)
        return;
    // The two choices hold for the whole page, so they are made once here as template arguments
    // and not for each row.
    if (m_shape.isJet3)
        m_allVariable ? passOverAs<true, true>(page, rows) : passOverAs<true, false>(page, rows);
    else
        m_allVariable ? passOverAs<false, true>(page, rows) : passOverAs<false, false>(page, rows);
}

template <bool IsJet3, bool AllVariable> void PageFilter::passOverAs(const DataPage& page, RowSet& rows)
{
    // What the loop needs besides the rows is copied next to it and the
    // result gathered in a local set: nothing the loop stores can make the
    // compiler read the page's or the conditions' fields again for each row.
    const bool hasVarCols = m_shape.hasVarCols;
    const std::size_t conditions = m_count;
    // Condition 0, and 1 when there are two (spot1 is only read then).
    const FieldSpot spot0 = m_conditions[0]->spot();
    const FieldSpot spot1 = conditions > 1 ? m_conditions[1]->spot() : FieldSpot{};
    const ConditionMatcher& matcher0 = *m_conditions[0];
    const ConditionMatcher* const matcher1 = m_conditions[1];
    const std::uint8_t* const bytes = page.bytes().data();
    const std::size_t pageSize = page.bytes().size();
    const std::size_t tableEnd = page.offsetTableEnd();
    const std::uint8_t* const entries = page.entries();
    const std::size_t count = std::min<std::size_t>(page.rowCount(), 256);
    RowSet passed{};
    std::size_t end = pageSize; // of the current row: where the row before starts
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint16_t entry = le16At(entries + 2 * r);
        RowSlot slot;
        const bool readable = slotFromEntry(entry, end, tableEnd, pageSize, slot);
        // Must happen before any `continue`: the next row ends where this one starts, even if this
        // one is unreadable or flagged.
        end = entry & kRowOffsetMask;
        if (!readable || slot.flags != 0)
            continue;
        const Bytes row(bytes + slot.start, slot.length());
        RowFrame frame;
        if (frameRowAs<IsJet3>(row, hasVarCols, frame, m_jet3Offsets) != RowFault::None)
            continue;
        // In the order the full test takes them: passed over at the first
        // that certainly fails; a fault is left to the full test to tell.
        const auto fails = [&](const FieldSpot& spot,
                               const ConditionMatcher& matcher) -> std::optional<bool> {
            FieldRef field;
            const RowFault fault = AllVariable
                                       ? variableFieldAt<IsJet3>(row, frame, spot, m_jet3Offsets, field)
                                       : fieldAtAs<IsJet3>(row, frame, spot, m_jet3Offsets, field);
            if (fault != RowFault::None)
                return std::nullopt;
            // NULL matches no value, so the condition certainly fails.
            if (field.isNull)
                return true;
            const std::optional<bool> equal = matcher.storedEquals(row.subspan(field.offset, field.length));
            return equal ? std::optional<bool>(!*equal) : std::nullopt;
        };
        std::optional<bool> failed = fails(spot0, matcher0);
        // The second condition counts only once the first is known to hold. If the first is
        // undecided, the row stays for the full test, which may have a fault to tell there.
        if (failed && !*failed && conditions > 1)
            failed = fails(spot1, *matcher1);
        // One bit for each row: row 70 is bit 6 of word 1.
        if (failed && *failed)
            passed[r / 64] |= std::uint64_t{1} << (r % 64);
    }
    // Merged with OR, so marks already in `rows` are kept.
    for (std::size_t w = 0; w < passed.size(); ++w)
        rows[w] |= passed[w];
}

} // namespace jet
