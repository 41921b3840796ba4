#include "quiz/quiz_page.h"

#include "platform/ui/image_button.h"

#include <QPixmap>

QuizPage::QuizPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                   platform::Recordset& recordset, QWidget* parent)
    : MainWindowPage(state, services, connection, recordset, parent)
{
    setObjectName("练习容器");
    setGeometry(0, 0, 696, 525);
    setPicture(QPixmap(":/design/page_background.png"));

    auto* 练习标题图片框 = new platform::PictureBox(this);
    练习标题图片框->setObjectName("练习标题图片框");
    练习标题图片框->setGeometry(189, 5, 248, 29);

    auto* 练习声音播放按钮 = new platform::ImageButton(this);
    练习声音播放按钮->setObjectName("练习声音播放按钮");
    练习声音播放按钮->setGeometry(624, 104, 20, 20);
    练习声音播放按钮->setImages(QPixmap(":/design/button_sound.png"),
                                QPixmap(":/design/button_sound_hover.png"),
                                QPixmap(":/design/button_sound_pressed.png"));
    练习声音播放按钮->hide();
}

void QuizPage::LoadQuizSet() {}
