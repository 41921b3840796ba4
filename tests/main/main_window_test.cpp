/*
 * Checks the main window from outside: what it shows, stores, plays and starts. Tests prepare
 * files, settings or state in the fixture's temporary program directory as needed, call
 * createWindow, then drive the window through Navigate, RefreshLessonFromSettings or mouse clicks.
 * Results are read from widgets found by object name, from the shared ProgramState, and from the
 * records of the fake player, sound effects, shell and message boxes. Whatever the window reads
 * while it is built must be in place before createWindow. Many tests run a table of cases, and
 * SCOPED_TRACE names the one that failed.
 */
#include "main_fixture.h"
#include "on_hide.h"

#include "platform/ui/browser.h"
#include "platform/ui/click_label.h"
#include "platform/ui/list_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picture_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// These containers lie on the same place in the frame, so an expected list with one name also
// checks that the other three are hidden.
const char* const kContainers[] = {"单词强化容器", "课文学习容器", "入门基础容器", "本课知识容器"};

class MainWindowTest : public MainWindowFixture
{
protected:
    // Relies on isVisibleTo through isShown, so it also works on a window that has not been shown
    // yet.
    QStringList shownContainers() const
    {
        QStringList shown;
        for (const char* name : kContainers)
            if (isShown(name))
                shown << QString::fromUtf8(name);
        return shown;
    }

    // First column of a list from top to bottom. A list that is not found gives an empty result,
    // just like a list without rows.
    QStringList column0(const char* listName) const
    {
        QStringList texts;
        const auto* list = control<platform::ListView>(listName);
        for (int row = 0; list && row < list->rowCount(); ++row)
            texts << list->cell(row, 0);
        return texts;
    }

    QString browserPath() const { return control<platform::Browser>("swf播放器")->currentPath(); }
    // A navigation plays this sound once, so counting it tells how often the window was reset.
    QString shutter() const { return path("\\效果\\快门.wav"); }
};

// The frame's origin is half the difference of the sizes: (1024 - 882) / 2 = 71 and (738 - 684) /
// 2 = 27. A window smaller than the frame gives a negative origin, as (800 - 882) / 2 = -41, so
// the frame sticks out on both sides.
TEST_F(MainWindowTest, FrameStaysCentredOnEverySizeChange)
{
    struct Case
    {
        int width, height, left, top;
    };
    const Case cases[] = {
        {1024, 738, 71, 27},  {1280, 994, 199, 155},
        {800, 570, -41, -57}, {1025, 739, 71, 27}, // 71.5 and 27.5 truncated
        {801, 571, -40, -56},                      // -40.5 and -56.5 truncated toward zero
    };
    createWindow().show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        window->resize(c.width, c.height);
        QCoreApplication::processEvents();
        // The expected origins hold only for the size asked for, so the test ends if the window
        // did not take it.
        ASSERT_EQ(window->size(), QSize(c.width, c.height));
        EXPECT_EQ(control("主容器")->geometry(), QRect(c.left, c.top, 882, 684));
    }
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsFileShowsDefaultLessonAndWritesNothing)
{
    QDir(root()).mkpath("setting"); // a write would succeed here, so none must be tried
    // Values other than the defaults, set before the window is built: the defaults found below
    // must come from the start of the window, not from a fresh ProgramState.
    state.RepeatCount = 7;
    state.RedoWrongOnly = 1;
    createWindow();

    EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson1  家庭问候");
    EXPECT_EQ(state.LessonName, "Lesson1  家庭问候");
    EXPECT_EQ(state.LessonIndex, "Lesson1");
    EXPECT_EQ(state.RepeatCount, 1);
    EXPECT_EQ(state.RedoWrongOnly, 0);
    EXPECT_EQ(state.PlayMode, 0);
    EXPECT_EQ(state.CurrentSoundName, "");
    EXPECT_EQ(state.RecallMode, "");
    EXPECT_EQ(state.QuizModeCode, "");
    EXPECT_EQ(state.FlashPagePath, "");
    EXPECT_EQ(state.QuizSetId, "");
    EXPECT_EQ(state.QuestionCount, 0);
    EXPECT_EQ(state.QuestionIndex, 0);
    EXPECT_FALSE(QFile::exists(settingsPath()));
    // Also rules out a file written under another name.
    EXPECT_TRUE(QDir(root() + "/setting").isEmpty());
    EXPECT_EQ(effects.played, QStringList{shutter()});

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The size follows the screen the test runs on. A screen of 1920x1080 gives a window of
    // 1920x1050 with the frame at (519, 183).
    EXPECT_EQ(window->geometry(), QRect(0, 0, screen.width(), screen.height() - 30));
    EXPECT_EQ(control("主容器")->pos(),
              QPoint(centredOrigin(screen.width(), 882), centredOrigin(screen.height() - 30, 684)));

    const auto* bar = control<platform::NavigationBar>("主菜单");
    EXPECT_EQ(bar->selectedGroup(), 0);
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
    EXPECT_TRUE(isShown("单词强化显示框"));
    EXPECT_TRUE(isShown("全文学习选项框"));
    EXPECT_FALSE(isShown("句子跟读容器"));
    EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));

    // The web engine waits for the first Flash page; the first page shown needs none.
    window->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(control<platform::Browser>("swf播放器")->hasEngine());
}

