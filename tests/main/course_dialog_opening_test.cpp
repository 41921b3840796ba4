// The course dialog as the learner opens it from the main window: the list
// takes the focus at opening, and that alone must not choose a lesson.
#include "course_dialog_driver.h"
#include "main_fixture.h"

#include "platform/ui/list_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

class CourseDialogOpeningTest : public MainWindowFixture
{
protected:
    QStringList basicTextShown() const
    {
        QStringList texts;
        const auto* list = control<platform::ListView>("全文强化列表显示框");
        for (int row = 0; list && row < list->rowCount(); ++row)
            texts << list->cell(row, 0);
        return texts;
    }
};

TEST_F(CourseDialogOpeningTest, OpeningShowsTheCurrentLessonAndOnlyTheLearnersKeysChooseARow)
{
    struct Case
    {
        const char* name;
        QList<Qt::Key> keys; // typed into the dialog before OK
        QString title;       // stored and shown afterwards
        QString index;
        QStringList basicText;
    };
    const QStringList lesson1 = {"はじめまして。", "どうぞよろしく。"};
    const QStringList lesson3 = {"いただきます。", "ごちそうさま。", "おやすみなさい。"};
    const Case cases[] = {
        {"OK at once keeps the current lesson", {}, "Lesson3  在饭店", "Lesson3", lesson3},
        {"the first key chooses the first row", {Qt::Key_Down}, "Lesson1  家庭问候", "Lesson1", lesson1},
        {"each further key moves on", {Qt::Key_Down, Qt::Key_Down}, "Lesson3  在饭店", "Lesson3", lesson3},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson3  在饭店"));
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", "Lesson3"));
        createWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

        bool hasRun = false;
        whenCourseDialogIsReady(hasRun, [&c](QWidget& dialog, platform::ListView& list) {
            EXPECT_TRUE(dialog.windowTitle().isEmpty());
            EXPECT_EQ(dialog.windowHandle()->title(), " "); // never the program's name
            EXPECT_EQ(list.rowCount(), 2);
            EXPECT_EQ(list.currentRow(), -1);
            EXPECT_EQ(dialog.findChild<QLabel*>("课程标签")->text(), "Lesson3  在饭店");
            EXPECT_EQ(dialog.findChild<QLabel*>("kb标签")->text(), "Lesson3");
            for (Qt::Key key : c.keys)
                QTest::keyClick(&list, key);
            clickOk(dialog);
        });
        QTest::mouseClick(control("课程选择按钮"), Qt::LeftButton);

        ASSERT_TRUE(hasRun);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(readSettings("课程选择", "课程名称"), c.title);
        EXPECT_EQ(readSettings("课程选择", "课程索引"), c.index);
        EXPECT_EQ(control<QLabel>("课程显示标签")->text(), c.title);
        EXPECT_EQ(state.LessonIndex, c.index);
        EXPECT_EQ(basicTextShown(), c.basicText);
        window.reset();
    }
}

// A double click on OK: the first click takes the lesson and closes the
// dialog; the second, landing on a row of the new lesson's text that lay
// behind OK, neither chooses nor plays it.
TEST_F(CourseDialogOpeningTest, DoubleClickOnOkChoosesNoRowBehindIt)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    QDir(root()).mkpath("setting");
    createWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* text = control<platform::ListView>("全文强化列表显示框");
    const QPoint onRow = text->viewport()->mapToGlobal(text->visualItemRect(text->topLevelItem(1)).center());
    Hand hand;
    bool hasRun = false;
    whenCourseDialogIsReady(hasRun, [&](QWidget& dialog, platform::ListView& list) {
        clickListRow(list, 1);
        // Where the learner's screen has it: OK over the second row of the text.
        auto* ok = dialog.findChild<QWidget*>("确定按钮");
        dialog.move(dialog.pos() + onRow - Hand::placeOf(*ok));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(onRow) == ok; }));
        hand.click(onRow);
    });
    QTest::mouseClick(control("课程选择按钮"), Qt::LeftButton);
    ASSERT_TRUE(hasRun);
    ASSERT_EQ(state.LessonIndex, "Lesson3");
    ASSERT_EQ(QApplication::widgetAt(onRow), text->viewport());
    player.played.clear();

    hand.click(onRow, 150);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_EQ(text->currentRow(), -1);
    // A click of its own, after the interval, plays the row.
    hand.click(onRow, 1000);
    EXPECT_EQ(player.played.size(), 1);
}

} // namespace
