#pragma once

#include "platform/database.h"

class QWidget;

namespace platform {
class MessageBoxes;
}

// Tells the learner that an answer record could not be stored, once in a run:
// the first failure shows "答题记录无法保存：" with the reason in a box without
// a title of its own, and every later one only goes to the log. hasReported
// is the run's own flag; it must outlive every window that reports.
void reportAnswerStoreFailure(platform::MessageBoxes& messages, QWidget* parent, platform::DbFailure failure,
                              bool& hasReported);
