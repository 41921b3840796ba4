#pragma once

#include <QWidget>
#include <QPixmap>

namespace platform {

// A picture box of the forms: shows a picture at its own size from the top-left
// corner and serves as a panel whose hiding hides its children.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The file's bytes, read whole, become the picture; a missing or unreadable
    // file leaves the box empty.
    void setPictureFile(const QString& path);
    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace platform
