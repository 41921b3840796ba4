#pragma once

#include "lesson/main_window_page.h"

#include <array>
#include <cstdint>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTimer;

namespace platform {
class ClickLabel;
class ImageButton;
class ListView;
} // namespace platform

// The quiz page (`练习容器`). The navigation finds `练习标题图片框` and
// `练习声音播放按钮` by objectName.
//
// A quiz is the rows of one quiz set of the practice database. A load keeps
// only the set's keys, in table order and in a freshly shuffled order; each
// question is read by its key through the main window's connection, which the
// last LoadQuizSet opened on the practice database. Releasing the mouse on an
// option grades it, signals it and stores it in the question's row at once,
// provided that row still holds the question shown. Between StartQuiz and
// SubmitQuiz the page is answering; otherwise idle, with the options disabled.
// The options of a question that could not be read stay disabled too.
class QuizPage : public MainWindowPage
{
    Q_OBJECT
public:
    // Gives the seed of one load's shuffle.
    using SeedSource = std::function<std::uint32_t()>;

    QuizPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
             platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadQuizSet();
    // Stops a pending automatic advance; called by the navigation's reset.
    void cancelPendingAdvance();
    // Each load seeds its shuffle from a random device unless a source is set here.
    void setSeedSource(SeedSource source);

    // The handlers of the page's events; the events call them, and so can tests.
    void StartQuiz();
    void SubmitQuiz();
    void NextQuestion();
    void PreviousQuestion();
    void OnOptionLabelClick(platform::ClickLabel* label);
    void OnQuizAutoNextTick();
    void OnQuizSoundClick();

    platform::PictureBox* 练习标题图片框;
    QRadioButton* 练习句子单选框;
    QRadioButton* 练习单词单选框;
    QCheckBox* 打乱顺序选择框;
    QCheckBox* 练习自动模式选择框;
    QCheckBox* 练习显示答案选择框;
    QLabel* 答题进度标签;
    QProgressBar* 答题进度条;
    QLabel* 练习题目标签;
    platform::ImageButton* 练习声音播放按钮;
    std::array<QLabel*, 4> 透明标签; // 透明标签1 to 透明标签4: "A：" to "D："
    platform::ClickLabel* 选项A标签;
    platform::ClickLabel* 选项B标签;
    platform::ClickLabel* 选项C标签;
    platform::ClickLabel* 选项D标签;
    platform::PictureBox* 显示正确错误图片框;
    QLabel* 练习正确答案标签;
    platform::ImageButton* 练习上一题按钮;
    platform::ImageButton* 练习下一题按钮;
    platform::ImageButton* 开始按钮;
    platform::ImageButton* 交卷按钮;
    platform::PictureBox* 练习打乱顺序图片框; // never shown: the order lists and the timer
    platform::ListView* 顺序对照列表框;
    platform::ListView* 打乱顺序列表框;
    QTimer* 自动下一题时钟;

private:
    void createControls();
    void createSettingsStrip();
    void createQuestion();
    void createButtons();
    void createHiddenPanel();
    void connectEvents();
    std::array<platform::ClickLabel*, 4> optionLabels() const;

    void BuildShuffledOrder();
    void ShowQuizProgress();
    void ShowQuestion();
    void CheckQuizAnswer();
    void ShowAnswerAndArmAutoNext();
    void AutoNextQuestion();
    void hideAnswer();
    void setAnswering(bool isAnswering);
    void enableOptions();
    void refuseAnswers();
    QString currentQuestionKey() const;
    void storeAnswer(const QString& nin);

    // The question on screen as it was read: its key and its texts (question,
    // options A to D, answer).
    struct ShownQuestion
    {
        QString key;
        QStringList texts;
    };

    SeedSource m_seedSource;
    bool m_isAnswering = false;
    // None while no question can be answered: an empty set, a question that
    // could not be read, or one whose answer could not be recorded.
    std::optional<ShownQuestion> m_shownQuestion;
    QString m_chosenAnswerText; // `ChosenAnswerText`: the caption of the option released last
};
