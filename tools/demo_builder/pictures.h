#pragma once

// The course's pictures, drawn in the frame's palette (deep teal and ink on
// warm paper) with the Noto CJK fonts.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace demo {

namespace palette {
inline const QColor kPaper(0xf4, 0xee, 0xdf);
inline const QColor kPaperDeep(0xe9, 0xe0, 0xcb);
inline const QColor kInk(0x23, 0x31, 0x3a);
inline const QColor kTeal(0x1e, 0x5b, 0x5c);
inline const QColor kTealLight(0x2f, 0x6f, 0x73);
inline const QColor kTealPale(0xdc, 0xeb, 0xe9);
inline const QColor kAmber(0xc9, 0x84, 0x3a);
inline const QColor kRust(0xa9, 0x44, 0x38);
} // namespace palette

// Font families; the Japanese one draws kana and kanji in their Japanese forms.
inline const QString kChineseFont = QStringLiteral("Noto Sans CJK SC");
inline const QString kJapaneseFont = QStringLiteral("Noto Sans CJK JP");

// Empty when both families are installed, else what is missing.
QString missingFonts();

// A page title: its caption on a teal plate, 248 x 29 as the pages show it.
QImage drawTitlePicture(const QString& caption);
// The right or wrong mark, 24 x 24.
QImage drawMark(bool isRight);
// The blank page of the browser: plain paper.
QImage drawBlankPage();

struct PageBlock
{
    // Pair: a Japanese line with its translation beside it (dialogues).
    enum class Kind { Paragraph, Heading, Japanese, Chinese, Pair };
    Kind kind = Kind::Paragraph;
    QString text;
    QString translation; // Pair only
};

struct PageContent
{
    QString band;  // small line above the title: where the page belongs
    QString title;
    QList<PageBlock> blocks;
};

// A Flash page's picture: band and title on a teal header, then the blocks;
// the text shrinks until it fits. Text that cannot fit even when small is
// cut at the footer, and `fits` (when given) says so.
QImage drawPage(const PageContent& page, int width, int height, bool* fits = nullptr);

QByteArray encodeJpeg(const QImage& image, int quality = 92);
// GIF89a with the image's colours when it has at most 256, else Qt's palette.
QByteArray encodeGif(const QImage& image);

} // namespace demo
