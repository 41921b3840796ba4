/*
 * Drives the reading loop of the compact window by hand and checks which recordings it plays, what
 * it shows and whether it goes on polling. The fake player ends a play only when told to, and the
 * tests call the poll handler themselves, so no real time has to pass. Scripts of steps cover
 * repeat counts, pause, restart and the end of the set; further tests cover empty sets, the start
 * from stored settings, a database replaced during reading and the order list. The settings and
 * the database must be written before createWindow, because the window loads its lesson and starts
 * the first play as it is built.
 */
#include "compact_fixture.h"

#include "lesson/course_data_alerts.h"
#include "platform/ui/list_view.h"

#include <QComboBox>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <cstdio>

namespace {

enum class Step {
    End,     // the current play ends, then the poll timer ticks
    Tick,    // a tick while the play goes on
    Start,   // 开始朗读
    Pause,   // 暂停朗读
    Restart, // 重新开始
    Count1,  // the learner chooses "1" in 朗读次数组合框
    Count3,  // ... "3"
};

class ReadingLoopTest : public CompactFixture
{
protected:
    // Carries out one step of a script. The menu steps trigger the window's own actions, so they
    // take the same path as a learner's click.
    void run(Step step)
    {
        switch (step) {
        case Step::End:
            // The play must be over before the tick; the other way round the tick would find it
            // still going and change nothing.
            player.finish();
            tickIfPolling();
            break;
        case Step::Tick:
            tickIfPolling();
            break;
        case Step::Start:
            window->开始朗读->trigger();
            break;
        case Step::Pause:
            window->暂停朗读->trigger();
            break;
        case Step::Restart:
            window->重新开始->trigger();
            break;
        case Step::Count1:
        case Step::Count3:
            // Items count from 0, so item 0 is "1" and item 2 is "3".
            chooseRepeatCount(step == Step::Count1 ? 0 : 2);
            break;
        }
    }

    // A stopped timer does not tick.
    void tickIfPolling()
    {
        // The handler is called directly and would run even with the timer stopped. This check
        // lets a script hold an End or Tick after a pause or after the last item and expect no
        // effect.
        if (window->逐句跟读自动下一题时钟->isActive())
            window->OnPollTimerTick();
    }

