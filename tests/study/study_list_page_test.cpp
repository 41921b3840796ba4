/*
 * Drives a StudyListPage by clicks, keys and direct calls, and checks its lists, text boxes and
 * the sounds it asks for. The fixture owns the program state and a player that records each play
 * and ends it on request, so a test steps through reading without waiting for real time. Tests
 * change the shared state and then call a load or start method, since the page reads that state
 * when it acts. One hidden list holds the complete rows with their sound names, and the two
 * visible lists are checked against it. Many tests run their cases on one page in sequence, so
 * each case starts from what the last one left.
 */
#include "study/study_list_page.h"

#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "study_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QScrollBar>
#include <QSet>

#include <functional>

namespace {

// Reads one column from top to bottom, so a single comparison checks both the texts and their
// order. A list without rows gives an empty QStringList.
QStringList column(const platform::ListView& list, int columnIndex)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.cell(row, columnIndex);
    return texts;
}

// Each test gets a fresh program folder, state and page. The helpers act as the learner or the
// clock would, and leave the checks to the tests.
class StudyListPageTest : public ::testing::Test
{
protected:
    // The page already exists when this runs, because it is a member. The database is written
    // here, and the sets are loaded later by the tests themselves.
    void SetUp() override
    {
        // Ends the setup if the database cannot be written, so that no later check fails for that
        // reason.
        ASSERT_NO_FATAL_FAILURE(program.writeDatabase({studyTable(lessonRows())}));
        state.LessonIndex = "Lesson1";
        state.RepeatCount = 1;
        page.FillRepeatCountCombo();
    }

    // The folder is fixed to Lesson1, so this suits only sounds of that lesson's sets. For
    // example, k0101 gives the path that ends in \music\Lesson1\k0101.mp3.
    QString soundPath(const QString& name) const
    {
        return program.path("\\music\\Lesson1\\" + name + ".mp3");
    }

    // The learner's choice of a row (click or keyboard), as the list reports it.
    static void chooseRow(platform::ListView& list, int row) { list.setCurrentItem(list.topLevelItem(row)); }

    // Lets the current play end and delivers one tick of the page timer.
    void endPlayAndTick()
    {
        // The play must end before the tick, because a tick during a running play changes nothing.
        // Calling the handler directly replaces the wait for the timer's interval.
        program.player.finish();
        page.OnWordTimerTick();
    }

    // The learner picks an item of the repeat-count combo with the keyboard.
    void chooseRepeatCount(int count)
    {
        page.朗读次数组合框->setFocus();
        // Item i stands for i + 1 plays, so count 3 is reached at index 2, with two Down keys from
        // the first item. The count must exist in the combo or the loop does not end. If the combo
        // already shows it, no key is sent and the page hears of no change.
        while (page.朗读次数组合框->currentIndex() < count - 1)
            QTest::keyClick(page.朗读次数组合框, Qt::Key_Down);
        while (page.朗读次数组合框->currentIndex() > count - 1)
            QTest::keyClick(page.朗读次数组合框, Qt::Key_Up);
    }

    // Point reading shows in three places that must agree: the start button stands free while the
    // other is replaced by its picture, the timer rests, and PlayMode is 0. Follow reading swaps
    // the pictures and sets PlayMode to 1.
    bool isInPointReading() const
    {
        // Uses isHidden and not isVisible, because most tests leave the page unshown and isVisible
        // would then be false for every control.
        return !page.单词跟读按钮->isHidden() && page.图片框9->isHidden() && page.单词点读按钮->isHidden() &&
               !page.图片框10->isHidden() && !page.单词强化时钟->isActive() && state.PlayMode == 0;
    }

    // The order of these members matters: the page is built last from the ones above it and
    // destroyed first, so what it was given outlives it.
    ProgramDirFixture program;
    ProgramState state;
    platform::DbConnection connection;
    platform::Recordset recordset{&connection};
    StudyListPage page{state, program.services, connection, recordset};
};