TEST_F(MainWindowTest, StartAndLessonChangeTakeTheLessonFromTheSettingsFile)
{
    // A failed ASSERT inside a helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    // Without a settings file the lesson is Lesson1. Its sentences are the first and third rows of
    // the table, so the list has to pick by lesson and keep the table's order.
    EXPECT_EQ(column0("全文强化列表显示框"), (QStringList{"はじめまして。", "どうぞよろしく。"}));

    auto* bar = control<platform::NavigationBar>("主菜单");
    auto* repeatChoice = control<QComboBox>("朗读次数组合框");
    // Move the page, the mark on the bar and the repeat count away from their start values, so
    // that the refresh has something to put back. Navigate is called directly here, so the bar is
    // set by hand.
    window->Navigate(2, 1);
    bar->setSelectedGroup(2);
    bar->setSelectedItem(1);
    repeatChoice->setCurrentIndex(2);
    state.RepeatCount = 3;
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson3  在饭店"));
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", "Lesson3"));
    // Forget the sounds of the start and of Navigate, so that only the refresh is counted.
    effects.played.clear();

    window->RefreshLessonFromSettings();

    EXPECT_EQ(state.LessonName, "Lesson3  在饭店");
    EXPECT_EQ(state.LessonIndex, "Lesson3");
    EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson3  在饭店");
    EXPECT_EQ(state.RepeatCount, 1);
    EXPECT_EQ(repeatChoice->currentText(), "1");
    EXPECT_EQ(effects.played, QStringList{shutter()});
    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
    // The three rows of Lesson3 alone: the list is filled anew, not added to.
    EXPECT_EQ(column0("全文强化列表显示框"),
              (QStringList{"いただきます。", "ごちそうさま。", "おやすみなさい。"}));
    EXPECT_EQ(bar->selectedGroup(), 0);
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
}

