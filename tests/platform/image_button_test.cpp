/*
 * Presses and releases a mouse button on a shown ImageButton, with a fake sound player recording
 * what it is asked to play. Each table row sets the enabled state, mouse button, sound and output
 * state, then states the sounds and clicks expected. Sound and click are judged separately, since
 * either can occur without the other.
 */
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
        // These defaults describe the ordinary situation, so only rows about the output state
        // spell them out.
        platform::ImageButton::SoundOutput output = platform::ImageButton::SoundOutput::MayStart;
        bool isOutputRunning = true;
    };
    using Output = platform::ImageButton::SoundOutput;
    // In the last row MustBeRunning meets an output that is not running: the sound is dropped, but
    // the click still counts.
    const Case cases[] = {
        {"left press", true, Qt::LeftButton, "/p/click.wav", {"/p/click.wav"}, 1},
        {"right press", true, Qt::RightButton, "/p/click.wav", {}, 0},
        {"disabled", false, Qt::LeftButton, "/p/click.wav", {}, 0},
        {"no sound of its own", true, Qt::LeftButton, "", {}, 1},
        {"first sound of the run", true, Qt::LeftButton, "/p/click.wav", {"/p/click.wav"}, 1, Output::MayStart,
         false},
        {"program's last, output running", true, Qt::LeftButton, "/p/click.wav", {"/p/click.wav"}, 1,
         Output::MustBeRunning},
        {"program's last, no output yet", true, Qt::LeftButton, "/p/click.wav", {}, 1, Output::MustBeRunning,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSoundEffects effects;
        effects.isOutputReady = c.isOutputRunning;
        platform::ImageButton button;
        button.resize(40, 20);
        button.setPressSound(&effects, c.sound, c.output);
        button.setEnabled(c.isEnabled);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);

        QTest::mousePress(&button, c.button);
        // Checking here ties the sound to the press; the same check after the release catches a
        // second play.
        EXPECT_EQ(effects.played, c.played) << "on press, before the release";
        QTest::mouseRelease(&button, c.button);

        EXPECT_EQ(effects.played, c.played);
        EXPECT_EQ(clicked.size(), c.clicks);
    }
}

} // namespace