TEST_F(StudyListPageTest, FormPlacesEveryControl)
{
    // The trailing underscore keeps this name apart from the fixture's page, which the same call
    // needs.
    const char* page_ = "单词强化显示框";
    // The last field of a row says whether the control starts hidden. Each button shares its
    // rectangle with a picture, as 单词跟读按钮 and 图片框9 do at (312, 292), and exactly one of the two is
    // shown. The two visible lists also share one place, but neither is marked hidden here.
    expectForm(page, {
                         {"单词强化标题图片框", page_, {208, 8, 248, 29}, nullptr, false},
                         {"全文学习选项框", page_, {21, 40, 593, 24}, nullptr, false},
                         {"单词强化基本课文", "全文学习选项框", {0, 8, 72, 16}, "基本课文", false},
                         {"单词强化应用课文", "全文学习选项框", {80, 8, 72, 16}, "应用课文", false},
                         {"单词强化单词表S", "全文学习选项框", {160, 8, 69, 16}, "单词", false},
                         {"单词强化单词表", page_, {32, 48, 69, 16}, "生词表", false},
                         {"单词显示框", page_, {37, 85, 616, 96}, nullptr, false},
                         {"发音显示框", page_, {37, 184, 616, 29}, nullptr, false},
                         {"中文显示框", page_, {37, 216, 616, 69}, nullptr, false},
                         {"单词显示日文选择框", page_, {40, 296, 72, 16}, "显示日文", false},
                         {"单词显示发音选择框", page_, {128, 296, 72, 16}, "显示发音", false},
                         {"单词显示译文选择框", page_, {216, 296, 72, 16}, "显示译文", false},
                         {"单词跟读按钮", page_, {312, 292, 90, 24}, nullptr, false},
                         {"图片框9", page_, {312, 292, 90, 24}, nullptr, true},
                         {"单词点读按钮", page_, {416, 292, 90, 24}, nullptr, true},
                         {"图片框10", page_, {416, 292, 90, 24}, nullptr, false},
                         {"朗读进度标签1", page_, {528, 296, 71, 16}, "重复朗读次数", false},
                         {"朗读次数组合框", page_, {616, 296, 48, 20}, nullptr, false},
                         {"全文强化列表显示框", page_, {29, 317, 632, 160}, nullptr, false},
                         {"单词强化列表显示框", page_, {29, 317, 632, 160}, nullptr, false},
                         {"图片框8", page_, {}, nullptr, true},
                         {"单词强化列表框", "图片框8", {}, nullptr, false},
                     });
    EXPECT_EQ(page.geometry(), QRect(0, 0, 696, 525));
    // Two radios can be checked at once because Qt makes radios exclusive within one parent.
    // 单词强化基本课文 sits in the strip and 单词强化单词表 on the page itself.
    EXPECT_TRUE(page.单词强化基本课文->isChecked());
    EXPECT_TRUE(page.单词强化单词表->isChecked());
    for (const QCheckBox* box : {page.单词显示日文选择框, page.单词显示发音选择框, page.单词显示译文选择框})
        EXPECT_TRUE(box->isChecked());
    // The strip lies over the radio "生词表", which stands in its place only while the strip is hidden.
    EXPECT_EQ(page.childAt(40, 56), page.单词强化基本课文);
    EXPECT_EQ(page.单词强化时钟->parent(), page.图片框8);
    EXPECT_FALSE(page.单词强化时钟->isActive());

    // Pointers to members let one table name the controls, and page.*c.list then finds the control
    // on this test's page.
    struct ColumnCase
    {
        platform::ListView* StudyListPage::*list;
        QStringList titles;
        QList<int> widths;
    };
    // The fourth column, the sound name, exists only in 单词强化列表框. The widths of the visible lists
    // add up to 610 and 620, which fits their 632 pixels.
    const ColumnCase columns[] = {
        {&StudyListPage::单词强化列表框, {"jp", "fy", "zw", "sound"}, {210, 210, 200, 50}},
        {&StudyListPage::单词强化列表显示框, {"jp", "fy", "zw"}, {200, 180, 230}},
        {&StudyListPage::全文强化列表显示框, {"jp", "zw"}, {300, 320}},
    };
    for (const ColumnCase& c : columns) {
        const platform::ListView& list = *(page.*c.list);
        SCOPED_TRACE(list.objectName().toStdString());
        QStringList titles;
        QList<int> widths;
        for (int col = 0; col < list.columnCount(); ++col) {
            titles << list.headerItem()->text(col);
            widths << list.columnWidth(col);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(widths, c.widths);
    }
}

// The cases run on one page, so each load must also clear the rows of the set before: the applied
// text leaves one row where the basic text had three. The first radio is already checked when it
// is clicked, so the load has to follow the click and not a change of state.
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
        // All three lists are filled on every load, and the kind decides only which of the two
        // visible ones is shown.
        EXPECT_EQ(page.listRecordCount(), c.jp.size());
        EXPECT_EQ(column(*page.单词强化列表框, 0), c.jp);
        EXPECT_EQ(column(*page.单词强化列表框, 3), c.sounds);
        EXPECT_EQ(column(*page.单词强化列表显示框, 0), c.jp);
        EXPECT_EQ(column(*page.全文强化列表显示框, 0), c.jp);
        EXPECT_EQ(page.全文强化列表显示框->isHidden(), !c.isTextListShown);
        EXPECT_EQ(page.单词强化列表显示框->isHidden(), c.isTextListShown);
        // A load is no choice of a row: nothing plays and no row is current.
        EXPECT_EQ(program.player.playCount, 0);
        EXPECT_EQ(page.单词强化列表显示框->currentRow(), -1);
        EXPECT_EQ(page.全文强化列表显示框->currentRow(), -1);
        EXPECT_FALSE(page.单词强化时钟->isActive());
    }
    // The key is the lesson index followed by the kind, here from the last case.
    EXPECT_EQ(state.CurrentKey, "Lesson1单词");
}

