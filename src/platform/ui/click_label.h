#pragma once

#include <QLabel>

namespace platform {

// A label (optionally transparent) that is clicked like a push button: it
// emits leftReleased when the left button is released on it after being
// pressed on it. A press taken off the label before its release emits nothing.
// A disabled label receives no mouse events and so never emits. Its caption
// is plain text: a text that looks like markup shows as it stands.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    void setTransparent(bool isTransparent);

signals:
    void leftReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_isLeftPressed = false;
};

} // namespace platform
