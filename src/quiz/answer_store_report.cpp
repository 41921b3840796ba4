/*
 * Shows a failure only while the caller's flag is still false.
 */
#include "quiz/answer_store_report.h"

#include "platform/message_boxes.h"
#include "quiz/quiz_rules.h"

void reportAnswerStoreFailure(platform::MessageBoxes& messages, QWidget* parent, platform::DbFailure failure,
                              bool& hasReported)
{
    if (hasReported)
        return;
    // Raised first, so a report made during show() stays silent.
    hasReported = true;
    messages.show(parent, answerStoreFailureText(failure), platform::MessageBoxes::Buttons::Ok);
}