// Leaves traces of an earlier page before each item, then checks what is reset, what is shown and
// what is left alone. The cases share one window, so each also starts from the page of the case
// before.
TEST_F(MainWindowTest, EveryItemResetsTheWindowAndShowsItsOwnPage)
{
    struct Case
    {
        int group, item;
        const char* container;
        QStringList shownInside;
        QStringList hiddenInside;
        QString recallMode;
        QString playedOnArrival = {}; // only the sentence page plays at once
    };
    const QStringList studyList = {"单词强化显示框", "单词强化列表显示框"};
    const Case cases[] = {
        // The basic text, checked at start, goes into the text list.
        {0,
         0,
         "单词强化容器",
         {"单词强化显示框", "全文学习选项框", "全文强化列表显示框"},
         {"单词强化列表显示框", "句子跟读容器"},
         ""},
        {0,
         1,
         "单词强化容器",
         {"句子跟读容器", "逐句跟读声音播放按钮"},
         {"单词强化显示框"},
         "",
         "\\music\\Lesson1\\k0101.mp3"},
        {0,
         2,
         "单词强化容器",
         studyList,
         {"全文学习选项框", "全文强化列表显示框", "句子跟读容器"},
         "单词回想"},
        {0,
         3,
         "单词强化容器",
         studyList,
         {"全文学习选项框", "全文强化列表显示框", "句子跟读容器"},
         "发音回想"},
        {0,
         4,
         "单词强化容器",
         studyList,
         {"全文学习选项框", "全文强化列表显示框", "句子跟读容器"},
         "中文回想"},
        {1, 0, "课文学习容器", {"练习容器", "练习声音播放按钮"}, {}, ""},
        {1, 1, "课文学习容器", {"练习容器"}, {"练习声音播放按钮"}, ""},
        {1, 2, "课文学习容器", {"练习容器"}, {"练习声音播放按钮"}, ""},
        {2, 0, "本课知识容器", {"swf播放器"}, {}, ""},
        {2, 3, "本课知识容器", {"swf播放器"}, {}, ""},
        {3, 1, "入门基础容器", {}, {}, ""},
        {3, 4, "入门基础容器", {}, {}, ""},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    // The items of group 3 store their topic in a settings file in this folder.
    QDir(root()).mkpath("setting");
    createWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.group << "," << c.item);
        // Leave something running from the page before.
        state.PlayMode = 1;
        // A marker that no page sets: the three recall pages replace it, the other items must
        // leave it.
        state.RecallMode = "x";
        player.open("before.mp3");
        player.play();
        // Taken after the setup above, so that the differences below belong to the navigation
        // alone.
        const qsizetype shuttersBefore = effects.played.size();
        const int stopsBefore = player.stopCount;
        const qsizetype playsBefore = player.played.size();

        // The items of group 3 open a modal dialog, which would keep a plain Navigate from
        // returning.
        navigateClosingDialog(c.group, c.item);

        EXPECT_EQ(effects.played.size(), shuttersBefore + 1);
        EXPECT_EQ(effects.played.last(), shutter());
        EXPECT_GT(player.stopCount, stopsBefore);
        EXPECT_EQ(state.PlayMode, 0);
        // Comparing all that was played since then rules out extra recordings. The sentence page's
        // file is made of the lesson index and the sound of its first sentence, Lesson1 and k0101.
        EXPECT_EQ(player.played.mid(playsBefore),
                  c.playedOnArrival.isEmpty() ? QStringList() : QStringList{path(c.playedOnArrival)});
        EXPECT_EQ(shownContainers(), QStringList{QString::fromUtf8(c.container)});
        for (const QString& name : c.shownInside)
            EXPECT_TRUE(isShown(name.toUtf8())) << name.toStdString() << " hidden";
        for (const QString& name : c.hiddenInside)
            EXPECT_FALSE(isShown(name.toUtf8())) << name.toStdString() << " shown";
        EXPECT_EQ(state.RecallMode, c.recallMode.isEmpty() ? "x" : c.recallMode);
        // Group 2 loads a page of its own into the browser; the other groups set it back to the
        // first picture.
        if (c.group != 2) {
            EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
        }
    }
}

TEST_F(MainWindowTest, TitlePicturesAndQuizModesFollowTheItem)
{
    struct Case
    {
        int group, item;
        const char* pictureBox;
        QString file;
        QString quizModeCode;
    };
    const Case cases[] = {
        {0, 0, "单词强化标题图片框", "全文学习.jpg", ""},
        {0, 2, "单词强化标题图片框", "单词回想.jpg", ""},
        {0, 3, "单词强化标题图片框", "发音回想.jpg", ""},
        {0, 4, "单词强化标题图片框", "中文回想.jpg", ""},
        // The first quiz's caption says 辩, its picture's name 辨.
        {1, 0, "练习标题图片框", "听读音辨日文.gif", "音选日"},
        {1, 1, "练习标题图片框", "按译文选日文.gif", "日选中"},
        {1, 2, "练习标题图片框", "按日文选译文.gif", "中选日"},
    };
    // The width identifies the picture: the seven files are written 20 to 26 pixels wide in the
    // order of the cases. The second loop counts from 20 again, so both loops must walk the table
    // in the same order.
    int width = 20;
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(writePicture(c.file, width++));
    createWindow();
    width = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Emptied for each case, so that a code left by an earlier one cannot pass. The items of
        // group 0 must leave it empty.
        state.QuizModeCode.clear();
        window->Navigate(c.group, c.item);
        EXPECT_EQ(control<platform::PictureBox>(c.pictureBox)->picture().width(), width++);
        EXPECT_EQ(state.QuizModeCode, c.quizModeCode);
    }
}

