#include "main_fixture.h"

#include "platform/ui/browser.h"
#include "platform/ui/click_label.h"
#include "platform/ui/list_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picture_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

const char* const kContainers[] = {"单词强化容器", "课文学习容器", "入门基础容器", "本课知识容器"};

class MainWindowTest : public MainWindowFixture
{
protected:
    QStringList shownContainers() const
    {
        QStringList shown;
        for (const char* name : kContainers)
            if (isShown(name))
                shown << QString::fromUtf8(name);
        return shown;
    }

    QStringList column0(const char* listName) const
    {
        QStringList texts;
        const auto* list = control<platform::ListView>(listName);
        for (int row = 0; list && row < list->rowCount(); ++row)
            texts << list->cell(row, 0);
        return texts;
    }

    QString browserPath() const { return control<platform::Browser>("swf播放器")->currentPath(); }
    QString shutter() const { return path("\\效果\\快门.wav"); }
};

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
        ASSERT_EQ(window->size(), QSize(c.width, c.height));
        EXPECT_EQ(control("主容器")->geometry(), QRect(c.left, c.top, 882, 684));
    }
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsFileShowsDefaultLessonAndWritesNothing)
{
    QDir(root()).mkpath("setting"); // a write would succeed here, so none must be tried
    state.RepeatCount = 7;
    state.RedoWrongOnly = 1;
    createWindow();

    EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson1  家庭问候");
    EXPECT_EQ(state.LessonName, "Lesson1  家庭问候");
    EXPECT_EQ(state.LessonIndex, "Lesson1");
    EXPECT_EQ(state.RepeatCount, 1);
    EXPECT_EQ(state.RedoWrongOnly, 0);
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(QDir(root() + "/setting").isEmpty());
    EXPECT_EQ(effects.played, QStringList{shutter()});

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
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
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    EXPECT_EQ(column0("全文强化列表显示框"), (QStringList{"はじめまして。", "どうぞよろしく。"}));

    auto* bar = control<platform::NavigationBar>("主菜单");
    auto* repeatChoice = control<QComboBox>("朗读次数组合框");
    window->Navigate(2, 1);
    bar->setSelectedGroup(2);
    bar->setSelectedItem(1);
    repeatChoice->setCurrentIndex(2);
    state.RepeatCount = 3;
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson3  在饭店"));
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", "Lesson3"));
    effects.played.clear();

    window->RefreshLessonFromSettings();

    EXPECT_EQ(state.LessonName, "Lesson3  在饭店");
    EXPECT_EQ(state.LessonIndex, "Lesson3");
    EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson3  在饭店");
    EXPECT_EQ(state.RepeatCount, 1);
    EXPECT_EQ(repeatChoice->currentText(), "1");
    EXPECT_EQ(effects.played, QStringList{shutter()});
    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
    EXPECT_EQ(column0("全文强化列表显示框"),
              (QStringList{"いただきます。", "ごちそうさま。", "おやすみなさい。"}));
    EXPECT_EQ(bar->selectedGroup(), 0);
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
}

