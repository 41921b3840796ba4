#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace platform {

class SoundEffects;

// An image button: a picture for each of normal, hover and pressed, drawn at the
// button's size. Emits clicked() like any button. It may carry a short sound of
// its own, which it plays on every left-button press; a disabled button gets no
// mouse events and so stays silent.
class ImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // Whether the press sound may be what starts the sound output. A button
    // that ends the program must not: the end would cut the start off halfway.
    enum class SoundOutput { MayStart, MustBeRunning };

    void setImages(const QPixmap& normal, const QPixmap& hover = {}, const QPixmap& pressed = {});
    // effects must outlive the button; null or an empty path removes the sound.
    void setPressSound(SoundEffects* effects, const QString& wavPath,
                       SoundOutput output = SoundOutput::MayStart);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hover;
    QPixmap m_pressed;
    bool m_isHovered = false;
    SoundEffects* m_pressEffects = nullptr;
    QString m_pressSound;
    SoundOutput m_pressSoundOutput = SoundOutput::MayStart;
};

} // namespace platform
