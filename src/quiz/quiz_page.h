#pragma once

#include "lesson/main_window_page.h"

// The quiz page (`练习容器`). The navigation finds `练习标题图片框` and
// `练习声音播放按钮` by objectName.
class QuizPage : public MainWindowPage
{
    Q_OBJECT
public:
    QuizPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
             platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadQuizSet();
};
