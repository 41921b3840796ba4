#include "study/study_list_page.h"

#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "study_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

QStringList column(const platform::ListView& list, int columnIndex)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.cell(row, columnIndex);
    return texts;
}

class StudyListPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(program.writeDatabase({studyTable(lessonRows())}));
        state.LessonIndex = "Lesson1";
        state.RepeatCount = 1;
        page.FillRepeatCountCombo();
    }

    QString soundPath(const QString& name) const
    {
        return program.path("\\music\\Lesson1\\" + name + ".mp3");
    }

    // The learner's choice of a row (click or keyboard), as the list reports it.
    static void chooseRow(platform::ListView& list, int row) { list.setCurrentItem(list.topLevelItem(row)); }

    // Lets the current play end and delivers one tick of the page timer.
    void endPlayAndTick()
    {
        program.player.finish();
        page.OnWordTimerTick();
    }

    // The learner picks an item of the repeat-count combo with the keyboard.
    void chooseRepeatCount(int count)
    {
        page.朗读次数组合框->setFocus();
        while (page.朗读次数组合框->currentIndex() < count - 1)
            QTest::keyClick(page.朗读次数组合框, Qt::Key_Down);
        while (page.朗读次数组合框->currentIndex() > count - 1)
            QTest::keyClick(page.朗读次数组合框, Qt::Key_Up);
    }

    bool isInPointReading() const
    {
        return !page.单词跟读按钮->isHidden() && page.图片框9->isHidden() && page.单词点读按钮->isHidden() &&
               !page.图片框10->isHidden() && !page.单词强化时钟->isActive() && state.PlayMode == 0;
    }

    ProgramDirFixture program;
    ProgramState state;
    platform::DbConnection connection;
    platform::Recordset recordset{&connection};
    StudyListPage page{state, program.services, connection, recordset};
};

TEST_F(StudyListPageTest, EachKindLoadsItsSetInTableOrderIntoTheRightList)
{
    struct Case
    {
        const char* name;
        QRadioButton* StudyListPage::*radio;
        QStringList jp;
        QStringList sounds;
        bool isTextListShown;
    };
    const Case cases[] = {
        {"basic text",
         &StudyListPage::单词强化基本课文,
         {"はじめまして。", "どうぞよろしく。", "ＡＢＣです。"},
         {"k0101", "k0102", "k0103"},
         true},
        {"applied text", &StudyListPage::单词强化应用课文, {"おはようございます。"}, {"a0101"}, true},
        {"words", &StudyListPage::单词强化单词表S, {"家族", "父", "母"}, {"w0101", "w0102", "w0103"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (page.*c.radio)->click();
        EXPECT_EQ(page.listRecordCount(), c.jp.size());
        EXPECT_EQ(column(*page.单词强化列表框, 0), c.jp);
        EXPECT_EQ(column(*page.单词强化列表框, 3), c.sounds);
        EXPECT_EQ(column(*page.单词强化列表显示框, 0), c.jp);
        EXPECT_EQ(column(*page.全文强化列表显示框, 0), c.jp);
        EXPECT_EQ(page.全文强化列表显示框->isHidden(), !c.isTextListShown);
        EXPECT_EQ(page.单词强化列表显示框->isHidden(), c.isTextListShown);
    }
    EXPECT_EQ(state.CurrentKey, "Lesson1单词");
}

TEST_F(StudyListPageTest, ListsHoldReadingAndChineseInTheirColumns)
{
    page.LoadStudyLists();
    EXPECT_EQ(column(*page.单词强化列表框, 1), QStringList({"hajimemashite", "douzo yoroshiku", "ABC desu"}));
    EXPECT_EQ(column(*page.单词强化列表框, 2), QStringList({"初次见面。", "请多关照。", "是ABC。"}));
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), column(*page.单词强化列表框, 1));
    EXPECT_EQ(column(*page.单词强化列表显示框, 2), column(*page.单词强化列表框, 2));
    EXPECT_EQ(column(*page.全文强化列表显示框, 1), column(*page.单词强化列表框, 2));
}

