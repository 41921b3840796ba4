#include "intro/intro_lessons_window.h"
#include "intro_fixture.h"
#include "main/main_window.h"
#include "platform/ui/browser.h"
#include "platform/ui/image_button.h"
#include "platform/ui/navigation_bar.h"
#include "process_tree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

#include <functional>
#include <memory>

// A click made through the X server's test extension at a place of the
// screen, as a learner's mouse makes it; false without that extension.
bool clickOnScreen(QPoint at);

namespace {

class IntroNavigationTest : public IntroFixture
{
};

TEST_F(IntroNavigationTest, EachIntroItemStoresItsTopicAndOpensTheWindowOverTheMainWindow)
{
    struct Case
    {
        int item;
        const char* topic;
        const char* panel;
        QString page;
    };
    const Case cases[] = {
        // The bar says 和, the stored topic 与.
        {0, "日语文字与书写", "日语文字与书写容器", "\\flash\\riyudehanzi.swf"},
        {1, "日语的发音", "日语的发音容器", "\\flash\\wushiyin.swf"},
        {2, "声调与语调", "声调和语调容器", "\\flash\\shengdiao.swf"},
        {3, "要注意的发音", "要注意的发音容器", "\\flash\\diyizu.swf"},
        {4, "入门基础练习", "练习容器", "\\flash\\kandu.swf"},
    };
    MainWindow& main = createWindow();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* bar = main.findChild<platform::NavigationBar*>("主菜单");
    QTest::mouseClick(bar->bandButton(3), Qt::LeftButton);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        struct
        {
            QString topic;
            bool isModal = false;
            bool isMainWindowBlocked = false;
            QWidget* parent = nullptr;
            bool isIntroPageShown = false;
            bool isPanelShown = false;
            QString page;
        } seen;
        OpenWindowWatch watch([&](IntroLessonsWindow& window) {
            seen.topic = readSettings("入门基础", "当前选项");
            seen.isModal = window.isModal();
            seen.parent = window.parentWidget();
            seen.isIntroPageShown = main.findChild<QWidget*>("入门基础容器")->isVisible();
            seen.isPanelShown = window.findChild<QWidget*>(c.panel)->isVisible();
            seen.page = window.swf播放器->currentPath();
            EXPECT_TRUE(screen::showsMovie(*window.swf播放器));
            // The main window takes no clicks meanwhile (through the window system,
            // which knows of modality): no second navigation starts.
            // A window that is not modal fails below; its click would open another and hang.
            if (QApplication::activeModalWidget() == &window) {
                const qsizetype effectsBefore = effects.played.size();
                const QAbstractButton* other = bar->itemButton(3, (c.item + 1) % 5);
                QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {},
                                  other->mapTo(&main, other->rect().center()));
                seen.isMainWindowBlocked = effects.played.size() == effectsBefore;
            }
            QTest::mouseClick(window.退出软件按钮, Qt::LeftButton);
        });

        // Returns once the window has been closed.
        QTest::mouseClick(bar->itemButton(3, c.item), Qt::LeftButton);

        EXPECT_EQ(watch.openings, 1);
        EXPECT_EQ(seen.topic, c.topic);
        EXPECT_TRUE(seen.isModal);
        EXPECT_TRUE(watch.isModal);
        EXPECT_TRUE(seen.isMainWindowBlocked);
        EXPECT_EQ(seen.parent, &main);
        EXPECT_TRUE(seen.isIntroPageShown);
        EXPECT_TRUE(seen.isPanelShown);
        EXPECT_EQ(seen.page, path(c.page));
        EXPECT_TRUE(main.findChildren<IntroLessonsWindow*>().isEmpty());
        // Back on the empty introductory page, the main browser blank in its hidden page.
        EXPECT_TRUE(main.findChild<QWidget*>("入门基础容器")->isVisible());
        EXPECT_FALSE(main.findChild<QWidget*>("本课知识容器")->isVisible());
        EXPECT_EQ(main.findChild<platform::Browser*>("swf播放器", Qt::FindChildrenRecursively)->currentPath(),
                  path("\\flash\\1.jpg"));
        EXPECT_EQ(state.FlashPagePath, c.page);
    }
}