// The text list has no column for the reading, so its column 1 holds what the other two keep in
// column 2.
TEST_F(StudyListPageTest, ListsHoldReadingAndChineseInTheirColumns)
{
    page.LoadStudyLists();
    EXPECT_EQ(column(*page.单词强化列表框, 1), QStringList({"hajimemashite", "douzo yoroshiku", "ABC desu"}));
    EXPECT_EQ(column(*page.单词强化列表框, 2), QStringList({"初次见面。", "请多关照。", "是ABC。"}));
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), column(*page.单词强化列表框, 1));
    EXPECT_EQ(column(*page.单词强化列表显示框, 2), column(*page.单词强化列表框, 2));
    EXPECT_EQ(column(*page.全文强化列表显示框, 1), column(*page.单词强化列表框, 2));
}

// A recall mode hides one column of the visible word list until a row is chosen, while 单词强化列表框
// keeps the full texts from which the row can be restored.
TEST_F(StudyListPageTest, RecallModesBlankTheirColumnAndRevealIt)
{
    const QStringList full[] = {{"家族", "父", "母"}, {"かぞく", "ちち", "はは"}, {"家人", "父亲", "母亲"}};
    struct Case
    {
        const char* mode;
        int blank;
    };
    // The number is the column that the mode blanks. An empty mode blanks none: -1 matches no
    // column, so the full texts are expected throughout.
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
        // The recall load takes the words but leaves the text list alone, so the basic text loaded
        // before the loop must still be there.
        EXPECT_EQ(column(*page.全文强化列表显示框, 0).size(), 3);
        EXPECT_EQ(column(*page.全文强化列表显示框, 0).first(), "はじめまして。");

        // Only the chosen row is revealed. With 单词回想, column 0 then reads "", "父", "", and the
        // other two columns stay complete.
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
    // Ends after three ended plays, one for each row, since the repeat count is 1. Each row is
    // revealed as follow reading reaches it.
    while (state.PlayMode == 1)
        endPlayAndTick();
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), QStringList({"かぞく", "ちち", "はは"}));

    // RecallMode still holds 发音回想, so this click loads the words again and blanks the readings
    // that were just revealed.
    page.单词强化单词表->click();
    EXPECT_EQ(column(*page.单词强化列表显示框, 1), QStringList({"", "", ""}));
}

