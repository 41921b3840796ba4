#pragma once

#include <QString>

// The program-wide variables of Corvanta. Every one starts as the empty text or
// 0; the main window's created handler gives the first values.
struct ProgramState
{
    QString LessonIndex;
    QString LessonName;
    int RepeatCount = 0;
    int PlayMode = 0;
    QString CurrentSoundName;
    QString RecallMode;
    QString QuizModeCode;
    QString FlashPagePath;
    QString IntroTopic; // read by the introductory window's created handler
    int RedoWrongOnly = 0;
    QString QuizSetId;
    int QuestionCount = 0;
    int QuestionIndex = 0;
    // Working slots: every routine sets them before it reads them.
    QString CurrentKey;
    QString SqlText;
};
