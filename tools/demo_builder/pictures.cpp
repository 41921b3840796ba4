/*
 * Draws the course's captions, marks and text pages with QPainter and encodes images as JPEG or
 * GIF in memory. A text page is laid out by the same functions twice: first with a null painter,
 * which only measures, then with a real one. drawPage uses the measuring run to shrink the text
 * until it fits. Measuring and drawing must therefore keep giving the same heights, or a page
 * reported as fitting would be cut off.
 */
#include "demo_builder/pictures.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace demo {
namespace {

// Sizes are in pixels, not points, so the text does not depend on a screen's resolution.
QFont font(const QString& family, int pixelSize, bool isBold = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(isBold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage paperImage(int width, int height)
{
    // A new QImage holds undefined pixels, so the fill is needed before anything is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(palette::kPaper);
    return image;
}

// Height of `text` laid out in `width`, drawing it at `top` when `painter`.
int layoutText(QPainter* painter, const QString& text, const QFont& f, int left, int top, int width)
{
    QTextLayout layout(text, f);
    QTextOption option;
    // Breaks inside a word when no word boundary fits, so a long run without blanks still stays
    // within `width`.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF fm(f);
    const qreal leading = fm.height() * 0.35;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += fm.height() + leading;
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(left, top));
    // The gap after the last line does not count. With a font height of 20 the gap is 7: three
    // lines advance y to 81 and the result is 74.
    return static_cast<int>(y - leading);
}

// The look of one kind of block, with its measures already scaled.
struct BlockStyle
{
    QFont font;
    QColor colour;
    int indent;
    int spaceBefore;
};

BlockStyle styleOf(PageBlock::Kind kind, qreal scale)
{
    // Scaled sizes are cut to whole pixels and held at 10 or more: 19 at scale 0.8 gives 15, while
    // 14 at 0.6 gives 10, not 8.
    auto px = [scale](int size) { return std::max(10, static_cast<int>(size * scale)); };
    switch (kind) {
    case PageBlock::Kind::Heading:
        return {font(kChineseFont, px(19), true), palette::kTeal, 0, px(14)};
    case PageBlock::Kind::Japanese:
    case PageBlock::Kind::Pair:
        return {font(kJapaneseFont, px(20)), palette::kInk, px(14), px(10)};
    case PageBlock::Kind::Chinese:
        return {font(kChineseFont, px(15)), palette::kTealLight, px(14), px(3)};
    case PageBlock::Kind::Paragraph:
        break;
    }
    return {font(kChineseFont, px(17)), palette::kInk, 0, px(10)};
}

// A Japanese example sits on a pale plate with an amber edge, together with
// the translations that follow it.
int drawPlate(QPainter* painter, const QList<PageBlock>& blocks, qsizetype& i, qreal scale, int left, int top,
              int width)
{
    // A pair splits the plate into two columns. At scale 1 with left 36 and width 588, textWidth
    // is 560, the Japanese gets 336, and the translation starts at 400 with 210, ending one indent
    // before the plate's right edge.
    const int pad = std::max(3, static_cast<int>(6 * scale));
    const BlockStyle jp = styleOf(PageBlock::Kind::Japanese, scale);
    const BlockStyle cn = styleOf(PageBlock::Kind::Chinese, scale);
    const PageBlock& first = blocks[i];
    const bool isPair = first.kind == PageBlock::Kind::Pair;
    const int textWidth = width - 2 * jp.indent;
    const int jpWidth = isPair ? textWidth * 60 / 100 : textWidth;
    const int cnLeft = left + jp.indent + jpWidth + jp.indent;
    const int cnWidth = isPair ? textWidth - jpWidth - jp.indent : textWidth;

    int h = layoutText(nullptr, first.text, jp.font, 0, 0, jpWidth);
    QList<QPair<int, QString>> below;
    if (isPair) {
        h = std::max(h, layoutText(nullptr, first.translation, cn.font, 0, 0, cnWidth));
    } else {
        // Moves the caller's index past the translations it takes, so drawBlocks does not draw
        // them a second time.
        while (i + 1 < blocks.size() && blocks[i + 1].kind == PageBlock::Kind::Chinese) {
            const QString& t = blocks[++i].text;
            // The offset is stored before h grows, so it marks the top of this translation
            // relative to the first line of the example.
            below.append({h + cn.spaceBefore, t});
            h += cn.spaceBefore + layoutText(nullptr, t, cn.font, 0, 0, textWidth);
        }
    }
    // The plate lies under the text and must be painted first, which is why all heights are
    // measured above.
    if (painter) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette::kTealPale);
        painter->drawRoundedRect(QRectF(left, top, width, h + 2 * pad), 5, 5);
        painter->setBrush(palette::kAmber);
        painter->drawRect(QRectF(left, top, 4, h + 2 * pad));
        painter->setPen(jp.colour);
        layoutText(painter, first.text, jp.font, left + jp.indent, top + pad, jpWidth);
        painter->setPen(cn.colour);
        // The smaller translation is lowered by half the difference in font size, 2 pixels at
        // scale 1, to sit level with the Japanese.
        if (isPair)
            layoutText(painter, first.translation, cn.font, cnLeft, top + pad + (jp.font.pixelSize() - cn.font.pixelSize()) / 2,
                       cnWidth);
        for (const auto& [dy, t] : below)
            layoutText(painter, t, cn.font, left + jp.indent, top + pad + dy, textWidth);
    }
    return h + 2 * pad;
}