// Loads three rows before each failing load, so that a count of zero proves the old rows were
// cleared and not merely that none were added.
TEST_F(StudyListPageTest, EmptyOrUnreadableSetGivesEmptyListsAndCountZero)
{
    page.LoadStudyLists();
    ASSERT_EQ(page.listRecordCount(), 3);

    // Set ids are compared exactly: another case or a trailing blank selects nothing.
    for (const char* lessonIndex : {"Lesson9", "lesson1", "Lesson1 "}) {
        SCOPED_TRACE(lessonIndex);
        state.LessonIndex = lessonIndex;
        page.LoadStudyLists();
        EXPECT_EQ(page.listRecordCount(), 0);
        for (const platform::ListView* list :
             {page.单词强化列表框, page.单词强化列表显示框, page.全文强化列表显示框})
            EXPECT_EQ(list->rowCount(), 0);
        state.LessonIndex = "Lesson1";
        page.LoadStudyLists();
        ASSERT_EQ(page.listRecordCount(), 3);
    }

    state.LessonIndex = "Lesson1";
    // The lesson index is valid again at this point, so the missing file is the one reason left
    // for the load to find nothing.
    ASSERT_TRUE(QFile::remove(program.path("\\pic\\lianxi\\dc.bmp")));
    page.LoadRecallList();
    EXPECT_EQ(page.listRecordCount(), 0);
    EXPECT_EQ(page.单词强化列表显示框->rowCount(), 0);
}

// Choosing a row starts the first play at once, and the ticks add the rest. With count 3 the
// choice plays once, the first two ended ticks play again, and the third ends the series.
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
        EXPECT_EQ(page.单词强化时钟->interval(), 1200);

        page.OnWordTimerTick(); // still playing: nothing happens
        // Five ended plays are more than the largest count needs, so a play too many would show up
        // in the recorded list.
        for (int tick = 0; tick < 5; ++tick)
            endPlayAndTick();
        const QString sound = soundPath(page.单词强化列表框->cell(count - 1, 3));
        EXPECT_EQ(program.player.played, QStringList(count, sound));
        EXPECT_EQ(state.CurrentSoundName, page.单词强化列表框->cell(count - 1, 3));
    }
}

// For count 2 the expected plays are w0101 twice, w0102 twice, then w0103 twice. The same page
// runs all three counts, so each run must also leave things ready for the next.
TEST_F(StudyListPageTest, FollowReadingPlaysEveryRowRepeatCountTimesAndEndsInPointReading)
{
    page.单词强化单词表S->click();
    const QStringList sounds = column(*page.单词强化列表框, 3);
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        chooseRepeatCount(count);
        // Leaves row 1 current with one play already counted. Follow reading must still begin at
        // row 0 and give it the full number of plays.
        chooseRow(*page.单词强化列表显示框, 1); // a row point-read just before the start
        program.player.played.clear();
        program.player.stopCount = 0;

        page.StartWordFollowReading();
        EXPECT_EQ(state.PlayMode, 1);
        EXPECT_TRUE(page.单词强化时钟->isActive());
        EXPECT_EQ(page.单词强化时钟->interval(), 1200);
        EXPECT_TRUE(page.单词跟读按钮->isHidden());
        EXPECT_FALSE(page.单词点读按钮->isHidden());
        // The longest run needs nine ended plays, three rows three times each. The limit of 20
        // makes a run that does not end fail instead of hang.
        for (int tick = 0; tick < 20 && state.PlayMode == 1; ++tick)
            endPlayAndTick();

        QStringList expected;
        for (const QString& sound : sounds)
            expected << QStringList(count, soundPath(sound));
        EXPECT_EQ(program.player.played, expected);
        EXPECT_TRUE(isInPointReading());
        // The counter was set to 0 after the row was chosen, so this one stop belongs to the
        // follow reading run.
        EXPECT_EQ(program.player.stopCount, 1);
        EXPECT_EQ(page.单词强化列表显示框->currentRow(), 2);
        EXPECT_EQ(page.单词显示框->toPlainText(), "母");
    }
}

