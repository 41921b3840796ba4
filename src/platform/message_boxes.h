#pragma once

#include <QString>

class QWidget;

namespace platform {

// Message boxes run a nested loop while timers keep ticking; tests answer them
// through a fake of this seam.
class MessageBoxes
{
public:
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    virtual ~MessageBoxes() = default;
    virtual Answer show(QWidget* parent, const QString& text, Buttons buttons, const QString& title = {}) = 0;
};

} // namespace platform
