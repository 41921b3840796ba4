/*
 * Parses a SWF movie held in memory into header fields, an uncompressed copy and a flat list of
 * tags. readMovie checks signature and stored length, builds the uncompressed body, then walks it
 * with one running offset, using the bit reader for the stage rectangle and little-endian reads
 * for the rest. The first check that fails ends the walk and returns what was read so far with an
 * error text.
 */
#include "swf/swf_reader.h"

#include <zlib.h>

namespace swf {
namespace {

constexpr std::uint32_t kMaxMovieLength = 64u << 20; // far beyond any page we make or play

// Keeps a reference to the vector, which must outlive it. The position counts bits from the
// vector's start, so byte offset 8 is bit 64.
class BitReader
{
public:
    BitReader(const std::vector<std::uint8_t>& bytes, std::size_t offset) : m_bytes(bytes), m_pos(offset * 8) {}

    bool unsignedBits(int bits, std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos / 8 >= m_bytes.size())
                return false;
            value = (value << 1) | ((m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1u);
            ++m_pos;
        }
        return true;
    }
    bool signedBits(int bits, std::int32_t& value)
    {
        std::uint32_t raw = 0;
        if (!unsignedBits(bits, raw))
            return false;
        // Sign extension: the five bits 11101 read as 29 and, with all higher bits set, become -3.
        // The guard keeps both shifts in range for widths 0 and 32.
        if (bits > 0 && bits < 32 && (raw >> (bits - 1)) & 1u)
            raw |= ~0u << bits;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    std::size_t alignedOffset() const { return (m_pos + 7) / 8; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_pos;
};

// No bounds check here: the caller makes sure that at + 1 lies inside the vector.
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

MovieInfo invalid(MovieInfo movie, std::string error)
{
    movie.isValid = false;
    movie.error = std::move(error);
    return movie;
}

// Expects body already sized to the stored length. A stream that would overrun this room makes
// uncompress2 fail; a shorter one is caught by comparing size, which uncompress2 sets to the bytes
// written.
bool inflateRest(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& body)
{
    uLongf size = static_cast<uLongf>(body.size() - 8);
    uLong sourceLength = static_cast<uLong>(bytes.size() - 8);
    const int rc = uncompress2(body.data() + 8, &size, bytes.data() + 8, &sourceLength);
    return rc == Z_OK && size == body.size() - 8;
}

} // namespace

MovieInfo readMovie(const std::vector<std::uint8_t>& bytes)
{
    MovieInfo movie;
    if (bytes.size() < 8)
        return invalid(std::move(movie), "shorter than a header");
    if ((bytes[0] != 'F' && bytes[0] != 'C') || bytes[1] != 'W' || bytes[2] != 'S')
        return invalid(std::move(movie), "no FWS or CWS signature");
    movie.isCompressed = bytes[0] == 'C';
    movie.version = bytes[3];
    movie.fileLength = u32(bytes, 4);
    // Checked before the allocation below, because this number comes straight from the input.
    if (movie.fileLength < 8 || movie.fileLength > kMaxMovieLength)
        return invalid(std::move(movie), "stored length " + std::to_string(movie.fileLength) + " out of range");

    movie.body.assign(movie.fileLength, 0);
    std::copy(bytes.begin(), bytes.begin() + 8, movie.body.begin());
    if (movie.isCompressed) {
        if (!inflateRest(bytes, movie.body))
            return invalid(std::move(movie), "zlib data does not inflate to the stored length");
    } else {
        if (bytes.size() != movie.fileLength)
            return invalid(std::move(movie), "file is " + std::to_string(bytes.size()) + " bytes, header says " +
                                                 std::to_string(movie.fileLength));
        movie.body = bytes;
    }
    const auto& b = movie.body;

    BitReader br(b, 8);
    std::uint32_t nbits = 0;
    std::int32_t rect[4] = {};
    bool ok = br.unsignedBits(5, nbits);
    // The order is xMin, xMax, yMin, yMax. A five-bit width is at most 31, so the differences
    // taken below still fit 32 bits.
    for (auto& v : rect)
        ok = ok && br.signedBits(static_cast<int>(nbits), v);
    // With 15-bit fields the rectangle takes 65 bits, from bit 64 up to 129, so the frame rate
    // starts at byte 17.
    std::size_t pos = br.alignedOffset();
    if (!ok || pos + 4 > b.size())
        return invalid(std::move(movie), "header ends inside the stage rectangle");
    movie.widthPx = (rect[1] - rect[0]) / kTwipsPerPixel;
    movie.heightPx = (rect[3] - rect[2]) / kTwipsPerPixel;
    movie.frameRate = u16(b, pos) / 256.0;
    movie.frameCount = static_cast<int>(u16(b, pos + 2));
    pos += 4;

    int showFrames = 0;
    for (;;) {
        if (pos + 2 > b.size())
            return invalid(std::move(movie), "tag list ends without an End tag");
        TagInfo tag;
        // For example, 0x0243 is code 9 with length 3.
        const std::uint32_t head = u16(b, pos);
        tag.code = static_cast<std::uint16_t>(head >> 6);
        tag.length = head & 0x3F;
        pos += 2;
        if (tag.length == 0x3F) {
            if (pos + 4 > b.size())
                return invalid(std::move(movie), "long tag header cut off at " + std::to_string(pos));
            tag.length = u32(b, pos);
            pos += 4;
        }
        tag.offset = pos;
        // pos is at most b.size() here, so the subtraction cannot wrap, as a sum with a huge
        // length could where size_t has 32 bits.
        if (tag.length > b.size() - pos)
            return invalid(std::move(movie), "tag " + std::to_string(tag.code) + " at " + std::to_string(pos) +
                                                 " runs past the end");
        pos += tag.length;
        movie.tags.push_back(tag);
        if (tag.code == static_cast<std::uint16_t>(TagCode::ShowFrame))
            ++showFrames;
        if (tag.code == static_cast<std::uint16_t>(TagCode::End))
            break;
    }
    if (pos != b.size())
        return invalid(std::move(movie), std::to_string(b.size() - pos) + " bytes after the End tag");
    if (showFrames != movie.frameCount)
        return invalid(std::move(movie), "header counts " + std::to_string(movie.frameCount) + " frames, " +
                                             std::to_string(showFrames) + " ShowFrame tags");
    movie.isValid = true;
    return movie;
}

// For a movie that failed a check, this counts the tags read before the failure.
int countTags(const MovieInfo& movie, TagCode code)
{
    int n = 0;
    for (const auto& t : movie.tags)
        n += t.code == static_cast<std::uint16_t>(code);
    return n;
}

} // namespace swf
