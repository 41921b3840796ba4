#include "intro/intro_lessons_window.h"
#include "intro_fixture.h"
#include "platform/ui/browser.h"
#include "platform/ui/image_button.h"
#include "platform/ui/picture_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

struct Radio
{
    const char* name;
    const char* caption;
    const char* page;
};

struct Panel
{
    const char* name;
    const char* topic;
    std::vector<Radio> radios; // left to right
};

// The form, as the learner meets it.
const std::vector<Panel>& expectedPanels()
{
    static const std::vector<Panel> panels = {
        {"日语文字与书写容器",
         "日语文字与书写",
         {{"日语的文字单选框", "日语的文字", "\\flash\\riyudehanzi.swf"},
          {"假名的笔顺单选框", "假名的笔顺", "\\flash\\jiamingbishun.swf"},
          {"假名的由来单选框", "假名的由来", "\\flash\\jiamingyoulai.swf"},
          {"日语汉字单选框", "日语汉字", "\\flash\\riyuhanzi.swf"},
          {"长音的书写方法单选框", "长音的书写方法", "\\flash\\changyinsx.swf"},
          {"标点符号单选框", "标点符号", "\\flash\\biaodian.swf"}}},
        {"日语的发音容器",
         "日语的发音",
         {{"五十音图单选框", "五十音图", "\\flash\\wushiyin.swf"},
          {"元音单选框", "元音", "\\flash\\yuanyin.swf"},
          {"辅音单选框", "辅音", "\\flash\\fuyin.swf"},
          {"拗音单选框", "拗音", "\\flash\\aoyin.swf"},
          {"拨音单选框", "拨音、促音、长音", "\\flash\\bccy.swf"},
          {"外来词单选框", "外来词专用音节", "\\flash\\wailai.swf"}}},
        {"声调和语调容器",
         "声调与语调",
         {{"声调单选框", "声调", "\\flash\\shengdiao.swf"}, {"语调单选框", "语调", "\\flash\\yudiao.swf"}}},
        {"要注意的发音容器",
         "要注意的发音",
         {{"第一组单选框", "第一组", "\\flash\\diyizu.swf"},
          {"第二组单选框", "第二组", "\\flash\\dierzu.swf"}}},
        {"练习容器",
         "入门基础练习",
         {{"看读单选框", "看读", "\\flash\\kandu.swf"},
          {"听选单选框", "听选", "\\flash\\tingxuan.swf"},
          {"组合五十音图单选框", "组合五十音图", "\\flash\\zuhewushiyin.swf"},
          {"分组练习单选框", "分组练习", "\\flash\\fenzulianxi.swf"}}},
    };
    return panels;
}

// A text property of an X11 window, as the window manager reads it.
QByteArray windowProperty(xcb_connection_t* connection, xcb_window_t window, const char* name)
{
    const auto atomCookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (atom == nullptr)
        return "<no atom>";
    const auto cookie =
        xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::free(atom);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return "<unreadable>";
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

class IntroLessonsWindowTest : public IntroFixture
{
protected:
    // Built, shown and active, the way the learner meets it.
    IntroLessonsWindow& openWindow()
    {
        introWindow = std::make_unique<IntroLessonsWindow>(state, services);
        introWindow->show();
        introWindow->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(introWindow.get()));
        return *introWindow;
    }

    template <typename T = QWidget> T* control(const char* name) const
    {
        return introWindow->findChild<T*>(QString::fromUtf8(name));
    }

    QStringList shownPanels() const
    {
        QStringList shown;
        for (const Panel& panel : expectedPanels())
            if (const QWidget* widget = control(panel.name); widget && widget->isVisible())
                shown << QString::fromUtf8(panel.name);
        return shown;
    }

    QStringList checkedRadios() const
    {
        QStringList checked;
        for (const QRadioButton* radio : introWindow->findChildren<QRadioButton*>())
            if (radio->isChecked() && radio->isVisible())
                checked << radio->objectName();
        return checked;
    }

    platform::Browser& browser() const { return *control<platform::Browser>("swf播放器"); }

    std::unique_ptr<IntroLessonsWindow> introWindow;
};

