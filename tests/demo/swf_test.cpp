#include "swf/swf_reader.h"
#include "swf/swf_writer.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Not a picture, but a reader of the tag list must carry it unchanged.
const std::vector<std::uint8_t> kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 0xFF, 0xD9};

swf::SlideSpec slide(bool compress)
{
    swf::SlideSpec spec;
    spec.widthPx = 660;
    spec.heightPx = 490;
    spec.background = {0xf4, 0xee, 0xdf};
    spec.jpeg = kJpeg;
    spec.fadeFrames = 5;
    spec.frameRate = 24;
    spec.compress = compress;
    return spec;
}

std::vector<std::uint16_t> codes(const swf::MovieInfo& movie)
{
    std::vector<std::uint16_t> out;
    for (const auto& t : movie.tags)
        out.push_back(t.code);
    return out;
}

// Reads bit-packed fields, most significant bit first, as a player does.
struct BitCursor
{
    const std::uint8_t* bytes;
    std::size_t bit = 0;

    std::int64_t read(int n, bool isSigned)
    {
        std::int64_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        if (isSigned && n > 0 && (v >> (n - 1)) & 1)
            v -= std::int64_t(1) << n;
        return v;
    }
    void align() { bit = (bit + 7) / 8 * 8; }
};

TEST(SwfMovie, SlideReadsBackWithItsHeaderAndTagsPlainAndCompressed)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "CWS" : "FWS");
        const auto bytes = swf::writeSlideMovie(slide(compress));
        const swf::MovieInfo movie = swf::readMovie(bytes);
        ASSERT_TRUE(movie.isValid) << movie.error;
        EXPECT_EQ(movie.isCompressed, compress);
        EXPECT_EQ(bytes[0], compress ? 'C' : 'F');
        EXPECT_GE(movie.version, 8);
        EXPECT_EQ(movie.widthPx, 660);
        EXPECT_EQ(movie.heightPx, 490);
        EXPECT_DOUBLE_EQ(movie.frameRate, 24.0);
        EXPECT_EQ(movie.frameCount, 5);
        EXPECT_EQ(movie.fileLength, movie.body.size());

        // Players of version 8 and later want FileAttributes first; the
        // picture must be defined before the shape that uses it, the stop
        // must come in the last frame, and End closes the movie.
        using swf::TagCode;
        const auto c = codes(movie);
        ASSERT_GE(c.size(), 6u);
        EXPECT_EQ(c.front(), static_cast<std::uint16_t>(TagCode::FileAttributes));
        EXPECT_EQ(c[1], static_cast<std::uint16_t>(TagCode::SetBackgroundColor));
        EXPECT_EQ(c[2], static_cast<std::uint16_t>(TagCode::DefineBitsJpeg2));
        EXPECT_EQ(c[3], static_cast<std::uint16_t>(TagCode::DefineShape));
        EXPECT_EQ(c[c.size() - 3], static_cast<std::uint16_t>(TagCode::DoAction));
        EXPECT_EQ(c[c.size() - 2], static_cast<std::uint16_t>(TagCode::ShowFrame));
        EXPECT_EQ(c.back(), static_cast<std::uint16_t>(TagCode::End));
        EXPECT_EQ(swf::countTags(movie, TagCode::PlaceObject2), 5);

        const auto& bg = movie.tags[1];
        EXPECT_EQ(std::vector<std::uint8_t>(movie.body.begin() + bg.offset, movie.body.begin() + bg.offset + 3),
                  (std::vector<std::uint8_t>{0xf4, 0xee, 0xdf}));
        const auto& jpeg = movie.tags[2];
        EXPECT_EQ(std::vector<std::uint8_t>(movie.body.begin() + jpeg.offset + 2,
                                            movie.body.begin() + jpeg.offset + jpeg.length),
                  kJpeg);
    }
}

