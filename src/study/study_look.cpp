/*
 * Draws the pictures of the study pages with QPainter and puts faces on their image buttons. The
 * page background and the sound button first look for a design picture in the program's resources
 * and fall back to drawing when there is none; the other pictures are drawn every time. The
 * colours and the button faces come from drawn_look, so these pages share them with its other
 * users.
 */
#include "study/study_look.h"

#include "lesson/drawn_look.h"
#include "platform/ui/image_button.h"

#include <QAbstractButton>
#include <QPainter>

namespace study_look {
namespace {

using namespace drawn_look;

// The program's own design pictures when the program carries them; the drawn
// ones otherwise (tests, and a build without them).
QPixmap designPicture(const QString& name)
{
    // A name without a resource gives a null pixmap and no error, so callers test isNull() to
    // choose the drawn form.
    return QPixmap(":/design/" + name + ".png");
}

} // namespace

QPixmap pageBackground(QSize size)
{
    // A design picture is returned at its own size; the size argument counts only for the drawn
    // one.
    if (const QPixmap design = designPicture("page_background"); !design.isNull())
        return design;
    QPixmap picture(size);
    picture.fill(kPaper);
    QPainter painter(&picture);
    painter.setPen(QPen(kTeal, 2));
    // The pen is 2 wide and centred on the rectangle's edge, so the inset of 1 keeps the border
    // inside the picture.
    painter.drawRect(QRect(1, 1, size.width() - 2, size.height() - 2));
    painter.setPen(QPen(kPaperDeep, 1));
    // Ruled lines start at 60 and stop short of the bottom border: a height of 200 gives 60, 84,
    // 108, 132, 156 and 180.
    for (int y = 60; y < size.height() - 8; y += 24)
        painter.drawLine(12, y, size.width() - 12, y);
    return picture;
}

QPixmap stripBackground(QSize size)
{
    QPixmap picture(size);
    picture.fill(kPaperDeep);
    QPainter painter(&picture);
    painter.setPen(QPen(kTeal, 1));
    painter.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    return picture;
}

QPixmap framePicture(QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(kTeal, 1));
    // With a 1 pixel pen drawRect covers one pixel more than the given width and height; without
    // the -1 the right and bottom edges would fall outside.
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return picture;
}

QPixmap titlePicture(QSize size, const QString& title)
{
    // The face is made without a caption, because the title is drawn over it in its own bold font:
    // a height of 40 gives 24 pixel letters.
    QPixmap picture = buttonFace(size, {}, kTeal, kPaper);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(size.height() * 3 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kPaper);
    painter.drawText(picture.rect(), Qt::AlignCenter, title);
    return picture;
}

QPixmap activeButton(QSize size, const QString& caption)
{
    return buttonFace(size, caption, kPaperDeep, kTeal);
}

void setSoundButtonImages(platform::ImageButton& button)
{
    // The normal picture decides for all three: when it is there, the hover and pressed ones are
    // used without a test.
    const QPixmap design = designPicture("button_sound");
    if (design.isNull())
        setButtonImages(button, "♪");
    else
        button.setImages(design, designPicture("button_sound_hover"), designPicture("button_sound_pressed"));
}

void setButtonImages(platform::ImageButton& button, const QString& caption)
{
    // The qualifier is needed: inside study_look the plain name finds this function first, and the
    // call would repeat itself without end.
    drawn_look::setButtonImages(button, caption);
}

} // namespace study_look

void ToggleDisplayBox(const QAbstractButton& box, QWidget& display)
{
    display.setVisible(box.isChecked());
}
