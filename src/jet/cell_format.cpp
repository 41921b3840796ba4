/*
 * Turns the stored bytes of one field into text. CellFormatter::format settles booleans and NULLs
 * first, then checks the size of fixed columns, then picks a helper by column type; memo and OLE
 * values are first gathered into a buffer that the formatter reuses. CellFormatter::text is the
 * lighter way in for comparisons: it handles booleans, NULLs and short text itself and hands the
 * rest to format, dropping the raw bytes. Because of the shared buffer, two threads must not use
 * one formatter at the same time.
 */
#include "jet/cell_format.h"

#include "jet/memo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace jet {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochOffsetDays = -25569;

// Builds the integer from little-endian bytes and then copies its bits, so the result does not
// depend on the host's byte order or on alignment. T must be 4 or 8 bytes wide.
template <typename T> T readAs(Bytes b, std::size_t offset)
{
    T v{};
    if constexpr (sizeof(T) == 8) {
        const std::uint64_t raw = le64(b, offset);
        std::memcpy(&v, &raw, sizeof v);
    } else {
        const std::uint32_t raw = le32(b, offset);
        std::memcpy(&v, &raw, sizeof v);
    }
    return v;
}

// Civil date of a day count since 1970-01-01 (H. Hinnant's algorithm).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Days are recounted from 0000-03-01: with years starting in March the leap day comes last,
    // and each 400-year era has 146097 days. Day 0 becomes 719468, which is era 4, day 135080 of
    // it, year 369 and day 306 of that year: month index 10, day 1. That is January, which belongs
    // to the next civil year, so 1969 becomes 1970.
    z += 719468;
    // Division truncates toward zero, so negative counts are shifted first to round down to the
    // era they lie in.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

// The raw value counts ten-thousandths: 180000 gives "18.0000". The sign is printed apart because
// -5 has a whole part of 0 and would lose it ("-0.0005"); negating as unsigned also holds for the
// lowest 64-bit value.
std::string formatCurrency(std::int64_t raw)
{
    const bool negative = raw < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return buf;
}

// Sign byte, then a 128-bit magnitude as four LE 32-bit words, most significant first.
std::string formatNumeric(Bytes b, unsigned scale)
{
    std::array<std::uint32_t, 4> words{le32(b, 1), le32(b, 5), le32(b, 9), le32(b, 13)};
    std::string digits;
    auto isZero = [&] { return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0; };
    // Long division by 10 over the four words: each remainder is carried into the next lower word,
    // and the one left after the last word is the next decimal digit, lowest first. The remainder
    // is below 10, so cur fits in 64 bits.
    while (!isZero()) {
        std::uint64_t rest = 0;
        for (auto& w : words) {
            const std::uint64_t cur = (rest << 32) | w;
            w = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + rest));
    }
    scale = std::min(scale, 38u);
    // Zeros are added until one digit stands before the point: magnitude 5 with scale 2 becomes
    // "005", then "0.05". A zero magnitude has no digits yet and becomes "0.00".
    if (digits.size() <= scale)
        digits.insert(0, scale + 1 - digits.size(), '0');
    if (scale > 0)
        digits.insert(digits.size() - scale, 1, '.');
    // Zero is printed without a sign even when the sign bit is set.
    const bool isNegative = (u8(b, 0) & 0x80) != 0 && digits.find_first_not_of("0.") != std::string::npos;
    if (isNegative)
        digits.insert(digits.begin(), '-');
    return digits;
}

// The first three groups are little-endian numbers, the last eight bytes are printed as stored:
// bytes 01 02 03 04 at the start print as "04030201".
std::string formatGuid(Bytes b)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", le32(b, 0),
                  le16(b, 4), le16(b, 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

// Fixed size each known fixed type needs; 0 for variable or unknown types.
std::size_t fixedSize(std::uint8_t type)
{
    switch (static_cast<ColumnType>(type)) {
    case ColumnType::Byte:
        return 1;
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
    case ColumnType::Single:
    case ColumnType::Complex:
        return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::BigInt:
        return 8;
    case ColumnType::Guid:
        return 16;
    // The sign byte and the four 32-bit words that formatNumeric reads.
    case ColumnType::Numeric:
        return 17;
    default:
        return 0;
    }
}

} // namespace

namespace {

// JavaScript's Number-to-string rule, which mdb-reader's output follows:
// the shortest digits that read back to the same value, written plain for
// magnitudes from 1e-6 up to (not including) 1e21 and as d.ddde+x / d.ddde-x
// outside.
// (std::to_chars picks fixed or scientific by length instead, which prints
// some values from 1e21 up as long digit runs and pads exponents to "e-08".)
template <typename T> std::string shortestText(T value)
{
    // These have no exponent part worth rearranging, and "inf" or "nan" has no 'e' to find below.
    if (value == 0 || !std::isfinite(value)) {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        return std::string(buf, r.ptr);
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, std::size_t(r.ptr - buf));
    const std::size_t e = sci.find('e');
    const bool isNegative = sci[0] == '-';
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over.
    const char* expBegin = sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0);
    std::from_chars(expBegin, sci.data() + sci.size(), exponent);

