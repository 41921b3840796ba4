#pragma once

// Bounds-checked little-endian readers over bytes that came from a file.
//
// Every read takes the whole buffer and an offset, so a field that lies past
// the end can never be read: the readers return 0 there, and callers that must
// tell "zero" from "outside" ask fits() first. Hostile files are normal input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet {

using Bytes = std::span<const std::uint8_t>;
using PageNo = std::uint32_t;

// Page 0 holds the header, so no table, map or chain ever points at it.
inline constexpr PageNo kNoPage = 0;

inline bool fits(Bytes b, std::size_t offset, std::size_t length)
{
    return offset <= b.size() && length <= b.size() - offset;
}

inline std::uint8_t u8(Bytes b, std::size_t offset)
{
    return offset < b.size() ? b[offset] : 0;
}

inline std::uint16_t le16(Bytes b, std::size_t offset)
{
    if (!fits(b, offset, 2))
        return 0;
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

// The same at `p`, for a loop that has checked with one test that all its
// reads lie inside the buffer (a table walk reads a few per row).
inline std::uint16_t le16At(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(Bytes b, std::size_t offset)
{
    if (!fits(b, offset, 4))
        return 0;
    return static_cast<std::uint32_t>(b[offset]) | (static_cast<std::uint32_t>(b[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(b[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

inline std::uint64_t le64(Bytes b, std::size_t offset)
{
    if (!fits(b, offset, 8))
        return 0;
    return static_cast<std::uint64_t>(le32(b, offset)) |
           (static_cast<std::uint64_t>(le32(b, offset + 4)) << 32);
}

// The sub-span [offset, offset + length), or an empty span when it does not fit.
inline Bytes slice(Bytes b, std::size_t offset, std::size_t length)
{
    return fits(b, offset, length) ? b.subspan(offset, length) : Bytes{};
}

// A page and row packed as a "pg_row": row in the low byte, page above it.
struct RowPointer
{
    PageNo page = kNoPage;
    std::uint8_t row = 0;

    static RowPointer fromRaw(std::uint32_t raw) { return {raw >> 8, static_cast<std::uint8_t>(raw & 0xFF)}; }
    bool isNull() const { return page == kNoPage; }
    friend bool operator==(const RowPointer&, const RowPointer&) = default;
};

inline RowPointer rowPointerAt(Bytes b, std::size_t offset)
{
    return RowPointer::fromRaw(le32(b, offset));
}

// Upper-case hex, two digits a byte.
std::string toHex(Bytes b);

} // namespace jet
