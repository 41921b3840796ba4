#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace platform {

// An image button: a picture for each of normal, hover and pressed, drawn at the
// button's size. Emits clicked() like any button.
class ImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    void setImages(const QPixmap& normal, const QPixmap& hover = {}, const QPixmap& pressed = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hover;
    QPixmap m_pressed;
    bool m_isHovered = false;
};

} // namespace platform