TEST_F(StudyListPageTest, RecallModesBlankTheirColumnAndRevealIt)
{
    const QStringList full[] = {{"家族", "父", "母"}, {"かぞく", "ちち", "はは"}, {"家人", "父亲", "母亲"}};
    struct Case
    {
        const char* mode;
        int blank;
    };
    const Case cases[] = {{"单词回想", 0}, {"发音回想", 1}, {"中文回想", 2}, {"", -1}};
    page.LoadStudyLists(); // basic text: the text list keeps these rows through the recall modes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        state.RecallMode = c.mode;
        page.LoadRecallList();
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(column(*page.单词强化列表框, col), full[col]);
            EXPECT_EQ(column(*page.单词强化列表显示框, col),
                      col == c.blank ? QStringList({"", "", ""}) : full[col]);
        }
        EXPECT_EQ(column(*page.全文强化列表显示框, 0).size(), 3);
        EXPECT_EQ(column(*page.全文强化列表显示框, 0).first(), "はじめまして。");

        chooseRow(*page.单词强化列表显示框, 1);
        for (int col = 0; col < 3; ++col) {
            QStringList expected = col == c.blank ? QStringList({"", full[col][1], ""}) : full[col];
            EXPECT_EQ(column(*page.单词强化列表显示框, col), expected);
        }
    }
}

TEST_F(StudyListPageTest, FollowReadingRevealsEveryRowAndVocabularyListBlanksThemAgain)
{
    state.RecallMode = "发音回想";
    page.LoadRecallList();
    page.StartWordFollowReading();
    while (state.PlayMode == 1)
        endPlayAndTick();
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), QStringList({"かぞく", "ちち", "はは"}));

    page.单词强化单词表->click();
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), QStringList({"", "", ""}));
}

TEST_F(StudyListPageTest, EmptyOrUnreadableSetGivesEmptyListsAndCountZero)
{
    page.LoadStudyLists();
    ASSERT_EQ(page.listRecordCount(), 3);

    state.LessonIndex = "Lesson9";
    page.LoadStudyLists();
    EXPECT_EQ(page.listRecordCount(), 0);
    for (const platform::ListView* list :
         {page.单词强化列表框, page.单词强化列表显示框, page.全文强化列表显示框})
        EXPECT_EQ(list->rowCount(), 0);

    state.LessonIndex = "Lesson1";
    ASSERT_TRUE(QFile::remove(program.path("\\pic\\lianxi\\dc.bmp")));
    page.LoadRecallList();
    EXPECT_EQ(page.listRecordCount(), 0);
    EXPECT_EQ(page.单词强化列表显示框->rowCount(), 0);
}

TEST_F(StudyListPageTest, ChosenRowShowsItsTextsAndPlaysRepeatCountTimes)
{
    page.LoadStudyLists();
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        chooseRepeatCount(count);
        ASSERT_EQ(state.RepeatCount, count);
        program.player.played.clear();
        chooseRow(*page.全文强化列表显示框, count - 1);
        EXPECT_EQ(page.单词显示框->toPlainText(), page.单词强化列表框->cell(count - 1, 0));
        EXPECT_EQ(page.发音显示框->toPlainText(), page.单词强化列表框->cell(count - 1, 1));
        EXPECT_EQ(page.中文显示框->toPlainText(), page.单词强化列表框->cell(count - 1, 2));
        EXPECT_TRUE(page.单词强化时钟->isActive());

        page.OnWordTimerTick(); // still playing: nothing happens
        for (int tick = 0; tick < 5; ++tick)
            endPlayAndTick();
        const QString sound = soundPath(page.单词强化列表框->cell(count - 1, 3));
        EXPECT_EQ(program.player.played, QStringList(count, sound));
        EXPECT_EQ(state.CurrentSoundName, page.单词强化列表框->cell(count - 1, 3));
    }
}

TEST_F(StudyListPageTest, FollowReadingPlaysEveryRowRepeatCountTimesAndEndsInPointReading)
{
    page.单词强化单词表S->click();
    const QStringList sounds = column(*page.单词强化列表框, 3);
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        chooseRepeatCount(count);
        chooseRow(*page.单词强化列表显示框, 1); // a row point-read just before the start
        program.player.played.clear();
        program.player.stopCount = 0;

        page.StartWordFollowReading();
        EXPECT_EQ(state.PlayMode, 1);
        EXPECT_TRUE(page.单词跟读按钮->isHidden());
        EXPECT_FALSE(page.单词点读按钮->isHidden());
        for (int tick = 0; tick < 20 && state.PlayMode == 1; ++tick)
            endPlayAndTick();

        QStringList expected;
        for (const QString& sound : sounds)
            expected << QStringList(count, soundPath(sound));
        EXPECT_EQ(program.player.played, expected);
        EXPECT_TRUE(isInPointReading());
        EXPECT_EQ(program.player.stopCount, 1);
        EXPECT_EQ(page.单词强化列表显示框->currentRow(), 2);
        EXPECT_EQ(page.单词显示框->toPlainText(), "母");
    }
}

