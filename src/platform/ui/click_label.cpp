#include "click_label.h"

#include <QMouseEvent>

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

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled())
        emit leftReleased();
}

} // namespace platform