    void chooseRepeatCount(int item)
    {
        // Setting the index alone does not emit activated, so the signal is sent by hand, as if
        // the learner had picked the item.
        window->朗读次数组合框->setCurrentIndex(item);
        emit window->朗读次数组合框->activated(item);
    }
};

TEST_F(ReadingLoopTest, PlaysEachItemRepeatCountTimesAndStopsAfterTheLast)
{
    struct Case
    {
        const char* name;
        QString lesson;
        int repeatItem; // item of 朗读次数组合框 chosen during the first play
        // Several scripts hold one End more than the loop needs, to show that a finished loop
        // stays stopped: three items at count 1 stop at the third End, and the fourth does
        // nothing.
        std::vector<Step> steps;
        QStringList plays; // every play since start-up, in order
        bool isReading;    // poll timer still running
        int itemIndex;
        QString japanese; // shown at the end
    };
    using enum Step;
    const QString k1 = "k0101", k2 = "k0102", k3 = "k0103";
    // Start after a pause plays the broken-off recording again without counting it: at count 3 the
    // second k1 is cut off, Start repeats it, the next End brings the third, and the one after
    // that k2. Restart goes back to the first item with its full three plays, and Start after the
    // end gives the last item its full count again. A changed count acts from the next End:
    // lowered to 1 during the second play, the loop moves straight to k2; raised to 3 during the
    // only play, k1 sounds twice more.
    const Case cases[] = {
        {"repeat 1 over three items",
         "Lesson1",
         0,
         {End, End, End, End},
         {k1, k2, k3},
         false,
         2,
         "こちらこそ。"},
        {"repeat 2 over three items",
         "Lesson1",
         1,
         {End, End, End, End, End, End, End},
         {k1, k1, k2, k2, k3, k3},
         false,
         2,
         "こちらこそ。"},
        {"one item",
         "Lesson2",
         2,
         {End, End, End, End},
         {"k0201", "k0201", "k0201"},
         false,
         0,
         "いただきます。"},
        {"ticks during a play change nothing", "Lesson1", 0, {Tick, Tick}, {k1}, true, 0, "はじめまして。"},
        {"pause during the second of three plays, then start",
         "Lesson1",
         2,
         {End, Pause, Tick, Start, End, End},
         {k1, k1, k1, k1, k2},
         true,
         1,
         "どうぞよろしく。"},
        {"restart during the second of three plays",
         "Lesson1",
         2,
         {End, End, End, End, Restart, End, End, End},
         {k1, k1, k1, k2, k2, k1, k1, k1, k2},
         true,
         1,
         "どうぞよろしく。"},
        {"start after the end plays the last item again",
         "Lesson1",
         1,
         {End, End, End, End, End, End, Start, End, End, End},
         {k1, k1, k2, k2, k3, k3, k3, k3},
         false,
         2,
         "こちらこそ。"},
        {"lowering the count during the second of three plays",
         "Lesson1",
         2,
         {End, Count1, End, End, End},
         {k1, k1, k2, k3},
         false,
         2,
         "こちらこそ。"},
        {"raising the count during the only play",
         "Lesson1",
         0,
         {Count3, End, End, End},
         {k1, k1, k1, k2},
         true,
         1,
         "どうぞよろしく。"},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程索引", c.lesson));
        forgetPlays();
        createWindow();
        // The window starts at count 1, so item 0 needs no choice. The first play is already
        // running here, and the choice must not start another.
        if (c.repeatItem > 0)
            chooseRepeatCount(c.repeatItem);
        for (Step step : c.steps)
            run(step);
        EXPECT_EQ(soundsPlayed(), c.plays);
        EXPECT_EQ(isPolling(), c.isReading);
        // After the end the index stays on the last item and does not run past it: three items end
        // at 2.
        EXPECT_EQ(state.ItemIndex, c.itemIndex);
        EXPECT_EQ(window->日文显示标签->text(), c.japanese);
        // Frees the window before the next case changes the settings and builds a new one on the
        // same state.
        window.reset();
    }
}

// Three causes of an empty set must look the same to the learner: a lesson with no rows, a lesson
// the database does not know, and a file that cannot be read as a database.
TEST_F(ReadingLoopTest, EmptySetShowsNothingPlaysNothingAndDoesNotPoll)
{
    struct Case
    {
        const char* name;
        QString lesson;
        QByteArray database; // replaces the built file when not empty
    };
    const Case cases[] = {
        {"lesson without rows", "Lesson9", {}},
        {"lesson missing from the database", "NoSuchLesson", {}},
        {"damaged database", "Lesson1", QByteArray(4096, '\x5a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built again for each case, so that a damaged file from one case cannot reach another,
        // whatever their order.
        ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
        if (!c.database.isEmpty()) {
            QFile file(path("\\pic\\lianxi\\dc.bmp"));
            // Truncate drops the whole built file, so nothing of the real database is left behind
            // the new bytes.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.database);
        }
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程索引", c.lesson));
        forgetPlays();
        createWindow();
        EXPECT_EQ(state.ItemCount, 0);
        EXPECT_EQ(window->逐句跟读顺序列表框->rowCount(), 0);
        EXPECT_TRUE(window->日文显示标签->text().isEmpty());
        EXPECT_TRUE(window->中文显示标签->text().isEmpty());
        EXPECT_TRUE(player.played.isEmpty());
        // Asks the timer itself, since isPolling() would also be false for a timer running at a
        // different interval.
        EXPECT_FALSE(window->逐句跟读自动下一题时钟->isActive());

        // 开始朗读 asks for a recording without a name: no file, so nothing sounds,
        // and the first tick after it stops the poll again.
        window->开始朗读->trigger();
        // For Lesson9 the path ends in \music\Lesson9\.mp3: the lesson folder is there, but the
        // sound name before the extension is empty.
        EXPECT_EQ(player.played, QStringList{path("\\music\\" + c.lesson + "\\.mp3")});
        endPlayAndTick();
        EXPECT_FALSE(window->逐句跟读自动下一题时钟->isActive());
        // Still the one request from 开始朗读, so the tick stopped the poll without asking for the
        // recording again.
        EXPECT_EQ(player.played.size(), 1);
        window.reset();
    }
}

TEST_F(ReadingLoopTest, StartsOnTheStoredLessonWithTheBasicTextAndWritesNothing)
{
    struct Case
    {
        const char* name;
        QString storedIndex; // empty: no settings file
        QString lessonIndex;
        QString firstPlay;
        QString japanese;
        QString chinese;
    };
    const Case cases[] = {
        {"no settings file", {}, "Lesson1", "\\music\\Lesson1\\k0101.mp3", "はじめまして。", "初次见面。"},
        {"stored lesson", "Lesson2", "Lesson2", "\\music\\Lesson2\\k0201.mp3", "いただきます。",
         "我开动了。"},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file left by an earlier case would supply a stored lesson, so it is removed before
        // each case.
        QFile::remove(settingsPath());
        if (!c.storedIndex.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(writeSettings("课程索引", c.storedIndex));
        }
        // Stays empty when there is no file; that case is judged below by the file still being
        // absent, the other by its bytes.
        QByteArray settingsBefore;
        if (QFile file(settingsPath()); file.open(QIODevice::ReadOnly))
            settingsBefore = file.readAll();
        forgetPlays();

        createWindow();
        EXPECT_EQ(state.LessonIndex, c.lessonIndex);
        EXPECT_EQ(state.StudyTheme, "基本课文");
        EXPECT_EQ(state.StudySetId, c.lessonIndex + "基本课文");
        EXPECT_EQ(state.RepeatCount, 1);
        // As with kFirstRepeatCounter on the list page, plays are counted from 2, so 2 is the
        // value while the first play runs.
        EXPECT_EQ(state.PlayRepeatCounter, 2);
        EXPECT_EQ(window->朗读次数组合框->count(), 3);
        EXPECT_EQ(window->朗读次数组合框->currentText(), "1");
        // Compares the full path, not just the base name that soundsPlayed() gives, so the
        // lesson's folder is checked too.
        EXPECT_EQ(player.played, QStringList{path(c.firstPlay)});
        EXPECT_TRUE(isPolling());
        EXPECT_EQ(window->日文显示标签->text(), c.japanese);
        EXPECT_EQ(window->中文显示标签->text(), c.chinese);
        EXPECT_EQ(window->pos(), QPoint(0, 0));
        if (c.storedIndex.isEmpty()) {
            EXPECT_FALSE(QFile::exists(settingsPath()));
        } else {
            QFile file(settingsPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Byte for byte, so that even rewriting the same values in another layout would be
            // noticed.
            EXPECT_EQ(file.readAll(), settingsBefore);
        }
        window.reset();
    }
}

// A course updater or a backup restore moves a copy over the lesson database
// while an item plays: the next item still shows and plays, and nothing is told.
TEST_F(ReadingLoopTest, ADatabaseMovedOverWhileAnItemPlaysKeepsTheLoopGoing)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程索引", "Lesson1"));
    // Created before the window, so that it is already in place when the window first reads the
    // database.
    CourseDataAlerts alerts(services.dir, messages);
    createWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    run(Step::End);
    ASSERT_EQ(window->日文显示标签->text(), "どうぞよろしく。");

    const QString database = path("\\pic\\lianxi\\dc.bmp");
    // The copy is finished under another name first, so the database's own name never stands for a
    // half-written file.
    ASSERT_TRUE(QFile::copy(database, database + ".new"));
    // std::rename replaces an existing file on POSIX systems, while QFile::rename refuses when the
    // target exists.
    ASSERT_EQ(std::rename(QFile::encodeName(database + ".new").constData(),
                          QFile::encodeName(database).constData()),
              0);
    // The first step after the replacement: the third sentence must come from the file that was
    // moved in.
    run(Step::End);
    EXPECT_EQ(window->日文显示标签->text(), "こちらこそ。");
    EXPECT_EQ(window->中文显示标签->text(), "彼此彼此。");
    EXPECT_EQ(soundsPlayed(), (QStringList{"k0101", "k0102", "k0103"}));
    EXPECT_TRUE(isPolling());
    // Lets queued events run first, so that a message posted for later would be counted by the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ReadingLoopTest, OrderListHoldsTheSetsKeysInTableOrder)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    QStringList keys;
    for (int row = 0; row < window->逐句跟读顺序列表框->rowCount(); ++row)
        keys << window->逐句跟读顺序列表框->cell(row, 0);
    // The database mixes in words and a Lesson2 sentence between these rows, so the list must
    // leave those out and still keep the order of the table.
    EXPECT_EQ(keys, QStringList({"k1", "k2", "k3"}));
    EXPECT_EQ(state.ItemCount, 3);
    // The first key is the current item as soon as the window is built, before any step.
    EXPECT_EQ(state.ItemKey, "k1");
}

} // namespace