// Draws the blocks from `top` and gives the height used; measures only when
// `painter` is null.
int drawBlocks(QPainter* painter, const QList<PageBlock>& blocks, qreal scale, int left, int top, int width)
{
    int y = top;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const BlockStyle s = styleOf(blocks[i].kind, scale);
        // The first block gets no space above it, and neighbouring pairs get half the usual gap so
        // that a dialogue reads as one group.
        if (i > 0)
            y += blocks[i].kind == PageBlock::Kind::Pair && blocks[i - 1].kind == PageBlock::Kind::Pair
                     ? s.spaceBefore / 2
                     : s.spaceBefore;
        if (blocks[i].kind == PageBlock::Kind::Japanese || blocks[i].kind == PageBlock::Kind::Pair) {
            // May advance `i` over the translations drawn on the same plate.
            y += drawPlate(painter, blocks, i, scale, left, y, width);
            continue;
        }
        const int h = layoutText(nullptr, blocks[i].text, s.font, 0, 0, width - 2 * s.indent);
        if (painter) {
            painter->setPen(s.colour);
            layoutText(painter, blocks[i].text, s.font, left + s.indent, y, width - 2 * s.indent);
        }
        y += h;
    }
    return y - top;
}

} // namespace

// Gives the absent families joined by commas, or an empty string when both are installed.
// QFontDatabase needs a QGuiApplication to exist first.
QString missingFonts()
{
    QStringList missing;
    const QStringList families = QFontDatabase::families();
    for (const QString& f : {kChineseFont, kJapaneseFont})
        if (!families.contains(f))
            missing << f;
    return missing.join(", ");
}

QImage drawTitlePicture(const QString& caption)
{
    QImage image = paperImage(248, 29);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kTeal);
    p.drawRoundedRect(QRectF(1, 1, 246, 27), 7, 7);
    // two amber seals either side of the caption
    p.setBrush(palette::kAmber);
    // The seals mirror each other about the middle of the 248 pixel width: 16 from the left and 16
    // from the right.
    p.drawEllipse(QPointF(16, 14.5), 3.5, 3.5);
    p.drawEllipse(QPointF(232, 14.5), 3.5, 3.5);
    p.setPen(palette::kPaper);
    p.setFont(font(kChineseFont, 16, true));
    p.drawText(QRect(24, 0, 200, 29), Qt::AlignCenter, caption);
    return image;
}

