#pragma once

#include <QLabel>

namespace platform {

// A label (optionally transparent) whose event is "left button released".
// A disabled label receives no mouse events and so never emits.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    void setTransparent(bool isTransparent);

signals:
    void leftReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace platform
