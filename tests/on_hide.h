#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Installed as an event filter, runs `onHide` once when the watched widget is
// hidden: what a window shows at the moment a dialog above it goes away.
class OnHide : public QObject
{
public:
    OnHide(QObject* parent, std::function<void()> onHide) : QObject(parent), m_onHide(std::move(onHide)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_onHide)
            std::exchange(m_onHide, {})();
        return false;
    }

private:
    std::function<void()> m_onHide;
};
