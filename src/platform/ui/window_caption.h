#pragma once

#include <QString>

class QWidget;

namespace platform {

// Gives a top-level window the caption of its form. An empty caption stays
// empty on the desktop: Qt hands the window system the program's name in place
// of an empty title, so such a window is given a single blank there instead,
// now and whenever its native window is shown or made anew. windowTitle()
// stays empty.
void setCaption(QWidget& window, const QString& caption);

// What the window system is given for an empty caption.
inline constexpr char16_t kBlankCaption[] = u" ";

} // namespace platform
