#pragma once

#include <QString>

// The program-wide variables of Tallowby, its own and shared with nothing.
// Every one starts as the empty text or 0; the window's created handler gives
// the first values.
struct CompactState
{
    QString LessonIndex;
    QString StudyTheme; // "基本课文" or "单词"
    QString StudySetId; // LessonIndex followed by StudyTheme
    int ItemCount = 0;
    int ItemIndex = 0; // row of the order list that holds the current item
    QString ItemKey;
    QString CurrentSoundName;
    int RepeatCount = 0;
    // Number of the next play of the current item: 2 while its first play runs.
    int PlayRepeatCounter = 0;
};
