/*
 * Drives a follow-along typing page through its widgets and slots against a temporary lesson
 * database, with fakes standing in for sound and message boxes. Each test gets a fresh fixture:
 * SetUp writes the default rows and the two mark pictures, then the test enters the page, types or
 * clicks, and checks widgets, shared program state and the fakes' records. Entering has to follow
 * any change a test makes to the database or the selected kind, because that is when the set is
 * loaded. Advancing is tested by calling the tick handler directly, so no test waits for the
 * timer.
 */
#include "study/sentence_follow_page.h"

#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "study_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// The mark is recognised by comparing colours for equality. That works because the fixture saves
// the pictures as PNG data, which is lossless, even though their names end in .jpg; real JPEG
// compression could shift the values.
const QColor kRightColour(0, 160, 0);
const QColor kWrongColour(200, 0, 0);

// Answers every box at once, and notes whether the advance timer was still
// armed when the box opened: a real box runs a nested loop in which an armed
// timer would fire again and open a second box.
class RecordingMessageBoxes : public FakeMessageBoxes
{
public:
    Answer show(QWidget* parent, const QString& text, Buttons buttons, const QString& title) override
    {
        // Read before the base class records the box, so the entry describes the moment of
        // opening. A null timer counts as not armed.
        wasTimerArmed << (timer != nullptr && timer->isActive());
        return FakeMessageBoxes::show(parent, text, buttons, title);
    }
    // Not owned. It stays null until SetUp points it at the page's advance timer.
    QTimer* timer = nullptr;
    // One entry per box, in the order they were shown, so it runs parallel to the inherited list
    // of shown messages.
    QList<bool> wasTimerArmed;
};

// Types text as key presses that carry it (QTest's key clicks take ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two half
    // characters. The texts typed here have none.
    for (const QChar ch : text) {
        // The key code is unknown on purpose: the widget can take the character only from the
        // event's text, much as it would for a letter that has no key of its own.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        // sendEvent delivers synchronously, so the widget has handled each press before the next
        // one is made and callers can check the result at once.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// googletest builds a new object for each test, so the database, program state, fakes and page
// never carry over from one test to the next.
class SentenceFollowPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper. The wrapper makes SetUp stop
        // as well, so no test body runs on a missing database.
        ASSERT_NO_FATAL_FAILURE(program.writeDatabase({studyTable(lessonRows())}));
        ASSERT_NO_FATAL_FAILURE(program.writePicture("输入正确.jpg", kRightColour));
        ASSERT_NO_FATAL_FAILURE(program.writePicture("输入错误.jpg", kWrongColour));
        // Replaces the plain fake that the program fixture installed with the one that also
        // watches the timer. The page already exists by now, so it has to look the pointer up
        // after its constructor for this to take effect.
        program.services.messages = &messages;
        messages.timer = page.逐句跟读自动下一题时钟;
        state.LessonIndex = "Lesson1";
    }

    // What the navigation does for this page.
    void enterPage()
    {
        page.show();
        // The button starts hidden, and items play their sound only while it is shown, so it must
        // be shown before the set is loaded or the first item would stay silent.
        page.逐句跟读声音播放按钮->show();
        page.LoadStudySet();
    }

    // Folder fixed to Lesson1, the lesson SetUp selects: "k0101" gives \music\Lesson1\k0101.mp3
    // below the temporary program directory.
    QString soundPath(const QString& name) const
    {
        return program.path("\\music\\Lesson1\\" + name + ".mp3");
    }
    // Drops the titles, so that tests can compare the texts and their order in one go.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& [text, title] : messages.shown)
            texts << text;
        return texts;
    }
    // One pixel is enough because each mark picture is a single colour throughout.
    QColor markColour() const { return page.输入正确错误图片框->picture().toImage().pixelColor(0, 0); }

    // Clears first, so a text left by an earlier attempt can't become part of the one being
    // judged.
    void typeAndEnter(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        page.逐句跟读输入框->clear();
        typeText(page.逐句跟读输入框, text);
        QTest::keyClick(page.逐句跟读输入框, Qt::Key_Return, modifiers);
    }

    // The order of these members matters. The recordset keeps the connection's address and the
    // page is built from the members above it, so the page must be constructed last and is then
    // destroyed first.
    ProgramDirFixture program;
    RecordingMessageBoxes messages;
    ProgramState state;
    platform::DbConnection connection;
    platform::Recordset recordset{&connection};
    SentenceFollowPage page{state, program.services, connection, recordset};
};

