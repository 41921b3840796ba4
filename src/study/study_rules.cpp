#include "study/study_rules.h"

QString studyKindWord(StudyKind kind)
{
    switch (kind) {
    case StudyKind::BasicText:
        return "基本课文";
    case StudyKind::AppliedText:
        return "应用课文";
    case StudyKind::Words:
        return "单词";
    }
    return {};
}

QString studySetId(const QString& lessonIndex, StudyKind kind)
{
    return lessonIndex + studyKindWord(kind);
}

int recallColumn(const QString& recallMode)
{
    if (recallMode == "单词回想")
        return 0;
    if (recallMode == "发音回想")
        return 1;
    if (recallMode == "中文回想")
        return 2;
    return -1;
}

FollowPosition afterFollowPlay(FollowPosition position, int repeatCount)
{
    if (position.counter <= repeatCount)
        return {position.row, position.counter + 1};
    return {position.row + 1, kFirstRepeatCounter};
}

bool isFollowReadingDone(int followRow, int rowCount)
{
    return followRow + 1 > rowCount;
}

SentenceProgress sentenceProgress(int index, int count)
{
    return {"当前跟读进度：" + QString::number(index + 1) + "/" + QString::number(count), count, index + 1};
}

bool isTypedSentenceRight(const QString& typed, const QString& reference)
{
    // Every reference comes from the GBK lesson database, so equal Unicode texts
    // are equal GBK bytes; comparing before encoding also keeps a typed character
    // that GBK cannot hold (it would encode as '?') from matching a real '?'.
    return typed == reference;
}
