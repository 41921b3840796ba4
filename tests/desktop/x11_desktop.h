#pragma once

// The test's own connection to the X server its windows are on: what the
// window manager reads and writes about a window, and the learner's mouse
// through the server's test extension, so that presses and moves come to the
// programs as a real mouse's do. Xlib stays behind this header: its macros
// clash with Qt's names.

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

// Polls `isDone`, handling events, while the deadline lasts; the deadline only
// bounds a failing run.
bool waitFor(const std::function<bool()>& isDone, int ms = 30000);

class X11Desktop
{
public:
    using WindowId = unsigned long;

    // The minimum and maximum sizes of WM_NORMAL_HINTS; empty when not given.
    struct SizeHints
    {
        std::optional<QSize> minimum;
        std::optional<QSize> maximum;
    };

    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // An EWMH window manager announces itself on the root window.
    bool hasWindowManager();
    // Left, right, top and bottom of the frame the window manager put around
    // the window; none before it manages the window, or without one.
    std::optional<QList<long>> frameExtents(WindowId window);
    std::optional<SizeHints> normalHints(WindowId window);
    // Where the window lies on the screen, as the server has it.
    QRect geometry(WindowId window);
    // The viewable client windows of process `pid`: the window manager's list
    // of clients with one, the root's children without.
    QList<WindowId> windowsOf(qint64 pid);

    void moveTo(QPoint at);
    // Each press begins a gesture of its own: it waits until the one before
    // is past the double-click interval, as a hand that aims anew does, so
    // that the programs never take it for the second click of the last.
    void press();
    void release();
    void click(QPoint at);

private:
    QList<long> cardinals(WindowId window, const char* name, unsigned long type);

    void* m_display; // Display*
    QElapsedTimer m_sinceLastPress;
};
