#pragma once

class QWidget;

// Qt gives a window with an empty title the program's name in its title bar.
// A dialog whose caption is empty must show an empty title bar instead, so the
// native title is cleared once the window exists. Call it from the window's
// show event; a title set later through Qt takes over again. Does nothing on
// platforms without an X11 title (offscreen, Wayland).
void clearNativeCaption(QWidget* window);
