#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/database.h"

#include <QWidget>

#include <functional>

class QuizPage;
class SentenceFollowPage;
class StudyListPage;

namespace platform {
class Browser;
class ClickLabel;
class ImageButton;
class NavigationBar;
class PictureBox;
} // namespace platform

// Left or top of a frame of size `inner` centred in `outer`: (outer/2 - inner/2)
// in double precision, truncated toward zero, so a window smaller than the frame
// gives a negative origin and the frame overhangs both edges alike.
int centredOrigin(int outer, int inner);

// Corvanta's full-screen window: the fixed 882 x 684 frame `主容器` centred in
// it, carrying the navigation bar, the four page containers, the lesson title
// and the frame's own buttons. Construction runs OnMainWindowCreated, so the
// window is complete before it is first shown.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // endProgram ends the program with the given exit code; by default it leaves
    // the application's event loops. state and services must outlive the window.
    MainWindow(ProgramState& state, const Services& services, std::function<void(int)> endProgram = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    void OnMainWindowCreated();
    void CenterMainContainer();
    void Navigate(int group, int item);
    void StopLessonPlayback();
    void RefreshLessonFromSettings();
    void OnMinimiseClick();
    void ExitProgram();
    void SwitchToOtherProgram();

    // `数据库连接1`, shared by the page loaders; closed by the two ways out.
    platform::DbConnection& connection() { return 数据库连接1; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    void buildPages();
    void buildNavigationBar();
    void resetForNavigation();
    void navigateStudy(int item);
    void navigateQuiz(int item);
    void navigateKnowledge(int item);
    void navigateIntro(int item);
    void readLessonFromSettings();
    QString settingsPath() const;

    ProgramState& m_state;
    const Services& m_services;
    std::function<void(int)> m_endProgram;

    platform::DbConnection 数据库连接1;
    platform::Recordset 记录集1{&数据库连接1};

    platform::PictureBox* 主容器 = nullptr;
    platform::NavigationBar* 主菜单 = nullptr;
    platform::ImageButton* 最小化按钮 = nullptr;
    platform::ImageButton* 退出软件按钮 = nullptr;
    platform::ImageButton* 课程选择按钮 = nullptr;
    platform::ImageButton* Tallowby按钮 = nullptr;
    platform::ClickLabel* 课程显示标签 = nullptr;
    platform::PictureBox* 单词强化容器 = nullptr;
    platform::PictureBox* 课文学习容器 = nullptr;
    platform::PictureBox* 入门基础容器 = nullptr;
    platform::PictureBox* 本课知识容器 = nullptr;
    platform::Browser* swf播放器 = nullptr;
    platform::PictureBox* 图片框1 = nullptr;
    StudyListPage* 单词强化显示框 = nullptr;
    SentenceFollowPage* 句子跟读容器 = nullptr;
    QuizPage* 练习容器 = nullptr;
};
