// Every quiz of the demo course can be taken to the end: each question has
// exactly one option equal to its answer (and, when listened to, a recording),
// and answering all of them right gives a score without a wrong answer.
#include "platform/ui/click_label.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "quiz/quiz_page.h"
#include "quiz_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

namespace {

// One page, one connection and one copy of the database serve all the runs, so each quiz starts
// from what the one before it left behind.
TEST(DemoCourseQuizzes, EveryQuizCanBeAnsweredRightToTheEnd)
{
    const QString demoPractice = QStringLiteral(CORVANTA_PROGRAM_DIR) + "/pic/lianxi/lianxi.bmp";
    if (!QFile::exists(demoPractice))
        GTEST_SKIP() << "the demo course is not built";
    QuizProgramDir program;
    // QFile::copy does not overwrite, so a file already at the target would make the copy fail.
    QFile::remove(program.practicePath());
    ASSERT_TRUE(QFile::copy(demoPractice, program.practicePath()));
    // The copy takes over the permissions of its source; from a read-only course file it could not
    // store answers.
    QFile::setPermissions(program.practicePath(), QFile::ReadOwner | QFile::WriteOwner);

    ProgramState state;
    platform::DbConnection connection;
    platform::Recordset recordset(&connection);
    QuizPage page(state, program.services, connection, recordset);
    // In automatic mode each answer arms a one-second timer, whose tick could move the page in
    // addition to the NextQuestion calls below.
    page.练习自动模式选择框->setChecked(false);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    for (const char* lesson : {"Lesson1", "Lesson2", "Lesson3"}) {
        for (const char* mode : {"音选日", "日选中", "中选日"}) {
            for (const bool isSentence : {true, false}) {
                state.LessonIndex = lesson;
                state.QuizModeCode = QString::fromUtf8(mode);
                (isSentence ? page.练习句子单选框 : page.练习单词单选框)->setChecked(true);
                // Loads the set anew from the lesson, mode and kind, so these are set first.
                page.StartQuiz();
                SCOPED_TRACE(state.QuizSetId.toStdString());
                // An empty set would skip the loop below and check no question.
                ASSERT_GT(state.QuestionCount, 0);
                for (int i = 0; i < state.QuestionCount; ++i) {
                    // The label holds its text even while hidden, before the answer: "正确答案：一"
                    // gives "一".
                    const QString answer =
                        page.练习正确答案标签->text().mid(QStringLiteral("正确答案：").size());
                    int matching = 0;
                    platform::ClickLabel* right = nullptr;
                    for (platform::ClickLabel* label :
                         {page.选项A标签, page.选项B标签, page.选项C标签, page.选项D标签}) {
                        if (label->text() == answer) {
                            ++matching;
                            right = label;
                        }
                    }
                    // Stops here on no match, since click() dereferences the label it is given.
                    ASSERT_EQ(matching, 1) << state.CurrentKey.toStdString();
                    if (state.QuizModeCode == "音选日") {
                        EXPECT_TRUE(QFile::exists(QStringLiteral(CORVANTA_PROGRAM_DIR) + "/music/" + lesson +
                                                  "/" + state.CurrentSoundName + ".mp3"))
                            << state.CurrentKey.toStdString();
                    }
                    click(right);
                    if (i + 1 < state.QuestionCount)
                        page.NextQuestion();
                }
                const int count = state.QuestionCount;
                // Queued before the submit, because NextQuestion returns only after the modal
                // score window has closed.
                onScoreWindow([count](ScoreWindow& window) {
                    EXPECT_EQ(window.错题数量显示标签->text(), "错误：0题");
                    EXPECT_EQ(window.题数显示标签->text(), "共计：" + QString::number(count) + "题");
                    EXPECT_EQ(window.题目列表框->rowCount(), count);
                    click(window.确定按钮);
                });
                page.NextQuestion(); // at the last question: submit (the test's box says OK)
            }
        }
    }
    // 3 lessons x 3 modes x 2 kinds = 18 submit questions; one message more, such as a reported
    // failure, breaks the count.
    EXPECT_EQ(program.messages.shown.size(), 18u);
}

} // namespace
