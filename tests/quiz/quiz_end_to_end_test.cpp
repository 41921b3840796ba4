// The quizzes under the real main window, as a learner takes them: from the
// navigation bar through start, answers, submit, redo and clear, with the
// practice database read back by mdb-export after each step.
#include "main/main_window.h"
#include "platform/ui/click_label.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "platform/ui/navigation_bar.h"
#include "quiz/quiz_page.h"
#include "quiz_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <memory>

namespace {

class QuizEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(quizRows()));
        jet::TableSpec study{"study", {}, {}};
        for (const char* name : {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"})
            study.columns.push_back({name, jet::ColumnType::Text, 100});
        study.rows.push_back(
            {"Lesson1基本课文", "s1", "はじめまして。", "hajimemashite", "初次见面。", "k0101", "", ""});
        ASSERT_TRUE(jet::buildDatabase(program.path("\\pic\\lianxi\\dc.bmp").toStdString(), {study}).isOk());

        window = std::make_unique<MainWindow>(state, program.services, [](int) {});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        page = window->findChild<QuizPage*>("练习容器");
        ASSERT_NE(page, nullptr);
    }

    void chooseItem(int group, int item)
    {
        auto* bar = window->findChild<platform::NavigationBar*>("主菜单");
        click(bar->bandButton(group));
        click(bar->itemButton(group, item));
    }

    platform::ClickLabel* option(const QString& text) const
    {
        for (platform::ClickLabel* label :
             {page->选项A标签, page->选项B标签, page->选项C标签, page->选项D标签})
            if (label->text() == text)
                return label;
        ADD_FAILURE() << "no option " << text.toStdString();
        return page->选项A标签;
    }

    // Answers the question shown with the option whose text is given, by its key.
    void answer(const std::map<QString, QString>& byKey)
    {
        const QString key = state.CurrentKey;
        ASSERT_TRUE(byKey.count(key)) << key.toStdString();
        click(option(byKey.at(key)));
        EXPECT_EQ(program.exportedAnswer(key.toStdString()).shuru, byKey.at(key).toStdString());
    }

    QuizProgramDir program;
    ProgramState state;
    std::unique_ptr<MainWindow> window;
    QuizPage* page = nullptr;
};

TEST_F(QuizEndToEndTest, TakeSubmitRedoAndClearAQuiz)
{
    chooseItem(1, 0);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(state.QuizSetId, "Lesson1音选日句子");
    EXPECT_EQ(page->练习题目标签->text(), "第一题");
    EXPECT_FALSE(page->选项A标签->isEnabled());
    program.player.played.clear();

    click(page->开始按钮);
    click(page->练习自动模式选择框); // the learner moves by hand
    EXPECT_EQ(program.player.played, QStringList{program.path("\\music\\Lesson1\\k0101.mp3")});
    const std::map<QString, QString> firstTry = {
        {"s1", "おはよう。"}, {"s2", "はい。"}, {"s3", "good morning"}, {"s4", "ただいま。"}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(answer(firstTry));
        if (i < 3)
            click(page->练习下一题按钮);
    }
    auto stored = program.exportedAnswers();
    EXPECT_EQ(stored.at("s1"), (StoredAnswer{"正确", "おはよう。"}));
    EXPECT_EQ(stored.at("s2"), (StoredAnswer{"错误", "はい。"}));
    EXPECT_EQ(stored.at("s3"), (StoredAnswer{"错误", "good morning"}));
    EXPECT_EQ(stored.at("s4"), (StoredAnswer{"正确", "ただいま。"}));

    // Next at the last question asks to submit (the test's box says OK); the
    // score window counts what the page stored through its own connection.
    onScoreWindow([&](ScoreWindow& score) {
        EXPECT_EQ(score.错题数量显示标签->text(), "错误：2题");
        EXPECT_EQ(score.正确题数量显示标签->text(), "正确：2题");
        EXPECT_EQ(score.题数显示标签->text(), "共计：4题");
        EXPECT_EQ(score.题目列表框->rowCount(), 4);
        EXPECT_EQ(score.题目列表框->cell(2, 2), "good morning");
        click(score.错题重做单选框);
        click(score.确定按钮);
    });
    click(page->练习下一题按钮);
    ASSERT_EQ(program.messages.shown.size(), 1u);
    EXPECT_EQ(program.messages.shown[0].first, "到底了，是否交卷？");

    // The redo runs on the two wrong questions, in the answering state.
    EXPECT_EQ(state.QuestionCount, 2);
    EXPECT_EQ(state.RedoWrongOnly, 0);
    EXPECT_TRUE(page->交卷按钮->isVisible());
    EXPECT_TRUE(page->选项A标签->isEnabled());
    EXPECT_EQ(page->答题进度标签->text(), "当前答题进度：1/2");
    const std::map<QString, QString> secondTry = {{"s2", "いいえ。"}, {"s3", "Good Morning"}};
    ASSERT_NO_FATAL_FAILURE(answer(secondTry));
    click(page->练习下一题按钮);
    ASSERT_NO_FATAL_FAILURE(answer(secondTry));
    EXPECT_EQ(program.exportedAnswer("s2"), (StoredAnswer{"正确", "いいえ。"}));
    EXPECT_EQ(program.exportedAnswer("s3"), (StoredAnswer{"正确", "Good Morning"}));

    // Submitting the redo counts its two questions and lists the whole set;
    // OK with the default choice clears the set.
    onScoreWindow([&](ScoreWindow& score) {
        EXPECT_EQ(score.错题数量显示标签->text(), "错误：0题");
        EXPECT_EQ(score.正确题数量显示标签->text(), "正确：2题");
        EXPECT_EQ(score.题数显示标签->text(), "共计：2题");
        EXPECT_EQ(score.题目列表框->rowCount(), 4);
        EXPECT_TRUE(score.清空答题记录单选框->isChecked());
        click(score.确定按钮);
    });
    click(page->交卷按钮);
    EXPECT_TRUE(page->开始按钮->isVisible());
    EXPECT_FALSE(page->选项A标签->isEnabled());
    stored = program.exportedAnswers();
    for (const char* key : {"s1", "s2", "s3", "s4"})
        EXPECT_EQ(stored.at(key), (StoredAnswer{"您未做此题", ""})) << key;
    EXPECT_EQ(stored.at("x1"), (StoredAnswer{"错误", "二"}));

    // What the window cleared is what the next load reads: the whole set again.
    chooseItem(1, 0);
    EXPECT_EQ(state.QuestionCount, 4);
    EXPECT_EQ(page->答题进度标签->text(), "当前答题进度：1/4");
}

// Leaving the quiz page within the second after an answer drops the pending
// advance: nothing moves, nothing is looked up and nothing plays afterwards.
TEST_F(QuizEndToEndTest, LeavingThePageCancelsThePendingAdvance)
{
    chooseItem(1, 0);
    click(page->开始按钮);
    ASSERT_TRUE(page->练习自动模式选择框->isChecked());
    click(option("おはよう。"));
    ASSERT_TRUE(page->自动下一题时钟->isActive());

    chooseItem(0, 0);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(page->自动下一题时钟->isActive());
    program.player.played.clear();
    const QString sqlBefore = state.SqlText;
    QTest::qWait(1300);
    EXPECT_EQ(state.QuestionIndex, 0);
    EXPECT_EQ(page->练习题目标签->text(), "第一题");
    EXPECT_EQ(page->答题进度标签->text(), "当前答题进度：1/4");
    EXPECT_EQ(state.SqlText, sqlBefore);
    EXPECT_TRUE(program.player.played.isEmpty());
}

} // namespace
