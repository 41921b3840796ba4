#include "picture_box.h"

#include <QFile>
#include <QPainter>

namespace platform {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPictureFile(const QString& path)
{
    QPixmap picture;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        picture.loadFromData(file.readAll());
    setPicture(picture);
}

void PictureBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace platform
