// The navigation dispatcher: every item of the bar first brings the window back
// to a neutral state, then shows one page and starts it.
#include "main/main_window.h"

#include "lesson/choice_saving.h"
#include "intro/intro_lessons_window.h"
#include "main/navigation_table.h"
#include "platform/media_player.h"
#include "platform/settings_file.h"
#include "platform/sound_effects.h"
#include "platform/ui/browser.h"
#include "platform/ui/picture_box.h"
#include "quiz/quiz_page.h"
#include "study/sentence_follow_page.h"
#include "study/study_list_page.h"

namespace {

// The pages own these controls; they are reached by name, as the pages publish them.
template <typename T = QWidget> T* control(const QObject* page, const char* name)
{
    return page->findChild<T*>(QString::fromUtf8(name));
}

void setShown(QWidget* widget, bool isShown)
{
    if (widget)
        widget->setVisible(isShown);
}

} // namespace

void MainWindow::Navigate(int group, int item)
{
    resetForNavigation();
    switch (group) {
    case navigation::StudyGroup:
        navigateStudy(item);
        break;
    case navigation::QuizGroup:
        navigateQuiz(item);
        break;
    case navigation::KnowledgeGroup:
        navigateKnowledge(item);
        break;
    case navigation::IntroGroup:
        navigateIntro(item);
        break;
    default:
        break;
    }
}

void MainWindow::resetForNavigation()
{
    m_services.effects->play(m_services.dir.path("\\效果\\快门.wav"));
    课文学习容器->hide();
    入门基础容器->hide();
    本课知识容器->hide();
    单词强化容器->hide();
    swf播放器->navigate(m_services.dir.path("\\flash\\1.jpg"));
    单词强化显示框->EnterWordPointReadMode();
    StopLessonPlayback();
    // A pending advance must not move a page the learner has left.
    句子跟读容器->cancelPendingAdvance();
    练习容器->cancelPendingAdvance();
}

void MainWindow::StopLessonPlayback()
{
    m_services.player->stop();
    m_state.PlayMode = 0;
}

void MainWindow::navigateStudy(int item)
{
    单词强化容器->show();
    句子跟读容器->hide();
    单词强化显示框->hide();
    setShown(control(单词强化显示框, "全文学习选项框"), false);
    setShown(control(单词强化显示框, "全文强化列表显示框"), false);
    setShown(control(单词强化显示框, "单词强化列表显示框"), true);

    auto* title = control<platform::PictureBox>(单词强化显示框, "单词强化标题图片框");
    const auto setTitle = [&] {
        if (title)
            title->setPictureFile(
                m_services.dir.path(navigation::titlePicture(navigation::StudyGroup, item)));
    };
    switch (item) {
    case 0:
        setShown(control(单词强化显示框, "全文学习选项框"), true);
        单词强化显示框->show();
        setTitle();
        单词强化显示框->LoadStudyLists();
        break;
    case 1:
        句子跟读容器->show();
        setShown(control(句子跟读容器, "逐句跟读声音播放按钮"), true);
        句子跟读容器->LoadStudySet();
        break;
    case 2:
    case 3:
    case 4:
        单词强化显示框->show();
        setTitle();
        m_state.RecallMode = navigation::recallMode(item);
        单词强化显示框->LoadRecallList();
        break;
    default:
        break;
    }
}

void MainWindow::navigateQuiz(int item)
{
    课文学习容器->show();
    练习容器->hide();
    const QString code = navigation::quizModeCode(item);
    if (code.isEmpty())
        return;
    if (auto* title = control<platform::PictureBox>(练习容器, "练习标题图片框"))
        title->setPictureFile(m_services.dir.path(navigation::titlePicture(navigation::QuizGroup, item)));
    练习容器->show();
    // Hidden while the set loads, so that arriving on a quiz never plays question 1.
    QWidget* soundButton = control(练习容器, "练习声音播放按钮");
    setShown(soundButton, false);
    m_state.QuizModeCode = code;
    练习容器->LoadQuizSet();
    if (item == 0)
        setShown(soundButton, true);
}

void MainWindow::navigateKnowledge(int item)
{
    本课知识容器->show();
    const QString file = navigation::knowledgePageFile(item);
    if (!file.isEmpty()) {
        m_state.FlashPagePath = navigation::knowledgePagePath(m_state.LessonIndex, file);
        swf播放器->navigate(m_services.dir.path(m_state.FlashPagePath));
    }
    swf播放器->refresh();
}

void MainWindow::navigateIntro(int item)
{
    入门基础容器->show();
    const QString topic = navigation::introTopic(item);
    if (topic.isEmpty())
        return;
    platform::SettingsFile settings(settingsPath());
    if (settings.write("入门基础", "当前选项", topic)) {
        OpenIntroLessonsWindow(this, m_state, m_services);
    } else {
        // The choice holds for this opening all the same; the learner is told it will not last.
        tellChoiceNotSaved(*m_services.messages, this, settings.lastWriteError(),
                           UnsavedChoice::TopicOpenedThisTime);
        OpenIntroLessonsWindow(this, m_state, m_services, topic);
    }
}