TEST_F(MainWindowTest, LessonKnowledgePagesJoinIndexAndFileWithoutSeparator)
{
    struct Case
    {
        QString lessonIndex;
        int item;
        QString flashPagePath;
    };
    // The lesson index is put straight before the file name, so Lesson12 and yfjs.swf give
    // Lesson12yfjs.swf, and an empty index leaves yfjs.swf alone.
    const Case cases[] = {
        {"Lesson1", 0, "\\flash\\Lesson1yingyongkewen.swf"},
        {"Lesson12", 1, "\\flash\\Lesson12yfjs.swf"},
        {"Lesson1", 2, "\\flash\\Lesson1biaoda.swf"},
        {"Lesson1", 3, "\\flash\\Lesson1zhuanlan.swf"},
        {"", 1, "\\flash\\yfjs.swf"},
    };
    createWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flashPagePath.toStdString());
        // Set in the state without a refresh, since Navigate takes the index from there on each
        // call.
        state.LessonIndex = c.lessonIndex;
        window->Navigate(2, c.item);
        EXPECT_EQ(state.FlashPagePath, c.flashPagePath);
        // The state keeps the path with backslashes and without the program directory, while the
        // browser has the full path with forward slashes.
        EXPECT_EQ(browserPath(), root() + QString(c.flashPagePath).replace('\\', '/'));

        // Leaving blanks the browser inside its hidden container.
        window->Navigate(1, 1);
        EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
        EXPECT_FALSE(isShown("本课知识容器"));
    }
}

TEST_F(MainWindowTest, IntroItemsStoreTheTopicThatTheIntroWindowReads)
{
    // The stored topics are texts of their own, not the captions of the bar: the first is written
    // with 与 here and with 和 in the menu.
    const QStringList topics = {"日语文字与书写", "日语的发音", "声调与语调", "要注意的发音", "入门基础练习"};
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson2  自我介绍"));
    createWindow();
    for (int item = 0; item < topics.size(); ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(navigateClosingDialog(3, item), "IntroLessonsWindow");
        EXPECT_EQ(readSettings("入门基础", "当前选项"), topics[item]);
        EXPECT_EQ(shownContainers(), QStringList{"入门基础容器"});
    }
    // The topic goes into another section of the same file, and the lesson stored before must
    // survive that.
    EXPECT_EQ(readSettings("课程选择", "课程名称"), "Lesson2  自我介绍");
}

TEST_F(MainWindowTest, PairsTheBarDoesNotHaveResetAndShowOnlyTheGroupsCommonPart)
{
    struct Case
    {
        int group, item;
        QStringList shownContainers;
    };
    // The first four pairs are one past the last item of their group, such as item 5 where group 0
    // ends at 4. The last names a group that does not exist, so no container is shown.
    const Case cases[] = {
        {0, 5, {"单词强化容器"}},
        {1, 3, {"课文学习容器"}},
        {2, 4, {"本课知识容器"}},
        {3, 5, {"入门基础容器"}},
        {4, 0, {}},
    };
    // With the folder in place a stray write would succeed, and the check for the file at the end
    // would find it.
    QDir(root()).mkpath("setting");
    createWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.group << "," << c.item);
        // Values that no item sets, so that any change to them shows.
        state.FlashPagePath = "\\flash\\before.swf";
        state.QuizModeCode = "before";
        const qsizetype shuttersBefore = effects.played.size();
        window->Navigate(c.group, c.item);
        EXPECT_EQ(effects.played.size(), shuttersBefore + 1);
        EXPECT_EQ(shownContainers(), c.shownContainers);
        EXPECT_FALSE(isShown("单词强化显示框"));
        EXPECT_FALSE(isShown("句子跟读容器"));
        EXPECT_FALSE(isShown("练习容器"));
        EXPECT_EQ(state.FlashPagePath, "\\flash\\before.swf");
        EXPECT_EQ(state.QuizModeCode, "before");
        EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
    }
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