TEST_F(SentenceFollowPageTest, FormPlacesEveryControl)
{
    const char* page_ = "句子跟读容器";
    // A null caption is skipped while "" demands an empty one, and the empty rectangle of 分组框1
    // leaves its place unchecked. The hidden flag is each control's own state: children of the
    // page that has not been shown still count as not hidden unless they were hidden themselves.
    expectForm(page, {
                         {"逐句跟读标题图片框", page_, {184, 8, 248, 29}, nullptr, false},
                         {"逐句跟读进度标签", page_, {40, 72, 120, 16}, nullptr, false},
                         {"逐句跟读进度条", page_, {181, 67, 432, 24}, nullptr, false},
                         {"图片框7", page_, {78, 117, 231, 16}, nullptr, false},
                         {"逐句跟读基本课文单选框", "图片框7", {0, 0, 71, 16}, "基本课文", false},
                         {"逐句跟读应用句子单选框", "图片框7", {72, 0, 71, 16}, "应用课文", false},
                         {"逐句跟读单词单选框", "图片框7", {144, 0, 69, 16}, "课文单词", false},
                         {"显示日文选择框", page_, {333, 117, 72, 16}, "显示日文", false},
                         {"显示发音选择框", page_, {408, 117, 72, 16}, "显示发音", false},
                         {"显示译文选择框", page_, {486, 117, 72, 16}, "显示译文", false},
                         {"图片框6", page_, {77, 165, 536, 184}, nullptr, false},
                         {"逐句跟读日文显示框", "图片框6", {8, 7, 495, 96}, "", false},
                         {"逐句跟读发音显示框", "图片框6", {8, 96, 511, 31}, "", false},
                         {"逐句跟读中文显示框", "图片框6", {8, 135, 511, 41}, "", false},
                         {"逐句跟读声音播放按钮", "图片框6", {512, 8, 20, 20}, nullptr, true},
                         {"标签1", page_, {77, 357, 48, 40}, "输入：", false},
                         {"逐句跟读输入框", page_, {125, 357, 488, 40}, nullptr, false},
                         {"输入正确错误图片框", page_, {616, 368, 24, 24}, nullptr, true},
                         {"逐句跟读上一题", page_, {424, 413, 80, 24}, nullptr, false},
                         {"逐句跟读下一题", page_, {520, 413, 80, 24}, nullptr, false},
                         {"分组框1", page_, {}, "逐句跟读", true},
                         {"逐句跟读顺序列表框", "分组框1", {16, 24, 104, 136}, nullptr, false},
                     });
    EXPECT_TRUE(page.isHidden());
    EXPECT_EQ(page.geometry(), QRect(0, 0, 696, 525));
    EXPECT_TRUE(page.逐句跟读基本课文单选框->isChecked());
    for (const QCheckBox* box : {page.显示日文选择框, page.显示发音选择框, page.显示译文选择框})
        EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(page.逐句跟读输入框->toPlainText().isEmpty());
    EXPECT_EQ(page.逐句跟读顺序列表框->headerItem()->text(0), "顺序对照表");
    EXPECT_EQ(page.逐句跟读顺序列表框->columnWidth(0), 100);
    EXPECT_EQ(page.逐句跟读自动下一题时钟->parent(), page.分组框1);
    EXPECT_FALSE(page.逐句跟读自动下一题时钟->isActive());
}

