#include "message_boxes_qt.h"

#include "platform/ui/window_caption.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace platform {

namespace {

QFont chineseFont(const QFont& base)
{
    QFont font = base;
    // Han characters shared with Japanese take their Chinese forms only from
    // a Chinese face; the list ends in faces found on Windows and elsewhere.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("SimSun")});
    return font;
}

} // namespace

MessageBoxes::Answer QtMessageBoxes::show(QWidget* parent, const QString& text, Buttons buttons,
                                          const QString& title)
{
    QMessageBox box(parent);
    box.setFont(chineseFont(box.font()));
    // A box without a title of its own shows an empty caption, not the program's name.
    setCaption(box, title);
    // Messages may quote file names from the course folder: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    if (buttons == Buttons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    // Captions as the learner's Chinese desktop shows them, whatever Qt
    // translation is loaded.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QStringLiteral("取消"));
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

} // namespace platform