// Covers the whole way from the mouse to the page: the bar reports the clicked item and the window
// navigates to it.
TEST_F(MainWindowTest, ChoosingABarItemNavigates)
{
    createWindow().show();
    auto* bar = control<platform::NavigationBar>("主菜单");
    QTest::mouseClick(bar->bandButton(1), Qt::LeftButton);
    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"}); // opening a band chooses nothing
    QTest::mouseClick(bar->itemButton(1, 2), Qt::LeftButton);
    EXPECT_EQ(shownContainers(), QStringList{"课文学习容器"});
    EXPECT_EQ(state.QuizModeCode, "中选日");
    EXPECT_EQ(bar->selectedItem(), 2);
}

TEST_F(MainWindowTest, FormPlacesTheFrameThePagesAndTheHiddenPanel)
{
    struct Case
    {
        const char* name;
        const char* kind;
        const char* parent;
        // Relative to the parent. A null rectangle means that the place is not compared.
        QRect geometry;
        int isHidden; // -1: the navigation decides
    };
    const Case cases[] = {
        {"主容器", "platform::PictureBox", "MainWindow", {}, 0}, // placed by the centring
        {"主菜单", "platform::NavigationBar", "主容器", {8, 127, 164, 520}, 0},
        {"最小化按钮", "platform::ImageButton", "主容器", {816, 9, 26, 18}, 0},
        {"退出软件按钮", "platform::ImageButton", "主容器", {848, 9, 26, 18}, 0},
        {"课程选择按钮", "platform::ImageButton", "主容器", {8, 92, 100, 28}, 0},
        {"Tallowby按钮", "platform::ImageButton", "主容器", {744, 92, 126, 28}, 0},
        {"课程显示标签", "platform::ClickLabel", "主容器", {336, 98, 304, 16}, 0},
        {"单词强化容器", "platform::PictureBox", "主容器", {179, 123, 696, 525}, -1},
        {"课文学习容器", "platform::PictureBox", "主容器", {179, 123, 696, 525}, -1},
        {"入门基础容器", "platform::PictureBox", "主容器", {179, 123, 696, 525}, -1},
        {"本课知识容器", "platform::PictureBox", "主容器", {179, 123, 696, 525}, -1},
        {"单词强化显示框", "StudyListPage", "单词强化容器", {0, 0, 696, 525}, -1},
        {"句子跟读容器", "SentenceFollowPage", "单词强化容器", {0, 0, 696, 525}, -1},
        {"练习容器", "QuizPage", "课文学习容器", {0, 0, 696, 525}, -1},
        {"swf播放器", "platform::Browser", "本课知识容器", {5, 7, 683, 510}, 0},
        {"图片框1", "platform::PictureBox", "MainWindow", {920, 256, 560, 360}, 1},
        {"分组框1", "QGroupBox", "图片框1", {}, 1},
    };
    createWindow();
    EXPECT_EQ(window->windowTitle(), "Corvanta");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QWidget* widget = control(c.name);
        ASSERT_NE(widget, nullptr);
        // inherits goes by the class names in the meta-object and accepts derived classes, so a
        // class that loses its Q_OBJECT macro would fail here.
        EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        if (!c.geometry.isNull()) {
            EXPECT_EQ(widget->geometry(), c.geometry);
        }
        if (c.isHidden >= 0) {
            // isHidden tells only of the widget itself, not of its parents: the browser counts as
            // not hidden while its container is closed.
            EXPECT_EQ(widget->isHidden(), c.isHidden == 1);
        }
    }
    // Nothing of the hidden panel is ever seen, also once the window is.
    window->show();
    EXPECT_FALSE(isShown("图片框1"));
    EXPECT_FALSE(isShown("逐句跟读顺序列表框"));
    const auto* advanceTimer = control<QTimer>("逐句跟读自动下一题时钟");
    ASSERT_NE(advanceTimer, nullptr);
    EXPECT_EQ(advanceTimer->parent(), control("分组框1"));

    const auto* title = control<QLabel>("课程显示标签");
    // families gives the names asked for, not the font found, so this also holds on a machine
    // without that font.
    EXPECT_EQ(title->font().families().value(0), "新宋体");
}