TEST_F(SentenceFollowPageTest, EnteringShowsAndPlaysTheFirstItemOfTheSelectedKind)
{
    enterPage();
    // Of the eight default rows, three carry the id "Lesson1基本课文" (k1, k2, k3). k9 has the same
    // kind but belongs to Lesson2, so it must not be counted.
    EXPECT_EQ(page.逐句跟读进度标签->text(), "当前跟读进度：1/3");
    EXPECT_EQ(page.逐句跟读进度条->maximum(), 3);
    EXPECT_EQ(page.逐句跟读进度条->value(), 1);
    EXPECT_EQ(page.逐句跟读日文显示框->text(), "はじめまして。");
    EXPECT_EQ(page.逐句跟读发音显示框->text(), "hajimemashite");
    EXPECT_EQ(page.逐句跟读中文显示框->text(), "初次见面。");
    EXPECT_EQ(state.CurrentKey, "k1");
    EXPECT_EQ(program.player.played, QStringList({soundPath("k0101")}));
    EXPECT_EQ(page.focusWidget(), page.逐句跟读输入框);
    EXPECT_TRUE(page.输入正确错误图片框->isHidden());
}

TEST_F(SentenceFollowPageTest, EachKindRadioLoadsItsSetAndRestartsAtTheFirstItem)
{
    struct Case
    {
        // Pointer to member, so that the table can name a radio button without depending on a
        // particular page object.
        QRadioButton* SentenceFollowPage::*radio;
        QStringList keys;
        const char* firstSound;
        const char* progress;
    };
    const Case cases[] = {
        {&SentenceFollowPage::逐句跟读单词单选框, {"w1", "w2", "w3"}, "w0101", "当前跟读进度：1/3"},
        {&SentenceFollowPage::逐句跟读应用句子单选框, {"a1"}, "a0101", "当前跟读进度：1/1"},
        {&SentenceFollowPage::逐句跟读基本课文单选框, {"k1", "k2", "k3"}, "k0101", "当前跟读进度：1/3"},
    };
    enterPage();
    for (const Case& c : cases) {
        SCOPED_TRACE((page.*c.radio)->text().toStdString());
        // Leaves the first item, so that index 0 after the click proves a restart. Before the last
        // case the set holds only a1, so this call cannot move and just shows the end message.
        page.NextSentence();
        (page.*c.radio)->click();
        // Forgets the sounds of the first click, so the single entry expected below must come from
        // the second one.
        program.player.played.clear();
        (page.*c.radio)->click(); // the radio already selected reloads as well
        QStringList keys;
        for (int row = 0; row < page.逐句跟读顺序列表框->rowCount(); ++row)
            keys << page.逐句跟读顺序列表框->cell(row, 0);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(page.sentenceIndex(), 0);
        EXPECT_EQ(state.CurrentKey, c.keys.first());
        EXPECT_EQ(page.逐句跟读进度标签->text(), c.progress);
        EXPECT_EQ(page.逐句跟读进度条->value(), 1);
        EXPECT_EQ(program.player.played, QStringList({soundPath(c.firstSound)}));
    }
}

TEST_F(SentenceFollowPageTest, EnterJudgesTheTypedTextExactlyAgainstTheJapaneseText)
{
    // The hidden-label case shows that judging doesn't depend on whether the Japanese text is
    // visible.
    struct Case
    {
        const char* name;
        QString typed;
        bool isRight;
        bool isJapaneseHidden;
    };
    // The third basic-text item is "ＡＢＣです。" with full-width letters.
    const Case cases[] = {
        {"equal", "ＡＢＣです。", true, false},
        {"equal, label hidden", "ＡＢＣです。", true, true},
        {"one character more", "ＡＢＣです。。", false, false},
        {"one character less", "ＡＢＣです", false, false},
        {"half-width letters", "ABCです。", false, false},
        {"trailing space", "ＡＢＣです。 ", false, false},
        {"empty", "", false, false},
    };
    enterPage();
    // Two steps lead from k1 to k3, the item whose full-width letters the cases are built around.
    page.NextSentence();
    page.NextSentence();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A checked box means the text is shown, so equal values mean the label is in the wrong
        // state. For the second case the box is checked and hiding is wanted, true == true, so it
        // is clicked; the third case clicks it back.
        if (page.显示日文选择框->isChecked() == c.isJapaneseHidden)
            page.显示日文选择框->click();
        ASSERT_EQ(page.逐句跟读日文显示框->isHidden(), c.isJapaneseHidden);
        typeAndEnter(c.typed);
        EXPECT_EQ(page.逐句跟读输入框->toPlainText(), c.typed);
        EXPECT_FALSE(page.输入正确错误图片框->isHidden());
        EXPECT_EQ(markColour(), c.isRight ? kRightColour : kWrongColour);
        // The timer is armed after a wrong or empty text too: a mistake delays the learner no
        // longer than a right answer.
        EXPECT_TRUE(page.逐句跟读自动下一题时钟->isActive());
        EXPECT_EQ(page.逐句跟读自动下一题时钟->interval(), 500);
    }
}

