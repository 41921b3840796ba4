/*
 * Blanks the title bar of an untitled top-level window on X11 by overwriting its native title
 * properties with zero-length ones. clearNativeCaption checks that the window qualifies, borrows
 * Qt's own X connection, gets the atoms it needs through internAtom, and empties the old title and
 * then the UTF-8 one.
 */
#include "intro/empty_caption.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb) && !defined(CORVANTA_NO_XCB)
#define CORVANTA_X11_CAPTION 1
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

#ifdef CORVANTA_X11_CAPTION
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

// Waits for the server's answer. The 0 asks for the atom to be created when absent, so kNoAtom
// means the request failed. The reply is malloc'ed and must be freed here.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : kNoAtom;
    std::free(reply);
    return atom;
}
#endif

} // namespace

void clearNativeCaption(QWidget* window)
{
#ifdef CORVANTA_X11_CAPTION
    // The offscreen platform answers for X11 too, for its own connection, which shows no windows.
    if (window == nullptr || !window->isWindow() || !window->windowTitle().isEmpty() ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Window managers read the UTF-8 title first and fall back to the old one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    const xcb_atom_t netName = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (netName != kNoAtom && utf8 != kNoAtom)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
    // xcb queues requests, so without the flush the change could sit unsent.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