// Without rows nothing is played, yet the mode does not end at the start. It waits for a tick that
// finds the player at an end, so the first tick here changes nothing.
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

// Changes the count in the middle of a play and records which rows are played from then on. The
// two modes react at different moments, and the expected rows fix that difference.
TEST_F(StudyListPageTest, ChangingTheRepeatCountAppliesFromTheNextComparison)
{
    struct Case
    {
        const char* name;
        bool isFollowReading;
        int before;
        int endedPlaysBeforeChange;
        int after;
        std::vector<int> rowsPlayed; // rows of the basic text, in the order played
    };
    // Follow reading settles whether a row is read again when a play starts. Going from 3 to 1 in
    // the first play still gives row 0 a second play, and going from 1 to 3 does not bring row 0
    // back. Point reading compares when a play has ended, so the new count holds at once: 3 to 1
    // gives one play, 1 to 3 gives three.
    const Case cases[] = {
        {"follow 3 to 1 in the first play", true, 3, 0, 1, {0, 0, 1, 2}},
        {"follow 3 to 2 in the second play", true, 3, 1, 2, {0, 0, 0, 1, 1, 2, 2}},
        {"follow 1 to 3", true, 1, 0, 3, {0, 1, 1, 1, 2, 2, 2}},
        {"point 3 to 1 in the first play", false, 3, 0, 1, {0}},
        {"point 3 to 2 in the second play", false, 3, 1, 2, {0, 0}},
        {"point 1 to 3", false, 1, 0, 3, {0, 0, 0}},
    };
    page.LoadStudyLists();
    const QStringList sounds = column(*page.单词强化列表框, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.EnterWordPointReadMode();
        chooseRepeatCount(c.before);
        program.player.played.clear();
        if (c.isFollowReading) {
            page.StartWordFollowReading();
        } else {
            // Row 0 may still be current from the case before, and choosing the current row again
            // is no change to Qt. Clearing it silently makes the next choice count without
            // starting a play.
            page.全文强化列表显示框->setCurrentRowSilently(-1);
            chooseRow(*page.全文强化列表显示框, 0);
        }
        for (int tick = 0; tick < c.endedPlaysBeforeChange; ++tick)
            endPlayAndTick();
        chooseRepeatCount(c.after);
        // The longest case has seven plays, so twelve ticks are enough, and the loop stops early
        // once the timer does.
        for (int tick = 0; tick < 12 && page.单词强化时钟->isActive(); ++tick)
            endPlayAndTick();
        std::vector<int> rowsPlayed;
        // Turns each path back into its row: k0102.mp3 gives k0102, which is row 1. A sound
        // outside the set gives -1 and fails the comparison.
        for (const QString& path : program.player.played)
            rowsPlayed.push_back(static_cast<int>(sounds.indexOf(QFileInfo(path).completeBaseName())));
        EXPECT_EQ(rowsPlayed, c.rowsPlayed);
        EXPECT_EQ(state.PlayMode, 0);
    }
}