TEST_F(MainWindowTest, StartReadsEachLessonKeyWithItsOwnDefault)
{
    struct Case
    {
        QString storedName, storedIndex; // empty: not in the file
        QString lessonName, lessonIndex;
        QStringList basicText;
    };
    const QStringList lesson1 = {"はじめまして。", "どうぞよろしく。"};
    const QStringList lesson3 = {"いただきます。", "ごちそうさま。", "おやすみなさい。"};
    // The title follows the stored name and the sentences follow the stored index. A file with
    // only the name of Lesson3 therefore gives that title above the sentences of Lesson1.
    const Case cases[] = {
        {"", "", "Lesson1  家庭问候", "Lesson1", lesson1},
        {"", "Lesson3", "Lesson1  家庭问候", "Lesson3", lesson3},
        {"Lesson3  在饭店", "", "Lesson3  在饭店", "Lesson1", lesson1},
        {"Lesson3  在饭店", "Lesson3", "Lesson3  在饭店", "Lesson3", lesson3},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE((c.storedName + "|" + c.storedIndex).toStdString());
        // The file and the state outlive the window of the case before, so both are put back to
        // empty.
        QFile::remove(settingsPath());
        if (!c.storedName.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", c.storedName));
        }
        if (!c.storedIndex.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", c.storedIndex));
        }
        state = ProgramState();
        // The new window is built before the assignment in createWindow destroys the old one, so
        // for a moment both use the same state and services.
        createWindow();
        EXPECT_EQ(state.LessonName, c.lessonName);
        EXPECT_EQ(state.LessonIndex, c.lessonIndex);
        EXPECT_EQ(control<QLabel>("课程显示标签")->text(), c.lessonName);
        EXPECT_EQ(column0("全文强化列表显示框"), c.basicText);
    }
}

