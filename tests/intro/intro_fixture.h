#pragma once

// The main window's program directory with the demo course's "\flash\" folder
// and the real web engine, so the introductory window plays the course's own
// pages in the real browser.

#include "intro/intro_lessons_window.h"
#include "main/main_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#ifndef CORVANTA_DEMO_BUILT
#define CORVANTA_DEMO_BUILT 0
#endif

class IntroFixture : public MainWindowFixture
{
protected:
    IntroFixture()
    {
        services.runtimeDir = QStringLiteral(CORVANTA_PROGRAM_DIR "/runtime");
        QDir(root()).mkpath("setting");
        QFile::link(QStringLiteral(CORVANTA_PROGRAM_DIR "/flash"), root() + "/flash");
    }

    void SetUp() override
    {
        if (!CORVANTA_DEMO_BUILT)
            GTEST_SKIP() << "the demo course is not built";
        ASSERT_TRUE(QFileInfo(path("\\flash\\kandu.swf")).isFile());
    }

    void storeTopic(const QString& topic) { writeSettings("入门基础", "当前选项", topic); }

    // A window for the introductory window to open over, shown and active
    // as the main window is when the learner chooses a topic.
    static void showActive(QWidget& parent)
    {
        parent.resize(900, 700);
        parent.show();
        parent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }
};

// Runs `whileOpen` on every IntroLessonsWindow once it is shown and active;
// whileOpen must close it (a window it leaves open fails the test and is
// closed). Notes whether the window was the application's modal window.
// Stops watching when it goes out of scope.
class OpenWindowWatch
{
public:
    explicit OpenWindowWatch(std::function<void(IntroLessonsWindow&)> whileOpen)
        : m_whileOpen(std::move(whileOpen))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { handleShownWindow(); });
        m_timer.start();
    }

    int openings = 0;
    bool isModal = false; // of the last window

private:
    void handleShownWindow()
    {
        QPointer<IntroLessonsWindow> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<IntroLessonsWindow*>(widget); window && window->isVisible())
                shown = window;
        if (shown.isNull() || shown == m_handled)
            return;
        shown->activateWindow(); // as a window manager does with a new window
        if (!QTest::qWaitForWindowActive(shown))
            return;
        m_handled = shown;
        ++openings;
        isModal = QApplication::activeModalWidget() == shown;
        m_whileOpen(*shown);
        if (!QTest::qWaitFor([&] { return shown.isNull() || !shown->isVisible(); }, 5000)) {
            ADD_FAILURE() << "the window stayed open";
            shown->reject();
        }
    }

    std::function<void(IntroLessonsWindow&)> m_whileOpen;
    QPointer<IntroLessonsWindow> m_handled;
    QTimer m_timer;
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
