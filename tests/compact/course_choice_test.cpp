/*
 * Opens the course dialog over a window that is already reading aloud, and checks what is stored,
 * played and shown after it closes. The dialog's steps are handed to whenCourseDialogIsReady
 * before 选择课程 is triggered, and hasRun shows afterwards that they really ran. Plays from before
 * the dialog are dropped with forgetPlays, so the fake player's list holds only what the choice
 * caused.
 */
#include "compact_fixture.h"
#include "course_dialog_driver.h"
#include "on_hide.h"

#include "platform/ui/list_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

using CourseChoiceTest = CompactFixture;

TEST_F(CourseChoiceTest, DialogOpensOnTheStoredLessonAndOkStartsTheChosenOneBeforeItCloses)
{
    struct Case
    {
        const char* name;
        int row;            // clicked in the list; -1: none
        const char* button; // pressed at the end
        QString storedTitle;
        QString storedIndex;        // "<missing>": nothing written
        QStringList playsWhileOpen; // sound names played from the opening to the dialog's end
        QString japanese;
    };
    // OK starts the lesson anew even when nothing was clicked: reading had reached the second
    // sentence, yet "OK at once" plays k0101 again. The two ways out without OK leave the second
    // sentence on show and write nothing.
    const Case cases[] = {
        {"OK after choosing a lesson",
         1,
         "确定按钮",
         "Lesson2  在饭店",
         "Lesson2",
         {"k0201"},
         "いただきます。"},
        {"OK at once", -1, "确定按钮", "Lesson1  家庭问候", "Lesson1", {"k0101"}, "はじめまして。"},
        {"OK on a lesson without rows", 2, "确定按钮", "Lesson9  空", "Lesson9", {}, ""},
        {"cancel after choosing", 1, "取消按钮", "<missing>", "<missing>", {}, "どうぞよろしく。"},
        {"close button", 1, "退出软件按钮", "<missing>", "<missing>", {}, "どうぞよろしく。"},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    QDir(root()).mkpath("setting");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a settings file the window starts on Lesson1, and a later "<missing>" proves
        // that this case wrote nothing.
        QFile::remove(settingsPath());
        effects.played.clear();
        createWindow();
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // test emits it. Item 2 is the count "3".
        window->朗读次数组合框->setCurrentIndex(2);
        emit window->朗读次数组合框->activated(2);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // With a count of 3 the first two ticks bring the second and third play of k0101, and the
        // third tick moves on to k0102.
        endPlayAndTick();
        endPlayAndTick();
        endPlayAndTick(); // reading the second sentence
        forgetPlays();

        QStringList playsWhileOpen;
        bool hasRun = false;
        whenCourseDialogIsReady(hasRun, [&](QWidget& dialog, platform::ListView& list) {
            EXPECT_EQ(dialog.parentWidget(), window.get());
            EXPECT_EQ(dialog.windowTitle(), "课程选择");
            EXPECT_EQ(dialog.windowHandle()->title(), "课程选择");
            EXPECT_EQ(list.rowCount(), 3);
            EXPECT_EQ(list.currentRow(), -1);
            EXPECT_EQ(dialog.findChild<QLabel*>("课程标签")->text(), "Lesson1  家庭问候");
            // Reading goes on behind the dialog.
            EXPECT_TRUE(isPolling());
            if (c.row >= 0)
                clickListRow(list, c.row);
            // The plays are copied at the moment the dialog hides. Comparing this copy with the
            // list after the trigger tells a play started before the close from one started after
            // it.
            dialog.installEventFilter(new OnHide(&dialog, [&] { playsWhileOpen = soundsPlayed(); }));
            QTest::mouseClick(dialog.findChild<QWidget*>(c.button), Qt::LeftButton);
        });
        window->选择课程->trigger();

        ASSERT_TRUE(hasRun);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(readSettings("课程名称"), c.storedTitle);
        EXPECT_EQ(readSettings("课程索引"), c.storedIndex);
        EXPECT_EQ(playsWhileOpen, c.playsWhileOpen);
        // The same list again: closing the dialog must not add a second play.
        EXPECT_EQ(soundsPlayed(), c.playsWhileOpen);
        EXPECT_EQ(window->日文显示标签->text(), c.japanese);
        // Theme and repeat count stay as they were.
        EXPECT_EQ(state.StudyTheme, "基本课文");
        EXPECT_EQ(state.RepeatCount, 3);
        EXPECT_EQ(window->朗读次数组合框->currentText(), "3");
        // Polling is expected after a choice that played something, and after leaving without OK,
        // where the old reading goes on. Only Lesson9, stored but without rows, ends with the
        // timer stopped.
        EXPECT_EQ(isPolling(), !c.playsWhileOpen.isEmpty() || c.storedIndex == "<missing>");
        if (c.storedIndex != "<missing>") {
            EXPECT_EQ(state.LessonIndex, c.storedIndex);
        }
        EXPECT_TRUE(endCodes.isEmpty());
        // The old window goes before the next case builds its own; otherwise both would exist for
        // a moment on the same state and player.
        window.reset();
    }
}

TEST_F(CourseChoiceTest, AChoiceTheSettingsFileRefusesIsToldOnceAndStillReadAloud)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    QDir(root()).mkpath("setting");
    // Refused before the window exists, so the whole run, and not just the dialog, meets a folder
    // that takes no writes.
    platform::SettingsFile::refuseWritesIn(root() + "/setting");
    createWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    forgetPlays();

    bool hasRun = false;
    whenCourseDialogIsReady(hasRun, [](QWidget& dialog, platform::ListView& list) {
        clickListRow(list, 1);
        clickOk(dialog);
    });
    window->选择课程->trigger();
    // The refusal is set on the class and not on one object, so it is lifted before the assertions
    // below, which can leave the test early.
    platform::SettingsFile::refuseWritesIn({});

    ASSERT_TRUE(hasRun);
    // An ASSERT, because the next check reads element 0.
    ASSERT_EQ(messages.shown.size(), 1u);
    // Said as it is: this program reads the chosen lesson now, but only this time.
    EXPECT_EQ(messages.shown[0].first,
              "所选课程无法保存，本次仍会朗读该课程，但下次不会记住：没有写入 setting 文件夹的权限。");
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_EQ(state.LessonIndex, "Lesson2");
    // Lesson2 holds one basic text sentence, so a single k0201 shows that the refused write did
    // not stop the reading.
    EXPECT_EQ(soundsPlayed(), QStringList{"k0201"});
}

} // namespace
