/*
 * Paints a button from up to three pixmaps and can play a sound as the left button goes down. The
 * enter and leave events keep the hover state, the pressed state comes from QAbstractButton's
 * isDown(), and each repaint picks its picture from the two, pressed first. Clicking itself is
 * left to the base class.
 */
#include "image_button.h"

#include "platform/sound_effects.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus on the widget that had it.
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setImages(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed)
{
    m_normal = normal;
    // The order matters, as each fallback builds on the one before: given only a normal and a
    // hover picture, the pressed state shows the hover one.
    m_hover = hover.isNull() ? normal : hover;
    m_pressed = pressed.isNull() ? m_hover : pressed;
    update();
}

void ImageButton::setPressSound(SoundEffects* effects, const QString& wavPath, SoundOutput output)
{
    m_pressEffects = effects;
    m_pressSound = wavPath;
    m_pressSoundOutput = output;
}

void ImageButton::paintEvent(QPaintEvent*)
{
    const QPixmap& image = isDown() ? m_pressed : (m_isHovered ? m_hover : m_normal);
    QPainter painter(this);
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), image);
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

void ImageButton::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressEffects != nullptr && !m_pressSound.isEmpty()) {
        if (m_pressSoundOutput == SoundOutput::MayStart)
            m_pressEffects->play(m_pressSound);
        else
            m_pressEffects->playIfReady(m_pressSound);
    }
    QAbstractButton::mousePressEvent(event);
}

} // namespace platform
