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

ConditionMatcher::ConditionMatcher(const ColumnDef& column, std::size_t index, std::size_t fixedOrdinal,
                                   const std::string& value, bool isJet3, CodePage& codePage)
    : m_column(column), m_index(index), m_fixedOrdinal(fixedOrdinal), m_value(value), m_isJet3(isJet3)
{
    m_isText = column.type == static_cast<std::uint8_t>(ColumnType::Text);
    if (!m_isText)
        return;
    if (isJet3) {
        // Text the code page cannot hold matches nothing stored in it.
        auto encoded = codePage.encode(value);
        m_bytes = encoded.isOk() ? std::move(encoded).value() : std::vector<std::uint8_t>{};
        if (!encoded.isOk())
            m_isText = false;
    } else {
        auto units = utf8ToUtf16(value);
        if (units.isOk())
            m_units = std::move(units).value();
        else
            m_isText = false;
    }
}

Status ConditionMatcher::matches(CellFormatter& formatter, Bytes row, const DecodedRow& decoded, bool& result)
{
    const FieldRef& field = decoded.fields[m_index];
    if (const std::optional<bool> text = matchesText(row, decoded)) {
        result = *text;
        return Status::ok();
    }
    bool isNull = true;
    if (Status s = formatter.text(m_column, row, field, isNull, m_scratch); !s.isOk())
        return s;
    result = !isNull && m_scratch == m_value;
    return Status::ok();
}

} // namespace jet
