/*
 * Turns values given as text into column bytes, and takes whole rows apart and puts them together
 * again. The value encoders pick a parser by column type and return little-endian bytes or a
 * Status. splitRow() reads a row from its end backwards and checks its offsets; a caller can then
 * change the variable values and, through setNullBit(), the null mask, and joinRow() computes new
 * offsets from the sizes it finds. The two must agree on the trailer layout, above all on the Jet3
 * jump bytes. No state is kept between calls.
 */
#include "jet/update_encode.h"

#include "jet/text_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>


namespace jet::write {

Result<Buffer> encodeJet4Value(std::string_view utf8, bool isMemo)
{
    auto units = utf8ToUtf16(utf8);
    if (!units.isOk())
        return units.status();
    // The limit counts UTF-16 units: a memo of 1024 may be compressed, one of 1025 may not.
    // encodeJet4Text() still decides whether the text qualifies.
    return encodeJet4Text(utf8, !isMemo || units->size() <= 1024);
}

std::optional<std::size_t> fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single:
    case ColumnType::Complex: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    // Guid and Numeric have a size here, but encodeFixedValue() has no case for them and reports
    // them as unsupported.
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return std::nullopt;
    }
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it; 1899-12-30 gives -25569.
static std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it cannot shift the other months.
    y -= m <= 2;
    // Rounds down for negative years too, so the year within the era stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before it. 30 December is
    // month 9: 275 + 29 = day 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    return era * 146097 + std::int64_t(doe) - 719468;
}

template <typename T>
static bool parseWhole(std::string_view text, T& value)
{
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Demands that the whole text was used, so "12x" fails, as do empty text and values out of
    // range for T.
    return ec == std::errc() && ptr == end;
}

std::optional<double> parseAccessDate(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // With just these two lengths allowed, the fixed positions read below are inside the text.
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || !parseWhole(text.substr(0, 4), y) || !parseWhole(text.substr(5, 2), mo)
        || !parseWhole(text.substr(8, 2), d))
        return std::nullopt;
    if (text.size() == 19
        && (text[10] != ' ' || text[13] != ':' || text[16] != ':' || !parseWhole(text.substr(11, 2), h)
            || !parseWhole(text.substr(14, 2), mi) || !parseWhole(text.substr(17, 2), s)))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // The 1970 base cancels out in the difference: 1970-01-01 gives 0 - (-25569) = 25569.
    const auto days = double(daysFromCivil(y, unsigned(mo), unsigned(d)) - daysFromCivil(1899, 12, 30));
    // 18:00:00 gives 0.75, so 1899-12-28 18:00:00, two days before the epoch, becomes -2.75.
    const double fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before the epoch Access keeps the time of day as a positive magnitude.
    return days < 0 ? days - fraction : days + fraction;
}

// "-12.5" -> -125000 (value x 10 000), at most four fraction digits.
static std::optional<std::int64_t> parseCurrency(std::string_view text)
{
    // The sign is taken off first and applied to the finished sum. In "-0.5" the whole part is 0
    // and could not carry it.
    const bool isNegative = !text.empty() && text[0] == '-';
    if (isNegative)
        text.remove_prefix(1);
    const auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    std::int64_t units = 0;
    std::int64_t frac = 0;
    if (whole.empty() || fraction.size() > 4 || !parseWhole(whole, units) || (!fraction.empty() && !parseWhole(fraction, frac)))
        return std::nullopt;
    // Scales the fraction by its length: "5" becomes 5000, "05" becomes 500.
    for (std::size_t i = fraction.size(); i < 4; ++i)
        frac *= 10;
    // Stops one whole unit short of the limit, so that multiplying by 10000 and adding the
    // fraction cannot overflow.
    if (units > std::numeric_limits<std::int64_t>::max() / 10000 - 1)
        return std::nullopt;
    const std::int64_t value = units * 10000 + frac;
    return isNegative ? -value : value;
}

template <typename T>
static Buffer leBytes(T value)
{
    Buffer out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T)); // little-endian host, as on every platform we build for
    return out;
}

