#include "picture_box.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace platform {
namespace {

// The format the bytes begin with, when it is one the course pictures come in.
QByteArray knownFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("BM"))
        return "bmp";
    return {};
}

// Named, the format is read by its own reader alone; left to detection, Qt
// loads every installed image-format plugin to ask each whether it can read
// the bytes. Anything else, or what its named reader refuses, goes to detection.
QPixmap pictureOf(const QByteArray& bytes)
{
    if (const QByteArray format = knownFormat(bytes); !format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        if (QImage image = reader.read(); !image.isNull())
            return QPixmap::fromImage(std::move(image));
    }
    QPixmap picture;
    picture.loadFromData(bytes);
    return picture;
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPictureFile(const QString& path)
{
    QFile file(path);
    setPicture(file.open(QIODevice::ReadOnly) ? pictureOf(file.readAll()) : QPixmap());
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
