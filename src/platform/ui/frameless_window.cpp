#include "platform/ui/frameless_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// Where a window of `size` goes when asked for `topLeft`: moved just far enough
// to lie inside `area`; one larger than the area keeps its top-left corner in it.
QPoint keptInside(QPoint topLeft, QSize size, const QRect& area)
{
    const int x = std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

// Moves the window itself, by the header, rather than handing the drag to the
// window manager: the move then works alike with or without one, and the
// window stays where the learner can reach its header and close button.
class HeaderDrag : public QObject
{
public:
    HeaderDrag(QWidget& window, QWidget& header, const QRect& band)
        : QObject(&header), m_window(&window), m_band(band)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return pressed(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return moved(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return released(*static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }

private:
    bool pressed(const QMouseEvent& event)
    {
        // Presses on the header's buttons never get here: they take them. Labels
        // on the header leave theirs to it, and so take part in the drag.
        if (event.button() != Qt::LeftButton || !m_band.contains(event.position().toPoint()))
            return false;
        m_grip = event.globalPosition().toPoint() - m_window->pos();
        m_isDragging = true;
        return true;
    }

    bool moved(const QMouseEvent& event)
    {
        if (!m_isDragging)
            return false;
        if (!(event.buttons() & Qt::LeftButton)) { // the release went elsewhere
            m_isDragging = false;
            return false;
        }
        const QPoint pointer = event.globalPosition().toPoint();
        const QScreen* screen = QGuiApplication::screenAt(pointer);
        if (screen == nullptr)
            screen = m_window->screen();
        const QPoint wanted = pointer - m_grip;
        m_window->move(screen != nullptr ? keptInside(wanted, m_window->size(), screen->availableGeometry())
                                         : wanted);
        return true;
    }

    bool released(const QMouseEvent& event)
    {
        if (!m_isDragging || event.button() != Qt::LeftButton)
            return false;
        m_isDragging = false;
        return true;
    }

    QWidget* m_window; // the header's own window, which outlives this filter
    QRect m_band;
    QPoint m_grip; // the pointer's place on the window when the drag began
    bool m_isDragging = false;
};

} // namespace

void makeFrameless(QWidget& window, QWidget& header, const QRect& band)
{
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    header.installEventFilter(new HeaderDrag(window, header, band));
}

} // namespace platform
