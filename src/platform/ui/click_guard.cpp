#include "click_guard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>

namespace platform {

namespace {

class ClickGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesPress(QWidget* receiver, const QMouseEvent& press);
    bool takesDoubleClick(QWidget* receiver, const QMouseEvent& doubleClick);
    void startSequence(QWidget* receiver, const QMouseEvent& press);

    // The multi-click under way: the control its first press landed on, and
    // the time and place of its last press.
    QPointer<QWidget> m_first;
    bool m_hasPress = false;
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPlace;
    // A press was taken and its button is still held: what follows of it
    // (its double-click event, moves, release) is taken too.
    bool m_isTakingPress = false;
};

bool isLeftButton(const QMouseEvent& event)
{
    return event.button() == Qt::LeftButton;
}

bool ClickGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Only what comes from the learner's hand: the copies Qt hands on to the
    // parents of a widget that did not accept an event are not spontaneous,
    // and neither is anything a program sends.
    if (!watched->isWidgetType() || !event->spontaneous())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        if (!isLeftButton(press))
            return m_isTakingPress;
        return takesPress(receiver, press);
    }
    case QEvent::MouseButtonDblClick:
        if (!isLeftButton(static_cast<const QMouseEvent&>(*event)))
            return m_isTakingPress;
        return takesDoubleClick(receiver, static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseMove:
        return m_isTakingPress && (static_cast<const QMouseEvent&>(*event).buttons() & Qt::LeftButton);
    case QEvent::MouseButtonRelease: {
        const auto& release = static_cast<const QMouseEvent&>(*event);
        if (!m_isTakingPress || !isLeftButton(release))
            return false;
        m_isTakingPress = false;
        return true;
    }
    default:
        return false;
    }
}

bool ClickGuard::takesPress(QWidget* receiver, const QMouseEvent& press)
{
    const quint64 time = press.timestamp();
    const auto interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool isRepeat = m_hasPress && time >= m_lastPressTime && time - m_lastPressTime < interval;
    if (!isRepeat || receiver == m_first) {
        startSequence(receiver, press);
        m_isTakingPress = false;
        return false;
    }
    const QPointF moved = press.globalPosition() - m_lastPressPlace;
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const bool isInPlace = qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
    const bool isFirstWindowShown = m_first && m_first->window()->isVisible();
    if (isFirstWindowShown && !isInPlace) {
        // Too far off to be one multi-click: a click of its own on another control.
        startSequence(receiver, press);
        m_isTakingPress = false;
        return false;
    }
    // The sequence goes on from this press, so that a third one is measured from it.
    m_lastPressTime = time;
    m_lastPressPlace = press.globalPosition();
    m_isTakingPress = true;
    return true;
}

// The platform marks the second press of a double click; it may come without
// a press event of its own, and then it decides alone.
bool ClickGuard::takesDoubleClick(QWidget* receiver, const QMouseEvent& doubleClick)
{
    if (m_isTakingPress)
        return true;
    if (!m_hasPress || receiver == m_first)
        return false;
    m_lastPressTime = doubleClick.timestamp();
    m_lastPressPlace = doubleClick.globalPosition();
    m_isTakingPress = true;
    return true;
}

void ClickGuard::startSequence(QWidget* receiver, const QMouseEvent& press)
{
    if (receiver != m_first || !m_hasPress)
        m_first = receiver;
    m_hasPress = true;
    m_lastPressTime = press.timestamp();
    m_lastPressPlace = press.globalPosition();
}

} // namespace

void installClickGuard()
{
    static QPointer<ClickGuard> guard;
    if (guard || qApp == nullptr)
        return;
    guard = new ClickGuard(qApp);
    qApp->installEventFilter(guard);
}

} // namespace platform