QImage drawMark(bool isRight)
{
    QImage image = paperImage(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isRight ? palette::kTeal : palette::kRust);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    QPen pen(palette::kPaper, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (isRight) {
        QPainterPath tick;
        tick.moveTo(6.5, 12.5);
        tick.lineTo(10.5, 16.5);
        tick.lineTo(17.5, 8);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    }
    return image;
}

QImage drawBlankPage() { return paperImage(825, 600); }

// Returns a picture even when the text is too long; the overflow is clipped and `fits`, which may
// be null, tells the caller.
QImage drawPage(const PageContent& page, int width, int height, bool* fits)
{
    constexpr int kHeader = 78, kMargin = 36, kFooter = 28;
    QImage image = paperImage(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.fillRect(QRect(0, 0, width, kHeader), palette::kTeal);
    p.fillRect(QRect(0, kHeader, width, 4), palette::kAmber);
    p.setPen(palette::kTealPale);
    p.setFont(font(kChineseFont, 14));
    p.drawText(QRect(kMargin, 10, width - 2 * kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter, page.band);
    p.setPen(palette::kPaper);
    p.setFont(font(kChineseFont, 28, true));
    p.drawText(QRect(kMargin, 32, width - 2 * kMargin, 40), Qt::AlignLeft | Qt::AlignVCenter, page.title);

    // The text starts below the header, its 4 pixel amber line and a gap of 22, at 104. A page 490
    // high leaves room for 358 pixels.
    const int top = kHeader + 4 + 22;
    const int room = height - top - kFooter;
    qreal scale = 1.0;
    // Captures `scale` by reference, so each call measures at the current value.
    auto used = [&] { return drawBlocks(nullptr, page.blocks, scale, kMargin, top, width - 2 * kMargin); };
    // Shrinks in steps of 0.05 and gives up at about 0.6, below which the text is not reduced
    // further.
    while (scale > 0.6 && used() > room)
        scale -= 0.05;
    // Measured again because the loop may also have ended at the smallest scale with the text
    // still too long.
    if (fits)
        *fits = used() <= room;
    // Keeps text that does not fit out of the footer.
    p.save();
    p.setClipRect(QRect(0, 0, width, top + room));
    drawBlocks(&p, page.blocks, scale, kMargin, top, width - 2 * kMargin);
    p.restore();

    p.setPen(QPen(palette::kPaperDeep, 2));
    p.drawLine(kMargin, height - kFooter / 2, width - kMargin, height - kFooter / 2);
    return image;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix from which Qt could tell it.
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// Keeps the exact colours when there are at most 256, and otherwise falls back to a dithered
// palette. The pixels are then written as an LZW stream without real compression.
QByteArray encodeGif(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    QList<QRgb> table;
    QImage indexed;
    // Both loops stop at the 257th colour, and a table of that size is the sign that the exact
    // palette failed.
    for (int y = 0; y < rgb.height() && table.size() <= 256; ++y)
        for (int x = 0; x < rgb.width() && table.size() <= 256; ++x)
            if (!index.contains(rgb.pixel(x, y))) {
                index.insert(rgb.pixel(x, y), static_cast<int>(table.size()));
                table << rgb.pixel(x, y);
            }
    if (table.size() > 256) {
        indexed = rgb.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
        table = indexed.colorTable();
    }
    // `indexed` stays null while the exact palette holds, so that tells which of the two sources
    // to ask.
    auto pixelIndex = [&](int x, int y) {
        return indexed.isNull() ? index.value(rgb.pixel(x, y)) : indexed.pixelIndex(x, y);
    };

    QByteArray out("GIF89a");
    // GIF stores numbers low byte first: 248 goes out as F8 00.
    auto u16 = [&out](int v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
    };
    u16(rgb.width());
    u16(rgb.height());
    out.append(static_cast<char>(0xF7)); // global table of 256 colours, 8 bits each
    out.append('\0');                    // background colour index
    out.append('\0');                    // no aspect ratio
    // The header promises 256 entries, so a shorter table is filled up with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append(',');
    u16(0);
    u16(0);
    u16(rgb.width());
    u16(rgb.height());
    out.append('\0'); // no local table, not interlaced
    // The LZW minimum code size: literals are 0 to 255, 256 clears, 257 ends, and codes start 9
    // bits wide.
    out.append(static_cast<char>(8));

    // Every pixel goes out as a literal 9-bit code, with a clear code before the
    // decoder's table would grow to 10 bits: valid LZW that needs no dictionary.
    constexpr int kClear = 256, kEnd = 257, kLiteralsPerClear = 250;
    QByteArray codes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    // Packs codes from the lowest bit up. The clear code 256 gives the byte 00 and leaves one bit
    // set; a literal 5 then joins it as 0B and leaves two bits waiting.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            codes.append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // Starting at the limit makes the first pixel send a clear code, which sets up the decoder's
    // table.
    int sinceClear = kLiteralsPerClear;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            // The decoder adds an entry for each literal after the first, from 258 on. 250
            // literals reach entry 506, short of the 512 at which codes would widen.
            if (sinceClear == kLiteralsPerClear) {
                put(kClear);
                sinceClear = 0;
            }
            put(pixelIndex(x, y));
            ++sinceClear;
        }
    put(kEnd);
    // The last bits go out in a byte of their own, padded with zeros.
    if (bitCount > 0)
        codes.append(static_cast<char>(bits & 0xFF));
    // GIF data comes in blocks led by a length byte, so 255 is the most one can hold: 600 bytes
    // become blocks of 255, 255 and 90.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, codes.size() - at);
        out.append(static_cast<char>(n));
        out.append(codes.mid(at, n));
    }
    // A block of length zero ends the image data, and the semicolon ends the file.
    out.append('\0');
    out.append(';');
    return out;
}

} // namespace demo