// The shape's bounds and the bitmap matrix are bit packed: read them back
// field by field, as a player does, to see the picture lands 1:1 on the stage.
TEST(SwfMovie, BitmapShapeCoversTheStageAtOnePixelPerPixel)
{
    const swf::MovieInfo movie = swf::readMovie(swf::writeSlideMovie(slide(false)));
    ASSERT_TRUE(movie.isValid) << movie.error;
    const auto& shape = movie.tags[3];
    BitCursor c{movie.body.data() + shape.offset, 16}; // after the shape id
    auto bits = [&c](int n, bool isSigned) { return c.read(n, isSigned); };
    const int n = static_cast<int>(bits(5, false));
    EXPECT_EQ(bits(n, true), 0);        // x min
    EXPECT_EQ(bits(n, true), 660 * 20); // x max
    EXPECT_EQ(bits(n, true), 0);        // y min
    EXPECT_EQ(bits(n, true), 490 * 20); // y max
    c.align();
    EXPECT_EQ(bits(8, false), 1);    // one fill style
    EXPECT_EQ(bits(8, false), 0x41); // clipped bitmap
    const std::int64_t idLow = bits(8, false);
    const std::int64_t idHigh = bits(8, false);
    EXPECT_EQ(idLow | idHigh << 8, 1); // the bitmap's character id
    ASSERT_EQ(bits(1, false), 1); // has scale
    const int scaleBits = static_cast<int>(bits(5, false));
    EXPECT_EQ(bits(scaleBits, true), 20 << 16);
    EXPECT_EQ(bits(scaleBits, true), 20 << 16);
    EXPECT_EQ(bits(1, false), 0); // no rotation
}

// Signature, length, a 660 x 490 RECT (5 + 4 x 15 bits: 9 bytes), rate, count.
constexpr std::size_t kFirstTag = 8 + 9 + 4;

std::vector<std::uint8_t> damaged(std::vector<std::uint8_t> bytes, void (*damage)(std::vector<std::uint8_t>&))
{
    damage(bytes);
    return bytes;
}

TEST(SwfMovie, DamagedMoviesAreRefusedWithAReason)
{
    const auto plain = swf::writeSlideMovie(slide(false));
    const auto packed = swf::writeSlideMovie(slide(true));
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "shorter than a header"},
        {"not a movie", damaged(plain, [](auto& b) { b[0] = 'G'; }), "signature"},
        {"cut short", damaged(plain, [](auto& b) { b.resize(b.size() - 10); }), "header says"},
        {"stored length too large", damaged(plain, [](auto& b) { b[7] = 0x7F; }), "out of range"},
        {"zlib stream broken", damaged(packed, [](auto& b) { b[12] ^= 0xFF; }), "inflate"},
        // the End tag turned into a ShowFrame: the tag list runs off the end
        {"no End tag", damaged(plain, [](auto& b) { b.at(b.size() - 2) = 0x40; }), "without an End tag"},
        // the picture's long length made to reach past the file: FileAttributes
        // (6 bytes) and SetBackgroundColor (5) come first
        {"tag past the end", damaged(plain, [](auto& b) { b[kFirstTag + 11 + 2 + 3] = 0x10; }), "runs past the end"},
        {"frame count wrong", damaged(plain, [](auto& b) { b[kFirstTag - 2] = 9; }), "ShowFrame tags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const swf::MovieInfo movie = swf::readMovie(c.bytes);
        EXPECT_FALSE(movie.isValid);
        EXPECT_NE(movie.error.find(c.reason), std::string::npos) << movie.error;
    }
}

TEST(SwfMovie, SignedFieldsKeepTheirSignThroughTheWriter)
{
    // A move to a negative place packs negative translations; the reader of
    // the shape test reads them back signed.
    swf::MovieWriter writer(10, 100, 100, 12);
    swf::Matrix m;
    m.translateX = -400;
    m.translateY = 1234;
    writer.placeObject(1, 1, m);
    writer.showFrame();
    const swf::MovieInfo movie = swf::readMovie(writer.finish(false));
    ASSERT_TRUE(movie.isValid) << movie.error;
    const auto& place = movie.tags[1];
    BitCursor c{movie.body.data() + place.offset + 5}; // after flags, depth, character
    auto bits = [&c](int n, bool isSigned) { return c.read(n, isSigned); };
    EXPECT_EQ(bits(1, false), 0); // no scale
    EXPECT_EQ(bits(1, false), 0); // no rotation
    const int n = static_cast<int>(bits(5, false));
    EXPECT_EQ(bits(n, true), -400);
    EXPECT_EQ(bits(n, true), 1234);
}

} // namespace
