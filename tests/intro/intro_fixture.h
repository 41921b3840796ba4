#pragma once

// A program directory in a temporary folder whose "\flash\" folder is the demo
// course's, so the window plays the course's own pages in the real browser.
// The services the window does not use are the usual doubles.

#include "fake_media_player.h"
#include "fakes.h"
#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#ifndef CORVANTA_DEMO_BUILT
#define CORVANTA_DEMO_BUILT 0
#endif

class IntroFixture : public ::testing::Test
{
protected:
    IntroFixture()
        : services{platform::ProgramDir(m_dir.path()),
                   &player,
                   &effects,
                   &messages,
                   &shell,
                   QStringLiteral(CORVANTA_PROGRAM_DIR "/runtime")}
    {
        QDir(root()).mkpath("setting");
        QFile::link(QStringLiteral(CORVANTA_PROGRAM_DIR "/flash"), root() + "/flash");
    }

    void SetUp() override
    {
        if (!CORVANTA_DEMO_BUILT)
            GTEST_SKIP() << "the demo course is not built";
        ASSERT_TRUE(QFileInfo(path("\\flash\\kandu.swf")).isFile());
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return services.dir.path(relative); }

    void storeTopic(const QString& topic)
    {
        ASSERT_TRUE(
            platform::SettingsFile(path("\\setting\\setting.ini")).write("入门基础", "当前选项", topic));
    }

    FakeMediaPlayer player;
    FakeSoundEffects effects;
    FakeMessageBoxes messages;
    FakeShell shell;
    ProgramState state;

private:
    QTemporaryDir m_dir; // before services, which name it

public:
    Services services;
};

namespace screen {

// The demo pages are drawn on paper of this colour; the browser's empty page is white.
inline const QColor kPaper(0xf4, 0xee, 0xdf);
inline const QColor kWhite(0xff, 0xff, 0xff);

inline bool isNear(QColor a, QColor b)
{
    constexpr int kTolerance = 8; // well inside paper's distance from white
    return qAbs(a.red() - b.red()) <= kTolerance && qAbs(a.green() - b.green()) <= kTolerance &&
           qAbs(a.blue() - b.blue()) <= kTolerance;
}

inline double shareOf(const QImage& picture, QColor color)
{
    int near = 0;
    int all = 0;
    for (int y = 0; y < picture.height(); y += 9)
        for (int x = 0; x < picture.width(); x += 9, ++all)
            near += isNear(picture.pixelColor(x, y), color) ? 1 : 0;
    return all == 0 ? 0 : double(near) / all;
}

// A movie page: most of the browser is the page's paper; optionally one that
// looks different from `other`, the page shown before.
inline bool showsMovie(QWidget& browser, const QImage& other = {}, QImage* shown = nullptr)
{
    return QTest::qWaitFor(
        [&] {
            const QImage picture = browser.grab().toImage();
            if (shareOf(picture, kPaper) <= 0.5 || picture == other)
                return false;
            if (shown)
                *shown = picture;
            return true;
        },
        60000);
}

// The empty page: nothing but white.
inline bool showsEmptyPage(QWidget& browser)
{
    return QTest::qWaitFor([&] { return shareOf(browser.grab().toImage(), kWhite) == 1.0; }, 60000);
}

} // namespace screen
