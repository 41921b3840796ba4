#include "study/study_look.h"

#include "platform/ui/image_button.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace study_look {
namespace {

const QColor kPaper(0xf4, 0xee, 0xdf);
const QColor kPaperDeep(0xe8, 0xdf, 0xc8);
const QColor kInk(0x23, 0x31, 0x3a);
const QColor kTeal(0x1e, 0x5b, 0x5c);

QPixmap roundedFace(QSize size, const QString& caption, const QColor& face, const QColor& text)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    painter.fillPath(path, face);
    painter.setPen(QPen(kInk, 1));
    painter.drawPath(path);
    painter.setPen(text);
    painter.drawText(picture.rect(), Qt::AlignCenter, caption);
    return picture;
}

// The program's own design pictures when the program carries them; the drawn
// ones otherwise (tests, and a build without them).
QPixmap designPicture(const QString& name)
{
    return QPixmap(":/design/" + name + ".png");
}

} // namespace

QPixmap pageBackground(QSize size)
{
    if (const QPixmap design = designPicture("page_background"); !design.isNull())
        return design;
    QPixmap picture(size);
    picture.fill(kPaper);
    QPainter painter(&picture);
    painter.setPen(QPen(kTeal, 2));
    painter.drawRect(QRect(1, 1, size.width() - 2, size.height() - 2));
    painter.setPen(QPen(kPaperDeep, 1));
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
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return picture;
}

QPixmap titlePicture(QSize size, const QString& title)
{
    QPixmap picture = roundedFace(size, {}, kTeal, kPaper);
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
    return roundedFace(size, caption, kPaperDeep, kTeal);
}

void setSoundButtonImages(platform::ImageButton& button)
{
    const QPixmap design = designPicture("button_sound");
    if (design.isNull())
        setButtonImages(button, "♪");
    else
        button.setImages(design, designPicture("button_sound_hover"), designPicture("button_sound_pressed"));
}

void setButtonImages(platform::ImageButton& button, const QString& caption)
{
    const QSize size = button.size();
    button.setImages(roundedFace(size, caption, kTeal, kPaper), roundedFace(size, caption, kTeal.lighter(125), kPaper),
                     roundedFace(size, caption, kInk, kPaper));
}

} // namespace study_look

void ToggleDisplayBox(const QAbstractButton& box, QWidget& display)
{
    display.setVisible(box.isChecked());
}
