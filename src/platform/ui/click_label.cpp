#include "click_label.h"

#include <QMouseEvent>

#include <utility>

namespace platform {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent)
{
    // Its captions come from the course data, which is text, never markup.
    setTextFormat(Qt::PlainText);
}

void ClickLabel::setTransparent(bool isTransparent)
{
    setAttribute(Qt::WA_TranslucentBackground, isTransparent);
    setAutoFillBackground(!isTransparent);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_isLeftPressed = true;
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click may come as this event alone; it
    // counts as a press, so a double click is two clicks.
    mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Qt gives the release to the widget that took the press, wherever the
    // pointer is now; only a release over this label completes the click.
    const bool wasPressed = std::exchange(m_isLeftPressed, false);
    if (wasPressed && isEnabled() && rect().contains(event->position().toPoint()))
        emit leftReleased();
}

} // namespace platform