TEST_F(MainWindowTest, EveryItemResetsTheWindowAndShowsItsOwnPage)
{
    struct Case
    {
        int group, item;
        const char* container;
        QStringList shownInside;
        QStringList hiddenInside;
        QString recallMode;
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
        {0, 1, "单词强化容器", {"句子跟读容器", "逐句跟读声音播放按钮"}, {"单词强化显示框"}, ""},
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
    QDir(root()).mkpath("setting");
    createWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.group << "," << c.item);
        // Leave something running from the page before.
        state.PlayMode = 1;
        state.RecallMode = "x";
        player.open("before.mp3");
        player.play();
        const qsizetype shuttersBefore = effects.played.size();
        const int stopsBefore = player.stopCount;

        window->Navigate(c.group, c.item);

        EXPECT_EQ(effects.played.size(), shuttersBefore + 1);
        EXPECT_EQ(effects.played.last(), shutter());
        EXPECT_GT(player.stopCount, stopsBefore);
        EXPECT_EQ(state.PlayMode, 0);
        EXPECT_EQ(shownContainers(), QStringList{QString::fromUtf8(c.container)});
        for (const QString& name : c.shownInside)
            EXPECT_TRUE(isShown(name.toUtf8())) << name.toStdString() << " hidden";
        for (const QString& name : c.hiddenInside)
            EXPECT_FALSE(isShown(name.toUtf8())) << name.toStdString() << " shown";
        EXPECT_EQ(state.RecallMode, c.recallMode.isEmpty() ? "x" : c.recallMode);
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
    int width = 20;
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(writePicture(c.file, width++));
    createWindow();
    width = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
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
        state.LessonIndex = c.lessonIndex;
        window->Navigate(2, c.item);
        EXPECT_EQ(state.FlashPagePath, c.flashPagePath);
        EXPECT_EQ(browserPath(), root() + QString(c.flashPagePath).replace('\\', '/'));

        // Leaving blanks the browser inside its hidden container.
        window->Navigate(1, 1);
        EXPECT_EQ(browserPath(), path("\\flash\\1.jpg"));
        EXPECT_FALSE(isShown("本课知识容器"));
    }
}

TEST_F(MainWindowTest, IntroItemsStoreTheTopicThatTheIntroWindowReads)
{
    const QStringList topics = {"日语文字与书写", "日语的发音", "声调与语调", "要注意的发音", "入门基础练习"};
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson2  自我介绍"));
    createWindow();
    for (int item = 0; item < topics.size(); ++item) {
        SCOPED_TRACE(item);
        window->Navigate(3, item);
        EXPECT_EQ(readSettings("入门基础", "当前选项"), topics[item]);
        EXPECT_EQ(shownContainers(), QStringList{"入门基础容器"});
    }
    EXPECT_EQ(readSettings("课程选择", "课程名称"), "Lesson2  自我介绍");
}

TEST_F(MainWindowTest, PairsTheBarDoesNotHaveResetAndShowOnlyTheGroupsCommonPart)
{
    struct Case
    {
        int group, item;
        QStringList shownContainers;
    };
    const Case cases[] = {
        {0, 5, {"单词强化容器"}},
        {1, 3, {"课文学习容器"}},
        {2, 4, {"本课知识容器"}},
        {3, 5, {"入门基础容器"}},
        {4, 0, {}},
    };
    QDir(root()).mkpath("setting");
    createWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.group << "," << c.item);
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

TEST_F(MainWindowTest, HandOverStartsTheCompanionOfTheProgramDirectoryAndEndsWhateverTheShellSays)
{
    for (const bool isStarted : {true, false}) {
        SCOPED_TRACE(isStarted ? "companion started" : "companion missing");
        ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
        shell.result = isStarted;
        shell.started.clear();
        endCodes.clear();
        createWindow().show();
        ASSERT_TRUE(window->connection().open(path("\\pic\\lianxi\\dc.bmp")));

        QTest::mouseClick(control("Tallowby按钮"), Qt::LeftButton);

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
    window->Navigate(0, 4);
    const QStringList words = column0("单词强化列表显示框");
    ASSERT_EQ(words, QStringList{"家族"});
    player.open(path("\\music\\Lesson1\\w0101.mp3"));
    player.play();
    const qsizetype shutters = effects.played.size();

    QTest::mouseClick(control("最小化按钮"), Qt::LeftButton);
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    window->showNormal();

    EXPECT_EQ(shownContainers(), QStringList{"单词强化容器"});
    EXPECT_TRUE(isShown("单词强化列表显示框"));
    EXPECT_EQ(column0("单词强化列表显示框"), words);
    EXPECT_EQ(state.RecallMode, "中文回想");
    EXPECT_EQ(player.state(), platform::MediaPlayer::Playing);
    EXPECT_EQ(effects.played.size(), shutters);
}

} // namespace