TEST_F(StudyListPageTest, FollowReadingOverAnEmptyListEndsAtTheFirstEndedTick)
{
    state.LessonIndex = "Lesson9";
    page.LoadStudyLists();
    page.StartWordFollowReading();
    page.OnWordTimerTick();
    EXPECT_EQ(state.PlayMode, 1);
    endPlayAndTick();
    EXPECT_TRUE(isInPointReading());
}

TEST_F(StudyListPageTest, ChangingTheRepeatCountAppliesFromTheNextComparison)
{
    page.LoadStudyLists();
    const QString first = soundPath("k0101");
    const QString second = soundPath("k0102");

    chooseRepeatCount(3);
    page.StartWordFollowReading(); // row 0, play 1 of 3
    chooseRepeatCount(1);
    endPlayAndTick(); // one more play of row 0, then the step moves on
    endPlayAndTick();
    EXPECT_EQ(program.player.played, QStringList({first, first, second}));

    page.EnterWordPointReadMode();
    program.player.played.clear();
    chooseRepeatCount(3);
    chooseRow(*page.全文强化列表显示框, 0);
    chooseRepeatCount(1);
    for (int tick = 0; tick < 3; ++tick)
        endPlayAndTick();
    EXPECT_EQ(program.player.played, QStringList({first}));
}

TEST_F(StudyListPageTest, ChoosingARowDuringFollowReadingKeepsFollowReadingGoing)
{
    page.LoadStudyLists();
    chooseRepeatCount(2);
    page.StartWordFollowReading(); // row 0, first play
    chooseRow(*page.全文强化列表显示框, 2);
    EXPECT_EQ(state.PlayMode, 1);
    endPlayAndTick(); // the follow step reads row 0 again, counted afresh
    endPlayAndTick();
    endPlayAndTick();
    EXPECT_EQ(program.player.played, QStringList({soundPath("k0101"), soundPath("k0103"), soundPath("k0101"),
                                                  soundPath("k0101"), soundPath("k0102")}));
}

TEST_F(StudyListPageTest, KindRadioStopsFollowReadingButVocabularyListDoesNot)
{
    state.RecallMode = "单词回想";
    page.LoadRecallList();
    page.StartWordFollowReading();
    page.单词强化单词表->click();
    EXPECT_EQ(state.PlayMode, 1);
    EXPECT_TRUE(page.单词强化时钟->isActive());

    page.单词强化应用课文->click();
    EXPECT_TRUE(isInPointReading());
    EXPECT_EQ(program.player.state(), platform::MediaPlayer::Stopped);
    EXPECT_EQ(column(*page.全文强化列表显示框, 0), QStringList({"おはようございます。"}));
}

TEST_F(StudyListPageTest, PointReadButtonStopsFollowReadingAndKeepsRowAndTexts)
{
    page.LoadStudyLists();
    page.StartWordFollowReading();
    endPlayAndTick();
    page.单词点读按钮->click();
    EXPECT_TRUE(isInPointReading());
    EXPECT_EQ(page.全文强化列表显示框->currentRow(), 1);
    EXPECT_EQ(page.单词显示框->toPlainText(), "どうぞよろしく。");
    const int plays = program.player.playCount;
    endPlayAndTick();
    EXPECT_EQ(program.player.playCount, plays);
}

TEST_F(StudyListPageTest, DisplayCheckBoxesHideTheirBoxWhileTextsKeepUpdating)
{
    page.LoadStudyLists();
    const std::pair<QCheckBox*, QPlainTextEdit*> pairs[] = {{page.单词显示日文选择框, page.单词显示框},
                                                            {page.单词显示发音选择框, page.发音显示框},
                                                            {page.单词显示译文选择框, page.中文显示框}};
    for (auto [box, display] : pairs) {
        SCOPED_TRACE(box->text().toStdString());
        box->click();
        EXPECT_TRUE(display->isHidden());
        chooseRow(*page.全文强化列表显示框, 2);
        EXPECT_FALSE(display->toPlainText().isEmpty());
        box->click();
        EXPECT_FALSE(display->isHidden());
    }
}

TEST_F(StudyListPageTest, RepeatChoiceResetShowsOneWithoutChangingTheCount)
{
    chooseRepeatCount(3);
    ASSERT_EQ(page.currentRepeatCountChoice(), 3);
    page.resetRepeatCountChoice();
    EXPECT_EQ(page.currentRepeatCountChoice(), 1);
    EXPECT_EQ(state.RepeatCount, 3); // the lesson change itself sets RepeatCount
}

} // namespace