TEST_F(SentenceFollowPageTest, EnterWithAnyModifiersJudgesAndNeverInsertsALineBreak)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> enters[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Return, Qt::AltModifier},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
    };
    enterPage();
    for (auto [key, modifiers] : enters) {
        SCOPED_TRACE(int(modifiers));
        page.逐句跟读输入框->clear();
        typeText(page.逐句跟读输入框, "はじめまして。");
        QTest::keyClick(page.逐句跟读输入框, key, modifiers);
        EXPECT_FALSE(page.输入正确错误图片框->isHidden());
        EXPECT_EQ(markColour(), kRightColour);
        EXPECT_TRUE(page.逐句跟读自动下一题时钟->isActive());
        // One more character shows where the cursor was left. Had Enter slipped in a line break,
        // it would stand between "。" and "め".
        typeText(page.逐句跟读输入框, "め");
        EXPECT_EQ(page.逐句跟读输入框->toPlainText(), "はじめまして。め");
        // Puts the timer and the mark back, so that the next case can't pass on what this one left
        // behind.
        page.cancelPendingAdvance();
        page.输入正确错误图片框->hide();
    }
    EXPECT_EQ(page.sentenceIndex(), 0);
}

TEST_F(SentenceFollowPageTest, TypedSpacesCountAsTheCharactersTyped)
{
    // Overwrites the database written by SetUp, which has no text with a space in it. It must come
    // before enterPage, which loads the set.
    ASSERT_NO_FATAL_FAILURE(program.writeDatabase(
        {studyTable({{"Lesson1基本课文", "s1", "はい そうです。", "hai soudesu", "是的。", "s0101"}})}));
    struct Case
    {
        const char* name;
        QString typed;
        bool isRight;
    };
    const Case cases[] = {
        {"ordinary space", "はい そうです。", true},
        {"no-break space", "はい\u00a0そうです。", false},
        {"ideographic space", "はい\u3000そうです。", false},
    };
    enterPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typeAndEnter(c.typed);
        EXPECT_EQ(markColour(), c.isRight ? kRightColour : kWrongColour);
    }
}