// Opens the course dialog with its button, selects the second course and presses one of the
// dialog's buttons. The OK button must refresh the main window while the dialog is still there;
// the other two must leave window, state and settings file as they were.
TEST_F(MainWindowTest, CourseDialogOkRefreshesTheWindowWhileOpenAndCancelLeavesItAlone)
{
    struct Case
    {
        const char* button;
        QString title;
        QStringList basicText;
        qsizetype shuttersWhileOpen;
        qsizetype clicksInDialog; // the button's own sound
    };
    const Case cases[] = {
        {"确定按钮", "Lesson3  在饭店", {"いただきます。", "ごちそうさま。", "おやすみなさい。"}, 1, 1},
        {"取消按钮", "Lesson1  家庭问候", {"はじめまして。", "どうぞよろしく。"}, 0, 1},
        {"退出软件按钮", "Lesson1  家庭问候", {"はじめまして。", "どうぞよろしく。"}, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    QDir(root()).mkpath("setting");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QFile::remove(settingsPath());
        createWindow().show();
        // A refresh goes back to the first page, so starting from another one lets the container
        // at the end tell whether a refresh took place.
        window->Navigate(2, 1);
        const qsizetype shuttersBefore = effects.played.count(shutter());
        const QString click = path("\\效果\\click.wav");
        // No count can be -1, so a callback that stops early is not taken for one that heard no
        // click.
        qsizetype clicksInDialog = -1;

        // What the main window shows at the moment the dialog goes away.
        QString titleWhileOpen;
        QStringList textWhileOpen;
        qsizetype shuttersWhileOpen = -1;
        bool hasRun = false;
        // The click on the course button returns only once the dialog has closed. The work inside
        // the dialog is therefore queued before it and runs in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // A failed ASSERT leaves only the lambda; hasRun then stays false and ends the test
            // after the dialog.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), window.get());
            auto* list = dialog->findChild<platform::ListView*>("课程列表框");
            ASSERT_NE(list, nullptr);
            // The second course, Lesson3. It is selected for the cancelling buttons too, so that
            // they have a choice to discard.
            list->setCurrentItem(list->topLevelItem(1));
            // Reads the main window as the dialog hides. A refresh made only after the dialog had
            // closed would still show the old title and sentences here.
            auto* spy = new OnHide(dialog, [&] {
                titleWhileOpen = control<QLabel>("课程显示标签")->text();
                textWhileOpen = column0("全文强化列表显示框");
                shuttersWhileOpen = effects.played.count(shutter()) - shuttersBefore;
            });
            dialog->installEventFilter(spy);
            hasRun = true;
            // Counting starts inside the dialog, which leaves out the sound of the button that
            // opened it.
            const qsizetype clicksBefore = effects.played.count(click);
            // Searched for below the dialog, because the main window has a button named 退出软件按钮
            // too.
            QTest::mouseClick(dialog->findChild<QWidget*>(QString::fromUtf8(c.button)), Qt::LeftButton);
            clicksInDialog = effects.played.count(click) - clicksBefore;
        });
        QTest::mouseClick(control("课程选择按钮"), Qt::LeftButton);

        ASSERT_TRUE(hasRun);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(titleWhileOpen, c.title);
        EXPECT_EQ(textWhileOpen, c.basicText);
        EXPECT_EQ(shuttersWhileOpen, c.shuttersWhileOpen);
        EXPECT_EQ(clicksInDialog, c.clicksInDialog);
        // The same number as at the hiding of the dialog: no further refresh follows it.
        EXPECT_EQ(effects.played.count(shutter()) - shuttersBefore, c.shuttersWhileOpen);
        EXPECT_EQ(state.LessonName, c.title);
        if (c.shuttersWhileOpen > 0) {
            EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
        } else {
            EXPECT_EQ(shownContainers(), QStringList{"本课知识容器"});
            EXPECT_FALSE(QFile::exists(settingsPath()));
        }
    }
}

TEST_F(MainWindowTest, FrameAndSentencePageButtonsPlayTheirClickWhenPressed)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Navigate(0, 1);
    // Arriving on the sentence page has already played a recording, so the buttons are measured
    // against this count.
    const qsizetype recordingsPlayed = player.played.size();
    for (const char* name : {"最小化按钮", "退出软件按钮", "课程选择按钮", "Tallowby按钮",
                             "逐句跟读声音播放按钮", "逐句跟读上一题", "逐句跟读下一题"}) {
        SCOPED_TRACE(name);
        effects.played.clear();
        QWidget* button = control(name);
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(effects.played, QStringList{path("\\效果\\click.wav")});
        // Released off the button: the press alone is what sounds, and nothing runs.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-10, -10));
        EXPECT_EQ(effects.played.size(), 1);
    }
    // The buttons act on a full click, so a press released elsewhere must end nothing, start
    // nothing and play no recording.
    EXPECT_TRUE(endCodes.isEmpty());
    EXPECT_TRUE(shell.started.isEmpty());
    EXPECT_EQ(player.played.size(), recordingsPlayed);

    // Before any effect has started the sound output, the two buttons that
    // end the program stay silent rather than start it.
    effects.isOutputReady = false;
    for (const auto& [name, isHeard] : {std::pair{"最小化按钮", true}, {"退出软件按钮", false},
                                        {"课程选择按钮", true}, {"Tallowby按钮", false}}) {
        SCOPED_TRACE(name);
        effects.played.clear();
        QWidget* button = control(name);
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-10, -10));
        EXPECT_EQ(effects.played.size(), isHeard ? 1 : 0);
    }
}

