#pragma once

#include "lesson/form_look.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace platform {
class ImageButton;
}

// The drawn pictures of the study pages (warm paper, ink and deep teal).
namespace study_look {

QPixmap pageBackground(QSize size);
QPixmap stripBackground(QSize size);
QPixmap framePicture(QSize size);
QPixmap titlePicture(QSize size, const QString& title);
// A button's face as it looks while its mode runs (the picture that stands in
// for the button).
QPixmap activeButton(QSize size, const QString& caption);
void setButtonImages(platform::ImageButton& button, const QString& caption);
void setSoundButtonImages(platform::ImageButton& button);

} // namespace study_look

// A display check box's rule: its display is visible exactly while the box is checked.
void ToggleDisplayBox(const QAbstractButton& box, QWidget& display);

namespace study_look {

using form_look::place;
using form_look::setPixelFontSize;

} // namespace study_look