TEST_F(SentenceFollowPageTest, AdvanceTickMovesToTheNextItemWithAFreshInput)
{
    enterPage();
    typeAndEnter("はじめまして。");
    // Stands in for the timer's timeout. The handler has to stop the timer itself, or it would
    // fire again after another interval.
    page.OnSentenceAutoNextTick();
    EXPECT_FALSE(page.逐句跟读自动下一题时钟->isActive());
    EXPECT_TRUE(page.输入正确错误图片框->isHidden());
    EXPECT_EQ(page.逐句跟读进度标签->text(), "当前跟读进度：2/3");
    EXPECT_EQ(page.逐句跟读进度条->value(), 2);
    EXPECT_EQ(page.逐句跟读日文显示框->text(), "どうぞよろしく。");
    EXPECT_TRUE(page.逐句跟读输入框->toPlainText().isEmpty());
    EXPECT_EQ(program.player.played.last(), soundPath("k0102"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SentenceFollowPageTest, AdvanceAfterTheLastItemShowsTheEndMessageExactlyOnce)
{
    // This kind has a single row, a1, so the first item is also the last. It is selected before
    // entering so that the first load already uses it.
    page.逐句跟读应用句子单选框->setChecked(true);
    enterPage();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Deliberately not the full text "おはようございます。": the advance is expected whether or not the
        // answer was right.
        typeAndEnter("おはよう");
        page.OnSentenceAutoNextTick();
        // The list grows by one per attempt, one text after the first and two after the second, so
        // a second box opened by the same tick would fail here.
        EXPECT_EQ(messageTexts(), QStringList(attempt, "到底了！"));
        // Every entry must be false: the tick has to stop the timer before it opens the box, not
        // after.
        EXPECT_EQ(messages.wasTimerArmed, QList<bool>(attempt, false));
        EXPECT_EQ(messages.shown.back().second, QString());
        EXPECT_EQ(messages.lastButtons, platform::MessageBoxes::Buttons::Ok);
        EXPECT_TRUE(page.输入正确错误图片框->isHidden());
        EXPECT_EQ(page.逐句跟读输入框->toPlainText(), "おはよう");
        EXPECT_EQ(page.逐句跟读日文显示框->text(), "おはようございます。");
    }
}

TEST_F(SentenceFollowPageTest, NextAtTheEndAndPreviousAtTheTopOnlyShowTheirMessages)
{
    enterPage();
    page.逐句跟读上一题->click();
    page.NextSentence();
    page.NextSentence();
    typeText(page.逐句跟读输入框, "ＡＢ");
    // Taken after the moves that play sounds, so that the comparison below covers only the refused
    // step.
    const int plays = program.player.playCount;
    page.逐句跟读下一题->click();
    EXPECT_EQ(messageTexts(), QStringList({"到顶了！", "到底了！"}));
    EXPECT_EQ(page.sentenceIndex(), 2);
    EXPECT_EQ(page.逐句跟读输入框->toPlainText(), "ＡＢ");
    EXPECT_EQ(program.player.playCount, plays);

    // The refused step must leave the position at index 2, so going back once lands on the second
    // item.
    page.逐句跟读上一题->click();
    EXPECT_EQ(page.逐句跟读日文显示框->text(), "どうぞよろしく。");
    EXPECT_EQ(page.逐句跟读进度标签->text(), "当前跟读进度：2/3");
}

TEST_F(SentenceFollowPageTest, EmptySetShowsBlankItemAndBothMessages)
{
    // Set ids are compared exactly: another case or a trailing blank selects nothing.
    for (const char* lessonIndex : {"Lesson9", "lesson1", "Lesson1 "}) {
        SCOPED_TRACE(lessonIndex);
        enterPage(); // a set with rows first, so that the empty one must blank it
        // Entering and the previous round may have left messages; only the two from this empty set
        // are to be compared.
        messages.shown.clear();
        typeText(page.逐句跟读输入框, "x");
        state.LessonIndex = lessonIndex;
        page.LoadStudySet();
        EXPECT_EQ(page.sentenceCount(), 0);
        EXPECT_EQ(page.逐句跟读顺序列表框->rowCount(), 0);
        // The position is the index plus one even without rows, so index 0 of a count of 0 reads
        // 1/0.
        EXPECT_EQ(page.逐句跟读进度标签->text(), "当前跟读进度：1/0");
        EXPECT_EQ(page.逐句跟读进度条->value(), page.逐句跟读进度条->minimum());
        for (const QLabel* label : {page.逐句跟读日文显示框, page.逐句跟读发音显示框, page.逐句跟读中文显示框})
            EXPECT_TRUE(label->text().isEmpty());
        EXPECT_TRUE(state.CurrentSoundName.isEmpty());
        EXPECT_TRUE(page.逐句跟读输入框->toPlainText().isEmpty());
        EXPECT_EQ(page.focusWidget(), page.逐句跟读输入框);
        // With no rows, index 0 is both the top and the end, so either direction must be refused
        // and leave the index alone.
        page.NextSentence();
        page.PreviousSentence();
        EXPECT_EQ(messageTexts(), QStringList({"到底了！", "到顶了！"}));
        EXPECT_EQ(page.sentenceIndex(), 0);
        // The next round enters the page with a filled set again, which needs the valid lesson.
        state.LessonIndex = "Lesson1";
    }
}

TEST_F(SentenceFollowPageTest, ItemTextsComeFromTheFirstRowWithItsKeyInTableOrder)
{
    // "k2" also keys an earlier row of another lesson: a read by key takes that one.
    ASSERT_NO_FATAL_FAILURE(program.writeDatabase({studyTable({
        {"Lesson1基本课文", "k1", "はじめまして。", "hajimemashite", "初次见面。", "k0101"},
        {"Lesson2单词", "k2", "二", "に", "二", "x0001"},
        {"Lesson1基本课文", "k2", "どうぞよろしく。", "douzo yoroshiku", "请多关照。", "k0102"},
    })}));
    enterPage();
    // The set itself is still chosen by id, so the Lesson2 row adds no item; it only supplies the
    // contents when k2 is read.
    ASSERT_EQ(page.sentenceCount(), 2);
    page.NextSentence();
    EXPECT_EQ(state.CurrentKey, "k2");
    EXPECT_EQ(page.逐句跟读日文显示框->text(), "二");
    EXPECT_EQ(page.逐句跟读发音显示框->text(), "に");
    EXPECT_EQ(state.CurrentSoundName, "x0001");
    // Only the sound name comes from the Lesson2 row. The folder remains that of the current
    // lesson, giving \music\Lesson1\x0001.mp3.
    EXPECT_EQ(program.player.played.last(), soundPath("x0001"));
}

TEST_F(SentenceFollowPageTest, HiddenTextStaysHiddenAcrossItemsAndReloads)
{
    enterPage();
    page.显示发音选择框->click();
    page.NextSentence();
    page.LoadStudySet();
    EXPECT_TRUE(page.逐句跟读发音显示框->isHidden());
    // The reload returns to the first item, and its text is filled in even while the label is
    // hidden, so showing the label again needs no further load.
    EXPECT_EQ(page.逐句跟读发音显示框->text(), "hajimemashite");
    page.显示发音选择框->click();
    EXPECT_FALSE(page.逐句跟读发音显示框->isHidden());
}

TEST_F(SentenceFollowPageTest, SoundButtonReplaysAndOnlyTypingPlaysTheTypingEffect)
{
    enterPage();
    page.逐句跟读声音播放按钮->click();
    EXPECT_EQ(program.player.played, QStringList({soundPath("k0101"), soundPath("k0101")}));
    EXPECT_EQ(state.PlayMode, 0);

    // Entering the page has already reset the input once, so an empty list here shows that loading
    // makes no typing sound.
    EXPECT_TRUE(program.effects.played.isEmpty());
    typeText(page.逐句跟读输入框, "はじ");
    // One effect per typed character: "はじ" is two characters, hence two entries.
    EXPECT_EQ(program.effects.played, QStringList(2, program.path("\\效果\\WordRight.wav")));
    page.NextSentence(); // clearing the input is not the learner's typing
    EXPECT_EQ(program.effects.played.size(), 2);
}

TEST_F(SentenceFollowPageTest, WithoutTheSoundButtonItemsAreShownSilently)
{
    // Skips enterPage on purpose, so the sound button keeps the hidden state it was built with.
    page.LoadStudySet();
    page.NextSentence();
    EXPECT_EQ(page.逐句跟读日文显示框->text(), "どうぞよろしく。");
    EXPECT_EQ(program.player.playCount, 0);
}

TEST_F(SentenceFollowPageTest, LeavingThePageCancelsAPendingAdvance)
{
    enterPage();
    // A wrong text arms the timer just as a right one does, so there is an advance to cancel.
    typeAndEnter("x");
    page.cancelPendingAdvance();
    EXPECT_FALSE(page.逐句跟读自动下一题时钟->isActive());
}

} // namespace
