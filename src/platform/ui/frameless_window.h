#pragma once

#include <QRect>

class QWidget;

namespace platform {

// Takes the desktop's frame off a window whose form draws its own header and
// close button, so that the learner sees one header, not two. A left drag on
// the header band moves the window; presses on the header's own controls stay
// theirs. The window is kept inside the available area of the screen it is
// dragged to. Call before the window is first shown.
//   header: the widget that carries the drawn header (mostly the window's
//           background picture); band: the header in header's coordinates.
void makeFrameless(QWidget& window, QWidget& header, const QRect& band);

} // namespace platform