static std::string quoted(std::string_view text)
{
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// T sets the accepted range: "256" and "-1" fail for a Byte column, and "1.5" fails for a Long
// because ".5" is left over.
template <typename T>
static Result<Buffer> encodeNumber(std::string_view text)
{
    T value{};
    if (!parseWhole(text, value))
        return Status::invalidArgument(quoted(text) + " is not a valid number for its column");
    return leBytes(value);
}

Result<Buffer> encodeFixedValue(ColumnType type, std::string_view text)
{
    switch (type) {
    // An empty buffer is success here; the text is not looked at, since a boolean lives in the
    // null mask.
    case ColumnType::Boolean: return Buffer{};
    case ColumnType::Byte: return encodeNumber<std::uint8_t>(text);
    case ColumnType::Integer: return encodeNumber<std::int16_t>(text);
    case ColumnType::Long:
    case ColumnType::Complex: return encodeNumber<std::int32_t>(text);
    case ColumnType::Single: return encodeNumber<float>(text);
    case ColumnType::Double: return encodeNumber<double>(text);
    case ColumnType::Currency: {
        const auto value = parseCurrency(text);
        if (!value)
            return Status::invalidArgument(quoted(text) + " is not a currency amount");
        return leBytes(*value);
    }
    case ColumnType::DateTime: {
        const auto value = parseAccessDate(text);
        if (!value)
            return Status::invalidArgument(quoted(text) + " is not a date YYYY-MM-DD HH:MM:SS");
        return leBytes(*value);
    }
    default:
        return Status::unsupported("values of column type " + std::to_string(int(type)) + " cannot be written");
    }
}

void setNullBit(Buffer& mask, unsigned columnNumber, bool isPresent)
{
    // A column beyond the mask is ignored without an error, so a caller that needs the bit must
    // bring a mask long enough.
    if (columnNumber / 8 >= mask.size())
        return;
    // Column 10 is bit 2 of byte 1, mask 0x04.
    const auto bit = std::uint8_t(1u << (columnNumber % 8));
    if (isPresent)
        mask[columnNumber / 8] |= bit;
    else
        mask[columnNumber / 8] &= std::uint8_t(~bit);
}

static Status rowCorrupt(const std::string& what) { return Status::corrupt("row " + what); }

// Works inwards from the end of the row, because the position of each trailer part depends on the
// ones after it. Each length test comes before the reads it covers, and a failed one returns a
// corrupt status.
Result<RowParts> splitRow(const PageFormat& f, std::span<const std::uint8_t> row, bool tableHasVarColumns)
{
    const bool isJet3 = f.jetVersion == 3;
    const std::size_t countSize = isJet3 ? 1 : 2;
    const std::size_t len = row.size();
    if (len < countSize)
        return rowCorrupt("too short for its column count");
    RowParts parts;
    parts.columnCount = isJet3 ? row[0] : le16(row, 0);
    const std::size_t maskSize = (parts.columnCount + 7) / 8;
    if (len < countSize + maskSize)
        return rowCorrupt("too short for its null mask");
    parts.nullMask.assign(row.end() - std::ptrdiff_t(maskSize), row.end());
    const std::size_t maskStart = len - maskSize;
    if (!tableHasVarColumns) {
        parts.hasVarTrailer = false;
        parts.fixedArea.assign(row.begin() + std::ptrdiff_t(countSize), row.begin() + std::ptrdiff_t(maskStart));
        return parts;
    }

    std::vector<std::size_t> offsets; // slot starts, then EOD
    if (isJet3) {
        if (maskStart < countSize + 1)
            return rowCorrupt("too short for its variable slot count");
        const unsigned n = row[maskStart - 1];
        // The count of jump bytes follows from the row length alone: none up to 256 bytes, one
        // from 257.
        const std::size_t jumpBytes = (len - 1) / 256;
        if (maskStart < countSize + 1 + jumpBytes + n + 1)
            return rowCorrupt("too short for its variable offsets");
        // Slot 0 lies just before the jump bytes and higher slots at lower addresses, with EOD
        // lowest of all at slot0 - n.
        const std::size_t slot0 = maskStart - 1 - jumpBytes - 1;
        const std::size_t eodPos = slot0 - n;
        // The surplus jump bytes (0xFF) lie farthest from n; what is left can
        // only count 256-byte boundaries before the offset table itself.
        const std::size_t realJumps = std::min(jumpBytes, eodPos / 256);
        std::vector<unsigned> jumps;
        for (std::size_t k = 0; k < realJumps; ++k)
            jumps.push_back(row[maskStart - 2 - k]);
        for (unsigned i = 0; i <= n; ++i) {
            // Stored offsets keep their low byte only, and each jump entry at or below the slot
            // adds 256. With bytes 10, 44, 8 and jumps 1, 2 the offsets are 10, 300, 520.
            std::size_t value = row[slot0 - i];
            for (unsigned j : jumps)
                if (j <= i)
                    value += 256;
            offsets.push_back(value);
        }
    } else {
        if (maskStart < countSize + 2)
            return rowCorrupt("too short for its variable slot count");
        const unsigned n = le16(row, maskStart - 2);
        if (maskStart < countSize + 2 + 2 * (std::size_t(n) + 1))
            return rowCorrupt("too short for its variable offsets");
        for (unsigned i = 0; i <= n; ++i)
            offsets.push_back(le16(row, maskStart - 2 - 2 * (std::size_t(i) + 1)));
    }
    const std::size_t n = offsets.size() - 1;
    // First byte of the offset table, where EOD is stored; the variable data must end at or before
    // it.
    const std::size_t trailerStart = maskStart - (isJet3 ? 1 + (len - 1) / 256 + n + 1 : 2 + 2 * (n + 1));
    if (offsets[0] < countSize)
        return rowCorrupt("has a variable offset inside its column count");
    // Ascending offsets, together with the tests on the first and the last, keep the ranges copied
    // below inside the row. Equal neighbours give an empty value.
    for (std::size_t i = 0; i < n; ++i)
        if (offsets[i] > offsets[i + 1])
            return rowCorrupt("has variable offsets out of order");
    // EOD may lie before the table. Bytes in such a gap are not kept in RowParts, so joinRow()
    // does not bring them back.
    if (offsets[n] > trailerStart)
        return rowCorrupt("has variable data past its offset table");
    parts.fixedArea.assign(row.begin() + std::ptrdiff_t(countSize), row.begin() + std::ptrdiff_t(offsets[0]));
    for (std::size_t i = 0; i < n; ++i)
        parts.varData.emplace_back(row.begin() + std::ptrdiff_t(offsets[i]), row.begin() + std::ptrdiff_t(offsets[i + 1]));
    return parts;
}

Buffer joinRow(const PageFormat& f, const RowParts& parts)
{
    const bool isJet3 = f.jetVersion == 3;
    Buffer out;
    std::size_t size = 2 + parts.fixedArea.size() + parts.nullMask.size() + 4 * (parts.varData.size() + 2);
    for (const Buffer& value : parts.varData)
        size += value.size();
    out.reserve(size + size / 256 + 1);
    // Jet3 has one byte for the column count, so it must not exceed 255 here.
    if (isJet3)
        out.push_back(std::uint8_t(parts.columnCount));
    else
        append16(out, parts.columnCount);
    out.insert(out.end(), parts.fixedArea.begin(), parts.fixedArea.end());
    if (!parts.hasVarTrailer) {
        out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
        return out;
    }
    std::vector<std::size_t> offsets;
    for (const Buffer& value : parts.varData) {
        // Offsets are measured from the start of the row, count field included, which is why the
        // current size of out serves directly.
        offsets.push_back(out.size());
        out.insert(out.end(), value.begin(), value.end());
    }
    const std::size_t eod = out.size();
    offsets.push_back(eod);
    const std::size_t n = parts.varData.size();
    if (!isJet3) {
        // Written last to first, so EOD comes first and slot 0 ends up next to the trailer's
        // count, as splitRow() expects.
        for (std::size_t i = offsets.size(); i-- > 0;)
            append16(out, std::uint32_t(offsets[i]));
        append16(out, std::uint32_t(n));
    } else {
        // The row length decides how many jump bytes there are, and they are
        // part of the row: iterate to the fixed point.
        const std::size_t rest = (n + 1) + 1 + parts.nullMask.size();
        std::size_t jumpBytes = 0;
        for (;;) {
            // With EOD 252, two slots and one mask byte, rest is 5: (252 + 5 - 1) / 256 asks for
            // one jump byte, and a second pass confirms it. No offset reaches 256, so that byte
            // becomes padding.
            const std::size_t needed = (eod + rest + jumpBytes - 1) / 256;
            if (needed == jumpBytes)
                break;
            jumpBytes = needed;
        }
        std::vector<std::uint8_t> jumps; // ascending: the one read first (nearest n) is the smallest
        for (std::size_t k = 1; k <= eod / 256; ++k) {
            std::size_t entry = 0;
            // Finds the first offset at or past the boundary. It stops at EOD at the latest,
            // because k runs to eod / 256. Offsets 10, 300, 520 give entries 1 and 2.
            while (offsets[entry] < 256 * k)
                ++entry;
            jumps.push_back(std::uint8_t(entry));
        }
        for (std::size_t i = offsets.size(); i-- > 0;)
            out.push_back(std::uint8_t(offsets[i] & 0xFF));
        // Padding goes in first, farthest from the count, where splitRow() leaves it out.
        for (std::size_t k = jumps.size(); k < jumpBytes; ++k)
            out.push_back(0xFF);
        for (std::size_t k = jumps.size(); k-- > 0;)
            out.push_back(jumps[k]);
        out.push_back(std::uint8_t(n));
    }
    out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
    return out;
}

} // namespace jet::write