    const int k = int(digits.size());
    const int n = exponent + 1; // digits before the decimal point
    std::string out(isNegative ? 1 : 0, '-');
    // 15000000000 is "1.5e+10": digits "15", k = 2, n = 11, so nine zeros follow. 12.5 has n = 2
    // and is split after "12". 0.000001 has n = -5 and gets five zeros after "0."; 1e-7 has n = -6
    // and falls to the exponent form, as does 1e21 with n = 22.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, std::size_t(n));
        out.push_back('.');
        out.append(digits, std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(std::size_t(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        out += std::to_string(n - 1 < 0 ? 1 - n : n - 1);
    }
    return out;
}

} // namespace

std::string formatDouble(double value)
{
    return shortestText(value);
}

// Stays in float: widened to double, 0.1f would need many more digits to read back.
std::string formatSingle(float value)
{
    return shortestText(value);
}

std::string formatDateTime(double value)
{
    // Values this far out, infinities and NaN are no usable day count and would not convert to an
    // integer sensibly; they are printed as numbers.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return formatDouble(value);
    auto days = static_cast<std::int64_t>(std::trunc(value));
    // The fraction counts forward from midnight even for negative days: -1.25 is day -1 at
    // 06:00:00, so "1899-12-29 06:00:00". Adding 0.5 before the floor rounds to the nearest
    // second.
    auto seconds = static_cast<std::int64_t>(
        std::floor(std::fabs(value - static_cast<double>(days)) * kSecondsPerDay + 0.5));
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, which must become 00:00:00 of
    // the next day, not 24:00:00.
    if (seconds >= static_cast<std::int64_t>(kSecondsPerDay)) {
        seconds -= static_cast<std::int64_t>(kSecondsPerDay);
        days += 1;
    }
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(days + kEpochOffsetDays, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

void CellFormatter::appendText(std::string& out, Bytes stored)
{
    if (m_isJet3)
        m_codePage.append(out, stored);
    else
        appendJet4Text(out, stored);
}

Status CellFormatter::text(const ColumnDef& column, Bytes row, const FieldRef& field, bool& isNull,
                           std::string& out)
{
    out.clear();
    isNull = field.isNull;
    const auto type = static_cast<ColumnType>(column.type);
    // A boolean's value is in the field reference, not in the row bytes, so it is answered before
    // the NULL test and always has text.
    if (type == ColumnType::Boolean) {
        out.assign(1, field.isTrue ? '1' : '0');
        return Status::ok();
    }
    if (field.isNull)
        return Status::ok();
    const Bytes v = slice(row, field.offset, field.length);
    if (type == ColumnType::Text) {
        appendText(out, v);
        return Status::ok();
    }
    // When format fails, its cell text is still empty, so `out` ends up empty along with the
    // error.
    Cell cell;
    Status s = format(column, row, field, cell);
    out = std::move(cell.text);
    return s;
}

Status CellFormatter::format(const ColumnDef& column, Bytes row, const FieldRef& field, Cell& out)
{
    out.isNull = field.isNull;
    out.text.clear();
    out.bytes.clear();
    const auto type = static_cast<ColumnType>(column.type);
    if (type == ColumnType::Boolean) {
        out.text.assign(1, field.isTrue ? '1' : '0');
        return Status::ok();
    }
    if (field.isNull)
        return Status::ok();
    const Bytes v = slice(row, field.offset, field.length);
    const std::size_t need = column.isFixed() ? fixedSize(column.type) : 0;
    // slice gives an empty span for a field that reaches outside the row, so for fixed types of
    // known size that case ends here too.
    if (need > v.size())
        return Status::corrupt(m_pages.file().name() + ": table " + m_table + ": column " + column.name +
                               " holds " + std::to_string(v.size()) + " bytes where its type needs " +
                               std::to_string(need));
    switch (type) {
    case ColumnType::Byte:
        out.text = std::to_string(v[0]);
        return Status::ok();
    case ColumnType::Integer:
        out.text = std::to_string(static_cast<std::int16_t>(le16(v, 0)));
        return Status::ok();
    case ColumnType::Long:
    case ColumnType::Complex:
        out.text = std::to_string(static_cast<std::int32_t>(le32(v, 0)));
        return Status::ok();
    case ColumnType::BigInt:
        out.text = std::to_string(static_cast<std::int64_t>(le64(v, 0)));
        return Status::ok();
    case ColumnType::Currency:
        out.text = formatCurrency(static_cast<std::int64_t>(le64(v, 0)));
        return Status::ok();
    case ColumnType::Single:
        out.text = formatSingle(readAs<float>(v, 0));
        return Status::ok();
    case ColumnType::Double:
        out.text = formatDouble(readAs<double>(v, 0));
        return Status::ok();
    case ColumnType::DateTime:
        out.text = formatDateTime(readAs<double>(v, 0));
        return Status::ok();
    case ColumnType::Guid:
        out.text = formatGuid(v);
        out.bytes.assign(v.begin(), v.begin() + 16);
        return Status::ok();
    case ColumnType::Numeric:
        // Only the fixed form has the 17-byte layout; a variable one goes on to the hex output at
        // the end.
        if (column.isFixed()) {
            out.text = formatNumeric(v, column.scale);
            return Status::ok();
        }
        break;
    case ColumnType::Text:
        appendText(out.text, v);
        return Status::ok();
    case ColumnType::Memo:
    case ColumnType::Ole: {
        // m_longValue is overwritten by the next long value, so the result is copied out below.
        if (Status s = readLongValue(m_pages, v, m_table, m_longValue); !s.isOk())
            return s;
        if (type == ColumnType::Memo) {
            appendText(out.text, m_longValue);
        } else {
            out.text = toHex(m_longValue);
            out.bytes = m_longValue;
        }
        return Status::ok();
    }
    case ColumnType::DateTimeExtended:
        // Taken as characters: zero bytes are dropped and the top bit is cleared, so the text
        // stays ASCII and valid UTF-8.
        for (std::uint8_t c : v) {
            if (c != 0)
                out.text.push_back(static_cast<char>(c & 0x7F));
        }
        return Status::ok();
    default:
        break;
    }
    // Binary columns and types without a case of their own end here, with the raw bytes kept
    // beside the hex.
    out.text = toHex(v);
    out.bytes.assign(v.begin(), v.end());
    return Status::ok();
}

} // namespace jet
