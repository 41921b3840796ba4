#include "platform/ui/image_button.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

TEST(ImageButtonTest, LeftPressOfAnEnabledButtonPlaysItsOwnSoundOnce)
{
    struct Case
    {
        const char* what;
        bool isEnabled;
        Qt::MouseButton button;
        QString sound;
        QStringList played;
        int clicks;
    };
    const Case cases[] = {
        {"left press", true, Qt::LeftButton, "/p/click.wav", {"/p/click.wav"}, 1},
        {"right press", true, Qt::RightButton, "/p/click.wav", {}, 0},
        {"disabled", false, Qt::LeftButton, "/p/click.wav", {}, 0},
        {"no sound of its own", true, Qt::LeftButton, "", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSoundEffects effects;
        platform::ImageButton button;
        button.resize(40, 20);
        button.setPressSound(&effects, c.sound);
        button.setEnabled(c.isEnabled);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);

        QTest::mousePress(&button, c.button);
        EXPECT_EQ(effects.played, c.played) << "on press, before the release";
        QTest::mouseRelease(&button, c.button);

        EXPECT_EQ(effects.played, c.played);
        EXPECT_EQ(clicked.size(), c.clicks);
    }
}

} // namespace
