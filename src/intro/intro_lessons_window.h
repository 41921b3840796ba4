#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"

#include <QDialog>
#include <QList>

class QKeyEvent;
class QLabel;
class QRadioButton;

namespace platform {
class Browser;
class ImageButton;
class PictureBox;
} // namespace platform

// The modal dialog of the introductory lessons: the topic stored under
// "入门基础" / "当前选项" picks one of five panels of sub-topic radios, and
// each radio shows its own Flash page in the browser `swf播放器`. The window
// stores nothing; the page shown last stays in `FlashPagePath` after it has
// closed. Construction runs OnIntroWindowCreated, so the window opens on its
// topic's first page.
class IntroLessonsWindow : public QDialog
{
    Q_OBJECT
public:
    // state and services must outlive the window. unsavedTopic, when not empty,
    // is the topic the settings file refused to store: it stands for the stored one.
    IntroLessonsWindow(ProgramState& state, const Services& services, QWidget* parent = nullptr,
                       const QString& unsavedTopic = {});
    ~IntroLessonsWindow() override;

    void OnIntroWindowCreated();
    // A radio's handler: `page` is the radio's page, relative to the program directory.
    void ShowIntroFlashPage(const QString& page);
    void CloseIntroWindow();

    platform::PictureBox* 图片框1 = nullptr;
    QLabel* 透明标签1 = nullptr;
    platform::ImageButton* 退出软件按钮 = nullptr;
    platform::Browser* swf播放器 = nullptr;
    // The topic panels in the form's order (intro::topicPanels()).
    QList<platform::PictureBox*> topicPanels;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    platform::PictureBox* createTopicPanel(int index);
    void navigateTo(const QString& page);

    ProgramState& m_state;
    const Services& m_services;
    QString m_unsavedTopic;
};

// Opens a fresh IntroLessonsWindow as a modal dialog over parent and returns
// once it has been closed and destroyed.
void OpenIntroLessonsWindow(QWidget* parent, ProgramState& state, const Services& services,
                            const QString& unsavedTopic = {});