TEST_F(IntroLessonsWindowTest, FormHoldsTheFivePanelsOnOneSpotWithTheirRadios)
{
    openWindow();
    EXPECT_EQ(introWindow->size(), QSize(850, 680));
    EXPECT_TRUE(introWindow->isModal());
    EXPECT_EQ(introWindow->windowTitle(), QString());
    // Its own header and close button, and no frame of the desktop's around them.
    EXPECT_TRUE(introWindow->windowFlags() & Qt::FramelessWindowHint);

    struct Place
    {
        const char* name;
        QRect geometry;
    };
    const Place places[] = {
        {"图片框1", {0, 0, 850, 680}},
        {"透明标签1", {184, 8, 384, 16}},
        {"退出软件按钮", {820, 5, 26, 18}},
        {"swf播放器", {13, 61, 825, 600}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const QWidget* widget = control(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), place.geometry);
        EXPECT_TRUE(widget->isVisible());
    }

    const auto* hint = control<QLabel>("透明标签1");
    EXPECT_EQ(hint->textFormat(), Qt::PlainText);
    EXPECT_FALSE(hint->text().contains("Adobe")); // the pages play without a separate player
    EXPECT_LE(QFontMetrics(hint->font()).horizontalAdvance(hint->text()), 384);

    for (const Panel& panel : expectedPanels()) {
        SCOPED_TRACE(panel.name);
        const QWidget* widget = control(panel.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), control("图片框1"));
        EXPECT_EQ(widget->geometry(), QRect(16, 30, 640, 28));

        QList<QRadioButton*> radios = widget->findChildren<QRadioButton*>();
        std::sort(radios.begin(), radios.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        ASSERT_EQ(radios.size(), qsizetype(panel.radios.size()));
        for (size_t i = 0; i < panel.radios.size(); ++i) {
            SCOPED_TRACE(panel.radios[i].name);
            EXPECT_EQ(radios[i]->objectName(), QString::fromUtf8(panel.radios[i].name));
            EXPECT_EQ(radios[i]->text(), QString::fromUtf8(panel.radios[i].caption));
            EXPECT_EQ(radios[i]->isChecked(), i == 0);
            EXPECT_TRUE(radios[i]->autoExclusive());
            EXPECT_TRUE(QRect(QPoint(), widget->size()).contains(radios[i]->geometry()));
        }
    }
}

// Qt would put the program's name into an empty title; a taskbar or window list
// must show nothing but the blank the window system is given for an empty caption.
TEST_F(IntroLessonsWindowTest, TitleBarShowsTheEmptyCaption)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr)
        GTEST_SKIP() << "no X11 title bar on the " << QGuiApplication::platformName().toStdString()
                     << " platform";
    openWindow();
    const auto id = static_cast<xcb_window_t>(introWindow->winId());
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        SCOPED_TRACE(property);
        EXPECT_EQ(windowProperty(x11->connection(), id, property), QByteArray(" "));
    }
}

TEST_F(IntroLessonsWindowTest, OpensOnTheStoredTopicWithItsFirstPage)
{
    struct Case
    {
        const char* topic; // null: no topic stored
        const char* panel;
        const char* radio;
        QString page;
    };
    const Case cases[] = {
        {"日语文字与书写", "日语文字与书写容器", "日语的文字单选框", "\\flash\\riyudehanzi.swf"},
        {"日语的发音", "日语的发音容器", "五十音图单选框", "\\flash\\wushiyin.swf"},
        {"声调与语调", "声调和语调容器", "声调单选框", "\\flash\\shengdiao.swf"},
        {"要注意的发音", "要注意的发音容器", "第一组单选框", "\\flash\\diyizu.swf"},
        {"入门基础练习", "练习容器", "看读单选框", "\\flash\\kandu.swf"},
        {nullptr, "练习容器", "看读单选框", "\\flash\\kandu.swf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic ? c.topic : "no topic stored");
        if (c.topic)
            ASSERT_NO_FATAL_FAILURE(storeTopic(QString::fromUtf8(c.topic)));
        else
            QFile::remove(path("\\setting\\setting.ini"));
        state.FlashPagePath = "\\flash\\Lesson1yfjs.swf";

        openWindow();
        EXPECT_EQ(state.IntroTopic, c.topic ? QString::fromUtf8(c.topic) : "入门基础练习");
        EXPECT_EQ(shownPanels(), QStringList{QString::fromUtf8(c.panel)});
        EXPECT_EQ(checkedRadios(), QStringList{QString::fromUtf8(c.radio)});
        EXPECT_EQ(state.FlashPagePath, c.page);
        EXPECT_EQ(browser().currentPath(), path(c.page));
        if (!c.topic) {
            EXPECT_TRUE(screen::showsMovie(browser()));
        }
        introWindow.reset();
    }
    // The window only reads the topic.
    EXPECT_FALSE(QFile::exists(path("\\setting\\setting.ini")));
}

// Every page of every topic: a click on its radio shows it, and the movie
// plays, each looking different from the one before. Each panel's first
// radio is checked already, so its click is the click on the checked radio,
// which shows its page again (after an empty page here).
TEST_F(IntroLessonsWindowTest, EveryRadioShowsItsOwnPage)
{
    for (const Panel& panel : expectedPanels()) {
        SCOPED_TRACE(panel.topic);
        ASSERT_NO_FATAL_FAILURE(storeTopic(QString::fromUtf8(panel.topic)));
        openWindow();
        QImage previous;
        for (const Radio& radio : panel.radios) {
            SCOPED_TRACE(radio.name);
            if (previous.isNull()) {
                browser().navigate(path("\\flash\\none.swf"));
                ASSERT_TRUE(screen::showsEmptyPage(browser()));
            }
            state.FlashPagePath.clear();

            auto* button = control<QRadioButton>(radio.name);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));

            EXPECT_TRUE(button->isChecked());
            EXPECT_EQ(checkedRadios(), QStringList{QString::fromUtf8(radio.name)});
            EXPECT_EQ(state.FlashPagePath, QString::fromUtf8(radio.page));
            EXPECT_EQ(browser().currentPath(), path(QString::fromUtf8(radio.page)));
            EXPECT_TRUE(screen::showsMovie(browser(), previous, &previous));
        }
        introWindow.reset();
    }
}

