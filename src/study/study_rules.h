#pragma once

#include <QString>

// The rules of the study pages that need no widget.

// The three kinds of a lesson's study sets, in the order the kind radios are tested.
enum class StudyKind { BasicText, AppliedText, Words };

// "基本课文", "应用课文" or "单词".
QString studyKindWord(StudyKind kind);

// The id of a lesson's study set: the lesson index followed directly by the kind word.
QString studySetId(const QString& lessonIndex, StudyKind kind);

// The word-list column that a recall mode leaves blank (and later reveals):
// 0 for "单词回想", 1 for "发音回想", 2 for "中文回想", -1 for any other text.
int recallColumn(const QString& recallMode);

// The repeat counting of the list page. A row's plays are counted from 2, so
// that a row is read RepeatCount times in all.
constexpr int kFirstRepeatCounter = 2;

struct FollowPosition
{
    int row = 0;
    int counter = kFirstRepeatCounter;
};

// Where follow reading stands after one play of position.row.
FollowPosition afterFollowPlay(FollowPosition position, int repeatCount);

// Follow reading has read every row once the next row lies past the list.
bool isFollowReadingDone(int followRow, int rowCount);

struct SentenceProgress
{
    QString caption;
    int maximum = 0;
    int position = 0;
};

// "当前跟读进度：" + (index + 1) + "/" + count; the bar is full at the last item.
// An empty set reads "1/0".
SentenceProgress sentenceProgress(int index, int count);

// The typed answer is right exactly when it equals the Japanese text: no
// trimming, no folding of case or width; two empty texts are equal.
bool isTypedSentenceRight(const QString& typed, const QString& reference);
