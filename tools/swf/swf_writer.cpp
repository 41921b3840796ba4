/*
 * Builds a SWF movie in memory, with little-endian values and bit-packed records. The MovieWriter
 * calls assemble tag bodies and pass them to addTag, which appends header and body to one buffer;
 * finish puts the movie header before that buffer and the End tag after it. Tags keep their call
 * order, so define a bitmap before the shape that uses it, and a shape before placing it.
 * writeSlideMovie runs the whole sequence.
 */
#include "swf/swf_writer.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

namespace swf {
namespace {

// SWF packs bit fields most significant bit first; a run of fields is padded
// to the next byte before any byte-aligned value follows.
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    // Padding on destruction leaves the output byte aligned when each put function below returns.
    // Nothing else may append to the vector while a writer has bits pending.
    ~BitWriter() { align(); }

    void unsignedBits(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    void signedBits(std::int32_t value, int bits) { unsignedBits(static_cast<std::uint32_t>(value), bits); }
    void align()
    {
        if (m_used > 0) {
            m_out.push_back(m_byte);
            m_byte = 0;
            m_used = 0;
        }
    }

private:
    void bit(std::uint32_t b)
    {
        m_byte = static_cast<std::uint8_t>(m_byte | (b << (7 - m_used)));
        if (++m_used == 8)
            align();
    }

    std::vector<std::uint8_t>& m_out;
    std::uint8_t m_byte = 0;
    int m_used = 0;
};

// Bits that a signed field needs to hold every value given (at least 1).
int signedBitsFor(std::initializer_list<std::int32_t> values)
{
    int bits = 1;
    for (std::int32_t v : values) {
        // A negative v counts as -v - 1, because two's complement reaches one further below zero:
        // 255 and -256 both need 9 bits, 256 needs 10. The 64-bit step keeps the lowest 32-bit
        // value from overflowing when negated.
        const std::int64_t magnitude = v < 0 ? -static_cast<std::int64_t>(v) - 1 : v;
        int n = 1;
        while ((magnitude >> (n - 1)) != 0)
            ++n;
        bits = std::max(bits, n);
    }
    return bits;
}

// 16.16 fixed point: 20.0 becomes 1310720, which takes a 22-bit signed field. Matrix field widths
// are stored in five bits, so values must be at least -16384 and below 16384.
std::int32_t fixed16(double value) { return static_cast<std::int32_t>(std::lround(value * 65536.0)); }

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putRect(std::vector<std::uint8_t>& out, std::int32_t xMax, std::int32_t yMax)
{
    BitWriter bw(out);
    // One width serves all four fields. A 550 x 400 stage is 11000 x 8000 twips; 11000 needs 15
    // bits, so the record takes 5 + 60 bits, padded to 9 bytes.
    const int n = signedBitsFor({0, xMax, yMax});
    bw.unsignedBits(static_cast<std::uint32_t>(n), 5);
    bw.signedBits(0, n);
    bw.signedBits(xMax, n);
    bw.signedBits(0, n);
    bw.signedBits(yMax, n);
}

void putMatrix(std::vector<std::uint8_t>& out, const Matrix& m)
{
    BitWriter bw(out);
    const bool hasScale = m.scaleX != 1.0 || m.scaleY != 1.0;
    bw.unsignedBits(hasScale ? 1 : 0, 1);
    if (hasScale) {
        const std::int32_t sx = fixed16(m.scaleX), sy = fixed16(m.scaleY);
        const int n = signedBitsFor({sx, sy});
        bw.unsignedBits(static_cast<std::uint32_t>(n), 5);
        bw.signedBits(sx, n);
        bw.signedBits(sy, n);
    }
    const bool hasRotate = m.rotateSkew0 != 0.0 || m.rotateSkew1 != 0.0;
    bw.unsignedBits(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        const std::int32_t r0 = fixed16(m.rotateSkew0), r1 = fixed16(m.rotateSkew1);
        const int n = signedBitsFor({r0, r1});
        bw.unsignedBits(static_cast<std::uint32_t>(n), 5);
        bw.signedBits(r0, n);
        bw.signedBits(r1, n);
    }
    // Unlike the two parts above, translation has no flag bit: a width of 0 says that no fields
    // follow. An identity matrix is thus 7 zero bits, padded to one byte.
    const bool hasTranslate = m.translateX != 0 || m.translateY != 0;
    const int n = hasTranslate ? signedBitsFor({m.translateX, m.translateY}) : 0;
    bw.unsignedBits(static_cast<std::uint32_t>(n), 5);
    if (hasTranslate) {
        bw.signedBits(m.translateX, n);
        bw.signedBits(m.translateY, n);
    }
}

void putColorTransform(std::vector<std::uint8_t>& out, const ColorTransform& c)
{
    BitWriter bw(out);
    // The width is stored in four bits, so it is at most 15 and each term must lie within -16384
    // to 16383. The default 256 needs 10, which makes 86 bits, or 11 bytes.
    const int n = signedBitsFor({c.multR, c.multG, c.multB, c.multA, c.addR, c.addG, c.addB, c.addA});
    bw.unsignedBits(1, 1); // add terms
    bw.unsignedBits(1, 1); // mult terms
    bw.unsignedBits(static_cast<std::uint32_t>(n), 4);
    for (std::int16_t v : {c.multR, c.multG, c.multB, c.multA, c.addR, c.addG, c.addB, c.addA})
        bw.signedBits(v, n);
}

// One closed rectangle path, drawn clockwise on the y-down stage so that its
// inside lies to the right of every edge (fill style 1).
void putRectangleShape(std::vector<std::uint8_t>& out, std::int32_t w, std::int32_t h)
{
    BitWriter bw(out);
    bw.unsignedBits(1, 4); // fill index bits
    bw.unsignedBits(0, 4); // line index bits
    // style change: no new styles, no line style, fill style 1, fill style 0 unset, move to
    bw.unsignedBits(0b000101, 6);
    bw.unsignedBits(1, 5);
    bw.signedBits(0, 1);
    bw.signedBits(0, 1);
    bw.unsignedBits(1, 1); // fill style 1 := 1
    const std::int32_t deltas[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
    for (const auto& d : deltas) {
        // The width is stored less 2, hence the floor of 2 for a zero delta. Four bits hold up to
        // 15, so n may reach 17 and a side 65535 twips (3276 whole pixels). A side of 11000 has n
        // = 15 and stores 13.
        const int n = std::max(2, signedBitsFor({d[0], d[1]}));
        bw.unsignedBits(1, 1); // edge
        bw.unsignedBits(1, 1); // straight
        bw.unsignedBits(static_cast<std::uint32_t>(n - 2), 4);
        bw.unsignedBits(1, 1); // general line: both deltas follow
        bw.signedBits(d[0], n);
        bw.signedBits(d[1], n);
    }
    bw.unsignedBits(0, 6); // end of shape
}

} // namespace

MovieWriter::MovieWriter(int version, int widthPx, int heightPx, double frameRate)
    : m_version(version), m_widthPx(widthPx), m_heightPx(heightPx), m_frameRate(frameRate)
{
    if (m_version >= 8)
        addTag(TagCode::FileAttributes, {0, 0, 0, 0});
}

void MovieWriter::addTag(TagCode code, const std::vector<std::uint8_t>& body)
{
    const auto c = static_cast<std::uint32_t>(code) << 6;
    // Bitmap tags always take the long form: some players expect it there.
    const bool isLong = body.size() >= 0x3F || code == TagCode::DefineBitsJpeg2;
    // 0x3F in the length bits marks the long form, so a short tag holds at most 62 bytes. An empty
    // ShowFrame is just the two bytes 40 00.
    if (isLong) {
        putU16(m_tags, c | 0x3F);
        putU32(m_tags, static_cast<std::uint32_t>(body.size()));
    } else {
        putU16(m_tags, c | static_cast<std::uint32_t>(body.size()));
    }
    m_tags.insert(m_tags.end(), body.begin(), body.end());
}

void MovieWriter::setBackgroundColor(Rgb colour)
{
    addTag(TagCode::SetBackgroundColor, {colour.r, colour.g, colour.b});
}

void MovieWriter::defineBitsJpeg2(std::uint16_t characterId, const std::vector<std::uint8_t>& jpeg)
{
    std::vector<std::uint8_t> body;
    putU16(body, characterId);
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    addTag(TagCode::DefineBitsJpeg2, body);
}

void MovieWriter::defineBitmapRectangle(std::uint16_t shapeId, std::uint16_t bitmapId, int widthPx,
                                        int heightPx)
{
    const std::int32_t w = widthPx * kTwipsPerPixel, h = heightPx * kTwipsPerPixel;
    std::vector<std::uint8_t> body;
    putU16(body, shapeId);
    putRect(body, w, h);
    body.push_back(1);    // one fill style
    body.push_back(0x41); // clipped bitmap fill, smoothed
    putU16(body, bitmapId);
    Matrix toTwips;
    // Bitmap pixels map to shape units, which are twips; unscaled, a 550-pixel picture would cover
    // only 27.5 pixels of the stage.
    toTwips.scaleX = toTwips.scaleY = kTwipsPerPixel;
    putMatrix(body, toTwips);
    body.push_back(0); // no line styles
    putRectangleShape(body, w, h);
    addTag(TagCode::DefineShape, body);
}

void MovieWriter::defineSolidRectangle(std::uint16_t shapeId, Rgb colour, int widthPx, int heightPx)
{
    const std::int32_t w = widthPx * kTwipsPerPixel, h = heightPx * kTwipsPerPixel;
    std::vector<std::uint8_t> body;
    putU16(body, shapeId);
    putRect(body, w, h);
    body.push_back(1);
    body.push_back(0x00); // solid fill
    body.insert(body.end(), {colour.r, colour.g, colour.b});
    body.push_back(0);
    putRectangleShape(body, w, h);
    addTag(TagCode::DefineShape, body);
}

void MovieWriter::placeObject(std::uint16_t depth, std::uint16_t characterId, const Matrix& matrix)
{
    std::vector<std::uint8_t> body{0x06}; // has matrix, has character
    putU16(body, depth);
    putU16(body, characterId);
    putMatrix(body, matrix);
    addTag(TagCode::PlaceObject2, body);
}

void MovieWriter::placeObject(std::uint16_t depth, std::uint16_t characterId, const Matrix& matrix,
                              const ColorTransform& cx)
{
    std::vector<std::uint8_t> body{0x0E}; // colour transform, matrix, character
    putU16(body, depth);
    putU16(body, characterId);
    putMatrix(body, matrix);
    putColorTransform(body, cx);
    addTag(TagCode::PlaceObject2, body);
}

void MovieWriter::moveObject(std::uint16_t depth, const Matrix& matrix, const ColorTransform& cx)
{
    // Without the character flag no id is written. The move flag keeps the character at this
    // depth, so an earlier placeObject must have put one there.
    std::vector<std::uint8_t> body{0x0D}; // colour transform, matrix, move
    putU16(body, depth);
    putMatrix(body, matrix);
    putColorTransform(body, cx);
    addTag(TagCode::PlaceObject2, body);
}

// The action belongs to the frame being built, so call this before that frame's showFrame.
void MovieWriter::stop()
{
    addTag(TagCode::DoAction, {0x07, 0x00}); // ActionStop, end of actions
}

void MovieWriter::showFrame()
{
    addTag(TagCode::ShowFrame, {});
    // Counted here so that the header's frame count equals the number of ShowFrame tags, which
    // readMovie demands.
    ++m_frameCount;
}

// Works on a copy and leaves m_tags alone, so it can be called again, even after more tags were
// added.
std::vector<std::uint8_t> MovieWriter::finish(bool compress) const
{
    std::vector<std::uint8_t> rest;
    putRect(rest, m_widthPx * kTwipsPerPixel, m_heightPx * kTwipsPerPixel);
    putU16(rest, static_cast<std::uint32_t>(std::lround(m_frameRate * 256.0)));
    putU16(rest, static_cast<std::uint32_t>(m_frameCount));
    rest.insert(rest.end(), m_tags.begin(), m_tags.end());
    putU16(rest, 0); // End

    std::vector<std::uint8_t> movie{static_cast<std::uint8_t>(compress ? 'C' : 'F'), 'W', 'S',
                                    static_cast<std::uint8_t>(m_version)};
    // Taken before compression, since the field holds the uncompressed length, these eight bytes
    // included.
    putU32(movie, static_cast<std::uint32_t>(rest.size() + 8));
    if (compress) {
        // compressBound gives the worst case, so the buffer is large enough; compress2 then sets
        // size to the bytes used, and only those are copied.
        uLongf size = compressBound(static_cast<uLong>(rest.size()));
        std::vector<std::uint8_t> packed(size);
        if (compress2(packed.data(), &size, rest.data(), static_cast<uLong>(rest.size()), Z_BEST_COMPRESSION) ==
            Z_OK) {
            movie.insert(movie.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
            return movie;
        }
        movie[0] = 'F'; // out of memory for zlib: the plain movie plays as well
    }
    movie.insert(movie.end(), rest.begin(), rest.end());
    return movie;
}

std::vector<std::uint8_t> writeSlideMovie(const SlideSpec& spec)
{
    constexpr std::uint16_t kBitmap = 1, kShape = 2, kDepth = 1;
    MovieWriter movie(10, spec.widthPx, spec.heightPx, spec.frameRate);
    movie.setBackgroundColor(spec.background);
    movie.defineBitsJpeg2(kBitmap, spec.jpeg);
    movie.defineBitmapRectangle(kShape, kBitmap, spec.widthPx, spec.heightPx);
    // A count of zero or less becomes one frame that shows the picture at full strength, and the
    // division below stays defined.
    const int frames = std::max(1, spec.fadeFrames);
    for (int f = 1; f <= frames; ++f) {
        ColorTransform cx;
        // Multiplying first keeps the steps in integer arithmetic: with 12 frames alpha runs 21,
        // 42 and so on to 256, while f / frames alone would be 0 until the last frame.
        cx.multA = static_cast<std::int16_t>(256 * f / frames);
        if (f == 1)
            movie.placeObject(kDepth, kShape, Matrix{}, cx);
        else
            movie.moveObject(kDepth, Matrix{}, cx);
        if (f == frames)
            movie.stop();
        movie.showFrame();
    }
    return movie.finish(spec.compress);
}

} // namespace swf
