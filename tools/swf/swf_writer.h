#pragma once

// Writes Flash (SWF) movies: header, display list tags and frames.
//
// A movie is a header followed by tags. Header (the part after the first
// eight bytes is what "CWS" movies compress with zlib):
//   OFFSET SIZE MEANING
//   0      3    "FWS" (plain) or "CWS" (zlib from offset 8 on)
//   3      1    version
//   4      4    length of the whole movie, uncompressed, little endian
//   8      n    RECT of the stage in twips (1 px = 20 twips), bit packed
//   8+n    2    frame rate, 8.8 fixed point
//   10+n   2    frame count
// Each tag starts with UI16 (code << 6 | length); length 0x3F means that a
// UI32 length follows. The movie ends with the End tag (code 0).

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

enum class TagCode : std::uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    SetBackgroundColor = 9,
    DoAction = 12,
    DefineBitsJpeg2 = 21,
    PlaceObject2 = 26,
    FileAttributes = 69,
};

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// A 2D transform as SWF stores it: scale and rotate/skew in 16.16 fixed point
// (given here as doubles), translation in twips.
struct Matrix
{
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotateSkew0 = 0.0;
    double rotateSkew1 = 0.0;
    std::int32_t translateX = 0;
    std::int32_t translateY = 0;
};

// Colour transform with alpha: result = colour * mult / 256 + add.
struct ColorTransform
{
    std::int16_t multR = 256, multG = 256, multB = 256, multA = 256;
    std::int16_t addR = 0, addG = 0, addB = 0, addA = 0;
};

constexpr int kTwipsPerPixel = 20;

// Collects tags in order and frames them into a movie. Character ids are the
// caller's; the writer does not check that placed characters were defined.
class MovieWriter
{
public:
    // Version 8 or later gets the FileAttributes tag that those players expect
    // first. Stage size in pixels; frame rate in frames per second.
    MovieWriter(int version, int widthPx, int heightPx, double frameRate);

    void setBackgroundColor(Rgb colour);
    // `jpeg` is a complete JPEG file (SOI ... EOI).
    void defineBitsJpeg2(std::uint16_t characterId, const std::vector<std::uint8_t>& jpeg);
    // A rectangle of widthPx x heightPx at the origin, filled with the bitmap
    // drawn one bitmap pixel per stage pixel and clipped to its edges.
    void defineBitmapRectangle(std::uint16_t shapeId, std::uint16_t bitmapId, int widthPx, int heightPx);
    // A rectangle filled with one solid colour.
    void defineSolidRectangle(std::uint16_t shapeId, Rgb colour, int widthPx, int heightPx);
    void placeObject(std::uint16_t depth, std::uint16_t characterId, const Matrix& matrix);
    // Changes the transform and colour of what stands at `depth` already.
    void moveObject(std::uint16_t depth, const Matrix& matrix, const ColorTransform& cx);
    void placeObject(std::uint16_t depth, std::uint16_t characterId, const Matrix& matrix,
                     const ColorTransform& cx);
    // Frame action: stop the timeline here, so the movie does not loop.
    void stop();
    void showFrame();

    // The finished movie, ending in the End tag; "CWS" when `compress` (and
    // zlib succeeds), else "FWS".
    std::vector<std::uint8_t> finish(bool compress) const;

    int frameCount() const { return m_frameCount; }

private:
    void addTag(TagCode code, const std::vector<std::uint8_t>& body);

    int m_version;
    int m_widthPx;
    int m_heightPx;
    double m_frameRate;
    int m_frameCount = 0;
    std::vector<std::uint8_t> m_tags;
};

// A page movie: a background colour and one JPEG picture of the stage's size
// that fades in over `fadeFrames` frames and then stays (the last frame
// stops the timeline).
struct SlideSpec
{
    int widthPx = 0;
    int heightPx = 0;
    Rgb background;
    std::vector<std::uint8_t> jpeg; // widthPx x heightPx
    int fadeFrames = 12;
    double frameRate = 24.0;
    bool compress = true;
};

std::vector<std::uint8_t> writeSlideMovie(const SlideSpec& spec);

} // namespace swf
