#pragma once

#include "platform/message_boxes.h"

namespace platform {

// Message boxes on QMessageBox, in a font that shows the Chinese texts with
// Chinese glyph forms. Escape answers Cancel when there is a Cancel button.
class QtMessageBoxes : public MessageBoxes
{
public:
    Answer show(QWidget* parent, const QString& text, Buttons buttons, const QString& title = {}) override;
};

} // namespace platform
