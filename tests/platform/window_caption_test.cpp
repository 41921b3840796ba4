#include "platform/ui/window_caption.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// What the window system is given as the title of a shown window, also after
// the window has been made anew by a change of its flags.
TEST(WindowCaption, EmptyCaptionNeverBecomesTheProgramsName)
{
    struct Case
    {
        const char* name;
        QString caption;
        QString desktopTitle;
    };
    const Case cases[] = {
        {"empty", {}, u" "_s},
        {"own caption", u"课程选择"_s, u"课程选择"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        platform::setCaption(window, c.caption);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.windowTitle(), c.caption);
        EXPECT_EQ(window.windowHandle()->title(), c.desktopTitle);

        window.setWindowFlags(window.windowFlags() ^ Qt::WindowStaysOnTopHint);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.windowHandle()->title(), c.desktopTitle);

        platform::setCaption(window, c.caption.isEmpty() ? u"课程选择"_s : QString());
        EXPECT_EQ(window.windowHandle()->title(), c.caption.isEmpty() ? u"课程选择"_s : u" "_s);
    }
}

} // namespace
