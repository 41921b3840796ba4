/*
 * Asks the X server directly, over a connection separate from Qt's, about windows of any process,
 * and plays the mouse through XTest. Window manager properties are read through cardinals(), which
 * gives an empty list for whatever is missing or fails, so callers judge by the list's size. The
 * queries and mouse calls use the connection unchecked, so isOpen() must be true first. waitFor()
 * runs Qt's events between its polls, which lets windows of the test's own process react.
 */
#include "x11_desktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

// After Qt's headers, which Xlib's macros would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

Display* display(void* handle)
{
    return static_cast<Display*>(handle);
}

} // namespace

bool waitFor(const std::function<bool()>& isDone, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (isDone())
            return true;
        // Returns early when no events are pending, so the sleep below keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    // One last look, so a condition met during the final round still counts; with ms = 0 this is
    // the only check.
    return isDone();
}

// A null result is kept and reported by isOpen(). The error handler set here holds for the whole
// process, not just this connection.
X11Desktop::X11Desktop() : m_display(XOpenDisplay(nullptr))
{
    // Windows of the programs come and go while they are looked at: asking
    // after one just gone fails that request, which Xlib's own handler would
    // make the end of the test process. A failed request reads as nothing.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

X11Desktop::~X11Desktop()
{
    if (m_display != nullptr)
        XCloseDisplay(display(m_display));
}

bool X11Desktop::hasWindowManager()
{
    return !cardinals(DefaultRootWindow(display(m_display)), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).isEmpty();
}

std::optional<QList<long>> X11Desktop::frameExtents(WindowId window)
{
    // A frameless managed window gives four zeros, which stays distinct from a property not set
    // yet.
    const QList<long> values = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    return values.size() == 4 ? std::optional(values) : std::nullopt;
}

std::optional<X11Desktop::SizeHints> X11Desktop::normalHints(WindowId window)
{
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display(m_display), window, &hints, &supplied) == 0)
        return std::nullopt;
    SizeHints sizes;
    // Only flagged fields were supplied; without the check an absent minimum would read as 0 x 0.
    if (hints.flags & PMinSize)
        sizes.minimum = QSize(hints.min_width, hints.min_height);
    if (hints.flags & PMaxSize)
        sizes.maximum = QSize(hints.max_width, hints.max_height);
    return sizes;
}

QRect X11Desktop::geometry(WindowId window)
{
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to the root. A client at (0, 24) in a borderless
    // frame at (100, 100) gives (100, 124).
    if (!XGetWindowAttributes(display(m_display), window, &attributes) ||
        !XTranslateCoordinates(display(m_display), window, DefaultRootWindow(display(m_display)), 0, 0, &x, &y,
                               &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

QList<X11Desktop::WindowId> X11Desktop::windowsOf(qint64 pid)
{
    Display* x = display(m_display);
    QList<WindowId> candidates;
    // A window manager may wrap clients in frames, so the root's children need not be the clients
    // themselves.
    if (hasWindowManager()) {
        for (long client : cardinals(DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW))
            candidates << static_cast<WindowId>(client);
    } else {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                candidates << children[i];
            XFree(children);
        }
    }
    QList<WindowId> found;
    for (WindowId window : candidates) {
        const QList<long> owner = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes attributes;
        if (owner.size() == 1 && owner.first() == pid && XGetWindowAttributes(x, window, &attributes) &&
            attributes.map_state == IsViewable)
            found << window;
    }
    return found;
}

void X11Desktop::moveTo(QPoint at)
{
    // XTest's last argument is a delay in milliseconds; CurrentTime is 0, so there is none.
    XTestFakeMotionEvent(display(m_display), DefaultScreen(display(m_display)), at.x(), at.y(), CurrentTime);
    // Xlib buffers requests; unflushed, the move could wait there until a later call.
    XFlush(display(m_display));
}

void X11Desktop::press()
{
    if (m_sinceLastPress.isValid()) {
        // Counted from press to press: with an interval of 400 and 150 ms elapsed, it waits 400 +
        // 100 - 150 = 350 ms.
        const qint64 wait = QApplication::doubleClickInterval() + 100 - m_sinceLastPress.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
    }
    m_sinceLastPress.start();
    XTestFakeButtonEvent(display(m_display), Button1, True, CurrentTime);
    XFlush(display(m_display));
}

void X11Desktop::release()
{
    XTestFakeButtonEvent(display(m_display), Button1, False, CurrentTime);
    XFlush(display(m_display));
}

void X11Desktop::click(QPoint at)
{
    // Paced as a hand clicks, so that a window manager's own handling of the
    // press is over before the release comes.
    moveTo(at);
    QTest::qWait(50);
    press();
    QTest::qWait(50);
    release();
}

QList<long> X11Desktop::cardinals(WindowId window, const char* name, unsigned long type)
{
    // True means look up only: a name nobody has interned cannot be on any window.
    const Atom property = XInternAtom(display(m_display), name, True);
    if (property == None)
        return {};
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QList<long> values;
    // Reads at most 1024 items; a property of another type gives a count of 0.
    if (XGetWindowProperty(display(m_display), window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Format-32 items come as longs, whatever a long's size.
        const auto* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            values << items[i];
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

