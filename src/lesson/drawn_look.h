#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace platform {
class ImageButton;
}

// The drawn look of the windows' own panels and buttons: warm paper, ink and deep teal.
namespace drawn_look {

inline const QColor kPaper{0xf4, 0xee, 0xdf};
inline const QColor kPaperDeep{0xe8, 0xdf, 0xc8};
inline const QColor kInk{0x23, 0x31, 0x3a};
inline const QColor kTeal{0x1e, 0x5b, 0x5c};

// A rounded face with an ink rim and the caption centred.
QPixmap buttonFace(QSize size, const QString& caption, const QColor& face, const QColor& text);

// A dialog's paper with its title on a teal band across the top and an ink rim.
QPixmap dialogBackground(QSize size, const QString& title, int bandHeight, int titlePixelSize);

// Normal, hover and pressed faces at the button's size.
void setButtonImages(platform::ImageButton& button, const QString& caption);

} // namespace drawn_look
