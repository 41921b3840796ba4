#pragma once

#include <QLabel>

namespace platform {

// A label (optionally transparent) whose event is "left button released".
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
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace platform