TEST_F(MainWindowTest, HandOverStartsTheCompanionOfTheProgramDirectoryAndEndsWhateverTheShellSays)
{
    for (const bool isStarted : {true, false}) {
        SCOPED_TRACE(isStarted ? "companion started" : "companion missing");
        ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
        // The answer of the fake shell. With either one the database is closed, the program ends
        // with code 0 and no message appears.
        shell.result = isStarted;
        shell.started.clear();
        endCodes.clear();
        createWindow().show();
        // Opened on purpose: the later check that the connection is closed would prove nothing
        // otherwise.
        ASSERT_TRUE(window->connection().open(path("\\pic\\lianxi\\dc.bmp")));

        QTest::mouseClick(control("Tallowby按钮"), Qt::LeftButton);

        // The record holds the folder and the program, so the companion is started by its plain
        // name in the program directory.
        EXPECT_EQ(shell.started, QStringList{root() + "|Tallowby.exe"});
        EXPECT_FALSE(window->connection().isOpen());
        EXPECT_EQ(endCodes, QList<int>{0});
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(MainWindowTest, ExitClosesTheDatabaseAndEndsWithoutStartingAnything)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow().show();
    ASSERT_TRUE(window->connection().open(path("\\pic\\lianxi\\dc.bmp")));

    QTest::mouseClick(control("退出软件按钮"), Qt::LeftButton);

    EXPECT_FALSE(window->connection().isOpen());
    EXPECT_EQ(endCodes, QList<int>{0});
    EXPECT_TRUE(shell.started.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, MinimiseKeepsPageListsAndPlayback)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow().show();
    // A recall page, whose list holds the one word of Lesson1.
    window->Navigate(0, 4);
    const QStringList words = column0("单词强化列表显示框");
    ASSERT_EQ(words, QStringList{"家族"});
    // Something has to be playing, so that a stop on minimising or restoring would show in the
    // player's state.
    player.open(path("\\music\\Lesson1\\w0101.mp3"));
    player.play();
    // Only shutters are counted, because pressing the minimise button adds a click to the record.
    const qsizetype shutters = effects.played.count(shutter());

    QTest::mouseClick(control("最小化按钮"), Qt::LeftButton);
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    window->showNormal();

    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
    EXPECT_TRUE(isShown("单词强化列表显示框"));
    EXPECT_EQ(column0("单词强化列表显示框"), words);
    EXPECT_EQ(state.RecallMode, "中文回想");
    EXPECT_EQ(player.state(), platform::MediaPlayer::Playing);
    EXPECT_EQ(effects.played.count(shutter()), shutters);
}

TEST_F(MainWindowTest, LessonTitleShowsAsTypedEvenWhenItLooksLikeMarkup)
{
    // As rich text the first two would lose their tags, merge their double blanks and turn the
    // entity into a single character. The last is an ordinary title.
    const QString titles[] = {"<b>Lesson2</b>  在车站", "<i>课</i>  a &amp; b", "Lesson1  家庭问候"};
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", title));
        createWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* label = control<QLabel>("课程显示标签");
        // text returns the stored string whatever the text format is, so only the comparison of
        // pixels below tells what is seen.
        EXPECT_EQ(label->text(), title);

        // What the learner sees is every character of the title, tags and blanks included.
        QLabel typed(title);
        // The reference label is fixed to plain text and takes the rest from the real one, so that
        // only the treatment of the text can make the images differ.
        typed.setTextFormat(Qt::PlainText);
        typed.setFont(label->font());
        typed.setPalette(label->palette());
        typed.setAlignment(label->alignment());
        typed.resize(label->size());
        QImage seen(label->size(), QImage::Format_RGB32);
        QImage expected(label->size(), QImage::Format_RGB32);
        seen.fill(Qt::white);
        expected.fill(Qt::white);
        // Without DrawWindowBackground among the flags the window background is left out, and both
        // texts are drawn over the white filled in above.
        label->render(&seen, {}, {}, QWidget::DrawChildren);
        typed.render(&expected, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(seen, expected);
    }
}

} // namespace