// Both lists lie in the same place, so focus in the hidden one would leave the learner without a
// visible current row. The check is made at the start and again after one step.
TEST_F(StudyListPageTest, FollowStepPutsTheFocusInTheListTheLearnerSees)
{
    struct Case
    {
        const char* name;
        QRadioButton* StudyListPage::*kind; // null: a recall mode, strip hidden
        platform::ListView* StudyListPage::*focused;
    };
    const Case cases[] = {
        {"basic text", &StudyListPage::单词强化基本课文, &StudyListPage::全文强化列表显示框},
        {"applied text", &StudyListPage::单词强化应用课文, &StudyListPage::全文强化列表显示框},
        {"words", &StudyListPage::单词强化单词表S, &StudyListPage::单词强化列表显示框},
        {"recall mode", nullptr, &StudyListPage::单词强化列表显示框},
    };
    page.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strip is hidden in the recall modes, and this sets up that state before the load.
        page.全文学习选项框->setVisible(c.kind != nullptr);
        if (c.kind != nullptr) {
            (page.*c.kind)->click();
        } else {
            state.RecallMode = "中文回想";
            page.LoadRecallList();
        }
        // Puts the focus elsewhere first, so that finding it in the list shows that the start
        // moved it there.
        page.朗读次数组合框->setFocus();
        page.StartWordFollowReading();
        EXPECT_EQ(page.focusWidget(), page.*c.focused);
        EXPECT_EQ((page.*c.focused)->currentRow(), 0);
        endPlayAndTick();
        EXPECT_EQ(page.focusWidget(), page.*c.focused);
        // Stops the run, so the next case starts from point reading and not in the middle of a
        // list.
        page.EnterWordPointReadMode();
    }
}

// The chosen row is played at once, but follow reading keeps its own place. After row 2 is heard
// it returns to row 0, reads it twice as the count of 2 asks, and then goes on to row 1.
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

// 单词强化单词表 loads the words again and lets the reading go on, while a radio in the strip switches to
// another set and so ends it.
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
    // Switching the kind also silences the sound that was running, so the old set is not heard
    // over the new one.
    EXPECT_EQ(program.player.state(), platform::MediaPlayer::Stopped);
    EXPECT_EQ(column(*page.全文强化列表显示框, 0), QStringList({"おはようございます。"}));
}

// Leaving follow reading keeps the place: one ended play has moved it from row 0 to row 1, and the
// row and its text stay there.
TEST_F(StudyListPageTest, PointReadButtonStopsFollowReadingAndKeepsRowAndTexts)
{
    page.LoadStudyLists();
    page.StartWordFollowReading();
    endPlayAndTick();
    page.单词点读按钮->click();
    EXPECT_TRUE(isInPointReading());
    EXPECT_EQ(page.全文强化列表显示框->currentRow(), 1);
    EXPECT_EQ(page.单词显示框->toPlainText(), "どうぞよろしく。");
    // The count is taken after the button was clicked, so the tick that follows must add nothing
    // to it.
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
    // Each box starts checked, so the first click hides its display and the second brings it back.
    // The text is read while the display is hidden.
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

// What the combo shows and what the program uses are separate values, and the reset touches only
// the first.
TEST_F(StudyListPageTest, RepeatChoiceResetShowsOneWithoutChangingTheCount)
{
    chooseRepeatCount(3);
    ASSERT_EQ(page.currentRepeatCountChoice(), 3);
    page.resetRepeatCountChoice();
    EXPECT_EQ(page.currentRepeatCountChoice(), 1);
    EXPECT_EQ(state.RepeatCount, 3); // the lesson change itself sets RepeatCount
}

// Uses real mouse and key events, which need a shown and active window and a radio that the strip
// does not cover.
TEST_F(StudyListPageTest, VocabularyListRadioStaysCheckedOnEveryClickAndReloadsEachTime)
{
    // In the recall modes the strip is hidden and "生词表" stands in its place.
    state.RecallMode = "中文回想";
    page.LoadRecallList();
    page.全文学习选项框->hide();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        chooseRow(*page.单词强化列表显示框, 1); // reveals the row's Chinese
        ASSERT_EQ(page.单词强化列表显示框->cell(1, 2), "父亲");
        // The radio is already checked, so a click changes no state, and the reload has to hang on
        // the click itself. The reload also leaves row 1 no longer current, which lets the next
        // round choose it again.
        QTest::mouseClick(page.单词强化单词表, Qt::LeftButton);
        EXPECT_TRUE(page.单词强化单词表->isChecked());
        EXPECT_EQ(page.单词强化列表显示框->cell(1, 2), ""); // reloaded: blank again
    }
    page.单词强化单词表->setFocus();
    QTest::keyClick(page.单词强化单词表, Qt::Key_Space);
    EXPECT_TRUE(page.单词强化单词表->isChecked());
}

