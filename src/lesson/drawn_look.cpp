/*
 * Paints the dialog backgrounds and button faces in code from the shared palette, so they fit any
 * size asked for. setButtonImages takes the size from the button, so the button needs its geometry
 * first.
 */
#include "lesson/drawn_look.h"

#include "platform/ui/image_button.h"

#include <QPainter>
#include <QPainterPath>

namespace drawn_look {

QPixmap dialogBackground(QSize size, const QString& title, int bandHeight, int titlePixelSize)
{
    QPixmap picture(size);
    picture.fill(kPaper);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, size.width(), bandHeight), kTeal);
    painter.setPen(kPaper);
    QFont font = painter.font();
    font.setPixelSize(titlePixelSize);
    font.setBold(true);
    painter.setFont(font);
    // Leaves 44 px free at the right: in a 350 px dialog the title runs from x 16 to 305, short of
    // a close button at 312.
    painter.drawText(QRect(16, 0, size.width() - 60, bandHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.setPen(QPen(kInk, 1));
    // A 1 px outline covers one pixel more than the rectangle's size, so without the -1 the right
    // and bottom edges would fall outside the picture.
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return picture;
}

QPixmap buttonFace(QSize size, const QString& caption, const QColor& face, const QColor& text)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1 px rim on whole pixels, which keeps its straight edges
    // sharp under antialiasing.
    path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    painter.fillPath(path, face);
    painter.setPen(QPen(kInk, 1));
    painter.drawPath(path);
    painter.setPen(text);
    painter.drawText(picture.rect(), Qt::AlignCenter, caption);
    return picture;
}

void setButtonImages(platform::ImageButton& button, const QString& caption)
{
    const QSize size = button.size();
    button.setImages(buttonFace(size, caption, kTeal, kPaper),
                     buttonFace(size, caption, kTeal.lighter(125), kPaper),
                     buttonFace(size, caption, kInk, kPaper));
}

} // namespace drawn_look
