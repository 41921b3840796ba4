#pragma once

namespace platform {

// Keeps the later clicks of a double or triple click on the control that took
// the first one. A click often changes what lies under the pointer: it closes
// a dialog or a message box and uncovers the window behind, or shows another
// button in the place of the one clicked. The second and third presses of the
// same multi-click would then act on a control the learner never aimed at.
//
// A left press counts as a repeat of the press before it as Qt counts double
// clicks: it comes within the platform's double-click interval, measured on
// the events' own times. A repeat that lands on another control than the first
// press of its multi-click is taken from every widget, together with its
// double-click event, the moves while it is held and its release, so nothing
// is pressed, clicked or played. While the window of that first control is
// still shown the repeat must also lie within the double-click distance, as
// Qt requires; once that window is gone (a dialog or message box closed by the
// click) any repeat within the interval is taken, for the pointer may have
// moved a little while the window behind came up.
//
// One guard serves the whole application; installing it again does nothing.
// Needs a QApplication.
void installClickGuard();

} // namespace platform