// A list scrolled to its end must not keep that position when it is filled again, or the learner
// would see the last rows of the new set first.
TEST_F(StudyListPageTest, EveryReloadShowsTheListFromItsTop)
{
    std::vector<StudyRow> rows;
    // Thirty rows are more than the list can show at once. Words and sentences alternate in the
    // table, so the count of 30 checked later also shows that each load takes one set out of the
    // 60 rows.
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({"Lesson1单词", "w" + n, "語" + n, "go" + n, "词" + n, "w" + n});
        rows.push_back({"Lesson1基本课文", "k" + n, "文" + n, "bun" + n, "句" + n, "k" + n});
    }
    ASSERT_NO_FATAL_FAILURE(program.writeDatabase({studyTable(rows)}));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

    struct Case
    {
        const char* name;
        platform::ListView* StudyListPage::*scrolled;
        std::function<void()> reload;
        platform::ListView* StudyListPage::*shown;
    };
    const Case cases[] = {
        {"words, then a recall mode", &StudyListPage::单词强化列表显示框,
         [&] {
             state.RecallMode = "单词回想";
             page.全文学习选项框->hide();
             QTest::mouseClick(page.单词强化单词表, Qt::LeftButton);
         },
         &StudyListPage::单词强化列表显示框},
        {"basic text, then again", &StudyListPage::全文强化列表显示框,
         [&] {
             // The case before hid the strip, and the mouse can reach this radio only once the
             // strip is back.
             page.全文学习选项框->show();
             QTest::mouseClick(page.单词强化基本课文, Qt::LeftButton);
         },
         &StudyListPage::全文强化列表显示框},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the set that belongs to the list about to be scrolled. click() works on the radios
        // even while the strip is hidden.
        c.scrolled == &StudyListPage::单词强化列表显示框 ? page.单词强化单词表S->click()
                                                         : page.单词强化基本课文->click();
        platform::ListView& scrolled = *(page.*c.scrolled);
        scrolled.setFocus();
        // The learner steps into the list and goes to its last row.
        QTest::keyClick(&scrolled, Qt::Key_Down);
        QTest::keyClick(&scrolled, Qt::Key_End);
        QCoreApplication::processEvents();
        // Makes sure that the list really was scrolled, since otherwise the checks for the top
        // would pass without any reload.
        ASSERT_GT(scrolled.verticalScrollBar()->value(), 0);

        c.reload();
        QCoreApplication::processEvents();
        platform::ListView& shown = *(page.*c.shown);
        ASSERT_EQ(shown.rowCount(), 30);
        EXPECT_EQ(shown.verticalScrollBar()->value(), 0);
        // Checks the row that is actually drawn at the top, in addition to the value of the scroll
        // bar.
        EXPECT_EQ(shown.indexAt(QPoint(5, 5)).row(), 0);
    }
}

// The strip lies over the radio 生词表, and focus there would put the learner on a control that
// cannot be seen. The rule follows the strip, so it is checked shown, hidden and shown again.
TEST_F(StudyListPageTest, ControlCoveredByTheStripTakesNoFocus)
{
    page.LoadStudyLists();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Every control that Tab and Shift+Tab reach, going round twice each way.
    auto reachable = [&] {
        QSet<QWidget*> reached;
        page.单词强化基本课文->setFocus();
        for (Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                reached << QApplication::focusWidget();
            }
        }
        return reached;
    };

    EXPECT_FALSE(reachable().contains(page.单词强化单词表));

    // In the recall modes the strip is hidden and the radio stands free.
    page.全文学习选项框->hide();
    EXPECT_TRUE(reachable().contains(page.单词强化单词表));
    page.全文学习选项框->show();
    EXPECT_FALSE(reachable().contains(page.单词强化单词表));
}

} // namespace