// A page shown in the window stays the one the next unknown topic shows, and
// a lesson-knowledge page chosen afterwards takes over.
TEST_F(IntroNavigationTest, TheLastPageIsSharedWithTheLessonKnowledgePages)
{
    MainWindow& main = createWindow();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    {
        OpenWindowWatch watch([](IntroLessonsWindow& window) {
            QTest::mouseClick(window.findChild<QRadioButton*>("第二组单选框"), Qt::LeftButton, {},
                              QPoint(8, 8));
            window.CloseIntroWindow();
        });
        main.Navigate(3, 3);
    }
    EXPECT_EQ(state.FlashPagePath, "\\flash\\dierzu.swf");
    main.Navigate(2, 1);
    EXPECT_EQ(state.FlashPagePath, "\\flash\\Lesson1yfjs.swf");
}

// Waits until the page has been left for the empty one.
bool settlesOnEmptyPage(platform::Browser& browser)
{
    return QTest::qWaitFor(
        [&] {
            const QWidget* view = browser.engineWidget();
            return view && view->property("url").toUrl() == QUrl(QStringLiteral("about:blank"));
        },
        60000);
}

// A page file that is no movie shows the empty page in both browsers, never
// the player's own error panel with its details.
TEST_F(IntroNavigationTest, AFileThatIsNoMovieShowsTheEmptyPageInBothBrowsers)
{
    // The course's own pages make way for a folder of broken ones, with a
    // blank page of colour so that the browser starts from something else.
    ASSERT_TRUE(QFile::remove(root() + "/flash"));
    ASSERT_TRUE(QDir(root()).mkpath("flash"));
    QImage blank(683, 510, QImage::Format_RGB32);
    blank.fill(QColor(0x30, 0x60, 0xd0));
    ASSERT_TRUE(blank.save(path("\\flash\\1.jpg")));
    for (const char* page : {"\\flash\\Lesson1yfjs.swf", "\\flash\\wushiyin.swf"}) {
        QFile file(path(QString::fromUtf8(page)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie\n");
    }

    MainWindow& main = createWindow();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* bar = main.findChild<platform::NavigationBar*>("主菜单");

    {
        SCOPED_TRACE("语法解释");
        QTest::mouseClick(bar->bandButton(2), Qt::LeftButton);
        QTest::mouseClick(bar->itemButton(2, 1), Qt::LeftButton);
        auto* browser = main.findChild<platform::Browser*>("swf播放器");
        ASSERT_EQ(browser->currentPath(), path("\\flash\\Lesson1yfjs.swf"));
        EXPECT_TRUE(settlesOnEmptyPage(*browser));
        EXPECT_TRUE(screen::showsEmptyPage(*browser));
    }
    {
        SCOPED_TRACE("日语的发音");
        bool isEmpty = false;
        OpenWindowWatch watch([&](IntroLessonsWindow& window) {
            EXPECT_EQ(window.swf播放器->currentPath(), path("\\flash\\wushiyin.swf"));
            isEmpty = settlesOnEmptyPage(*window.swf播放器) && screen::showsEmptyPage(*window.swf播放器);
            QTest::mouseClick(window.退出软件按钮, Qt::LeftButton);
        });
        QTest::mouseClick(bar->bandButton(3), Qt::LeftButton);
        QTest::mouseClick(bar->itemButton(3, 1), Qt::LeftButton);
        EXPECT_EQ(watch.openings, 1);
        EXPECT_TRUE(isEmpty);
    }
}

// Each opening makes a new window with its own page in the web engine; the
// closing must give the engine's processes and memory back.
TEST_F(IntroNavigationTest, TwentyOpeningsLeaveNoWebEngineProcessOrMemoryBehind)
{
    constexpr int kOpenings = 20;
    ASSERT_NO_FATAL_FAILURE(storeTopic("日语的发音"));
    QWidget parent;
    ASSERT_NO_FATAL_FAILURE(showActive(parent));

    const auto renderers = [] { return process_tree::countOfPageProcesses(process_tree::descendantsOf()); };
    QList<qsizetype> renderersWhileOpen;
    QList<qsizetype> processesAfter;
    QList<long> memoryAfterKb;
    for (int opening = 0; opening < kOpenings; ++opening) {
        SCOPED_TRACE(opening);
        OpenWindowWatch watch([&](IntroLessonsWindow& window) {
            EXPECT_TRUE(screen::showsMovie(*window.swf播放器));
            renderersWhileOpen << renderers();
            QTest::mouseClick(window.退出软件按钮, Qt::LeftButton);
        });
        OpenIntroLessonsWindow(&parent, state, services);
        ASSERT_EQ(watch.openings, 1);
        // The page's renderer ends some time after its window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return renderers() == 0; }, 20000));
        processesAfter << process_tree::descendantsOf().size();
        // Freed heap goes back to the system first, so that only what is still held counts.
        malloc_trim(0);
        memoryAfterKb << process_tree::treePrivateKb();
    }
    for (const qsizetype count : renderersWhileOpen)
        EXPECT_GE(count, 1); // the movie did run in a renderer of its own
    // The engine's shared processes (zygote, GPU) stay for the next opening and no more come.
    EXPECT_LE(processesAfter.last(), processesAfter.first()) << processesAfter.size();
    // Once the engine has warmed up, a closed window leaves no lasting growth
    // behind: a window that stayed alive would keep megabytes of its own each
    // time. Single figures swing by megabytes, so means are compared. Private
    // memory only: shares of the engine's libraries change with whatever else
    // runs on the machine.
    const auto meanKb = [&](qsizetype from) {
        long sum = 0;
        for (qsizetype i = from; i < from + 5; ++i)
            sum += memoryAfterKb[i];
        return sum / 5;
    };
    QStringList figures;
    for (const long kb : memoryAfterKb)
        figures << QString::number(kb);
    EXPECT_LT(meanKb(kOpenings - 5) - meanKb(2), 40 * 1024)
        << "memory after each closing (kB): " << figures.join(' ').toStdString();
}

// The window's drawing surface is ready for the web engine before the window
// is first shown: a click that comes while the first lesson-knowledge page
// opens reaches the window, rather than one the X server drops as it goes.
TEST_F(IntroNavigationTest, AClickRightAfterTheFirstFlashPageOpensActs)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no native window to lose on the " << QGuiApplication::platformName().toStdString()
                     << " platform";
    MainWindow& main = createWindow();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const WId window = main.winId();
    auto* bar = main.findChild<platform::NavigationBar*>("主菜单");
    QTest::mouseClick(bar->bandButton(2), Qt::LeftButton);
    const auto centre = [](const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); };
    // The open band's items find their places once the bar has laid them out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->itemButton(2, 2)->isVisible(); }));
    QTest::qWait(50);
    const qsizetype effectsBefore = effects.played.size();

    // The second click comes while the program is still opening the first
    // page: the X server queues it for the window as it was.
    if (!clickOnScreen(centre(bar->itemButton(2, 1))))
        GTEST_SKIP() << "the X server has no test extension";
    QTest::qSleep(100);
    clickOnScreen(centre(bar->itemButton(2, 2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.FlashPagePath == "\\flash\\Lesson1biaoda.swf"; }, 10000));
    EXPECT_EQ(effects.played.size(), effectsBefore + 2);
    EXPECT_EQ(main.winId(), window);
    EXPECT_TRUE(screen::showsMovie(*main.findChild<platform::Browser*>("swf播放器")));
}

} // namespace

#ifdef CORVANTA_HAS_XTEST
// Last in the file: Xlib's macros would clash with names above.
#include <X11/Xlib.h>

// libXtst's calls; its header is not always installed with the library.
extern "C" {
int XTestFakeMotionEvent(Display* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(Display* display, unsigned int button, Bool isPress, unsigned long delay);
}

bool clickOnScreen(QPoint at)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, 30);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
#else
bool clickOnScreen(QPoint)
{
    return false;
}
#endif