TEST_F(IntroLessonsWindowTest, AnUnknownTopicShowsNoPanelAndThePageShownBefore)
{
    struct Case
    {
        const char* name;
        QString flashPagePath;
        bool isMovie;
    };
    const Case cases[] = {
        {"a lesson-knowledge page before", "\\flash\\Lesson1yfjs.swf", true},
        {"no page since the start", "", false},
        {"a page that is missing", "\\flash\\Lesson9yfjs.swf", false},
    };
    // The navigation bar's caption, with 和 where the topic has 与.
    ASSERT_NO_FATAL_FAILURE(storeTopic("日语文字和书写"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.FlashPagePath = c.flashPagePath;
        openWindow();
        EXPECT_EQ(shownPanels(), QStringList());
        EXPECT_EQ(checkedRadios(), QStringList());
        EXPECT_EQ(state.FlashPagePath, c.flashPagePath);
        EXPECT_EQ(browser().currentPath(), path(c.flashPagePath));
        // Never a listing of the program directory or an error page.
        EXPECT_TRUE(c.isMovie ? screen::showsMovie(browser()) : screen::showsEmptyPage(browser()));
        introWindow.reset();
    }
}

// The two ways out end the modal loop and destroy the window; the page
// shown last stays in FlashPagePath for the lesson-knowledge pages.
TEST_F(IntroLessonsWindowTest, EveryWayOutClosesAndDestroysTheWindow)
{
    struct Case
    {
        const char* name;
        std::function<void(IntroLessonsWindow&)> leave;
    };
    const Case cases[] = {
        {"close button", [](IntroLessonsWindow& w) { QTest::mouseClick(w.退出软件按钮, Qt::LeftButton); }},
        {"title bar", [](IntroLessonsWindow& w) { w.close(); }},
    };
    ASSERT_NO_FATAL_FAILURE(storeTopic("声调与语调"));
    QWidget parent;
    ASSERT_NO_FATAL_FAILURE(showActive(parent));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<IntroLessonsWindow> opened;
        OpenWindowWatch watch([&](IntroLessonsWindow& window) {
            opened = &window;
            EXPECT_TRUE(screen::showsMovie(*window.swf播放器));
            QTest::mouseClick(window.findChild<QRadioButton*>("语调单选框"), Qt::LeftButton, {},
                              QPoint(8, 8));
            c.leave(window);
        });
        OpenIntroLessonsWindow(&parent, state, services);

        EXPECT_EQ(watch.openings, 1);
        EXPECT_TRUE(opened.isNull());
        EXPECT_TRUE(parent.findChildren<IntroLessonsWindow*>().isEmpty());
        EXPECT_EQ(state.FlashPagePath, "\\flash\\yudiao.swf");
    }
}

// Escape is no way out: the window stays open, on the window and while the
// learner is in a Flash exercise page, until its close button is clicked. The
// player in a page keeps the keys it is given, so Escape there could end the
// window only through a shortcut, which acts as the key is pressed; a key a
// page leaves unused comes back to the window as in the first case.
TEST_F(IntroLessonsWindowTest, EscapeLeavesTheWindowOpen)
{
    struct Case
    {
        const char* name;
        std::function<QWidget*(IntroLessonsWindow&)> focus; // gives the widget that has the keys
    };
    const Case cases[] = {
        {"on the window", [](IntroLessonsWindow& w) -> QWidget* { return &w; }},
        {"in the page",
         [](IntroLessonsWindow& w) {
             QWidget* page = w.swf播放器->engineWidget();
             QTest::mouseClick(page->focusProxy() ? page->focusProxy() : page, Qt::LeftButton);
             QWidget* focus = QApplication::focusWidget();
             return w.swf播放器->isAncestorOf(focus) ? focus : nullptr;
         }},
    };
    ASSERT_NO_FATAL_FAILURE(storeTopic("声调与语调"));
    QWidget parent;
    ASSERT_NO_FATAL_FAILURE(showActive(parent));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stayedOpen = false;
        OpenWindowWatch watch([&](IntroLessonsWindow& window) {
            ASSERT_TRUE(screen::showsMovie(*window.swf播放器));
            QWidget* focus = c.focus(window);
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, Qt::Key_Escape);
            QCoreApplication::processEvents();
            stayedOpen = window.isVisible() && QApplication::activeModalWidget() == &window;
            QTest::mouseClick(window.退出软件按钮, Qt::LeftButton);
        });
        OpenIntroLessonsWindow(&parent, state, services);

        EXPECT_EQ(watch.openings, 1);
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(parent.findChildren<IntroLessonsWindow*>().isEmpty());
    }
}

} // namespace
