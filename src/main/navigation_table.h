#pragma once

#include <QString>
#include <QStringList>

// The four groups of the navigation bar and what each item leads to. Group and
// item numbers are 0-based, in the order of the bar.
namespace navigation {

enum Group { StudyGroup = 0, QuizGroup = 1, KnowledgeGroup = 2, IntroGroup = 3 };

struct GroupEntry
{
    QString caption;
    QStringList items;
};

// The bar's groups with their item captions, in order.
const QList<GroupEntry>& groups();

// "\图片\..." title picture of a study item that has one (items 0, 2, 3, 4 of
// group 0) and of every quiz item; empty for any other pair.
QString titlePicture(int group, int item);

// `RecallMode` of items 2 to 4 of group 0; empty otherwise.
QString recallMode(int item);

// `QuizModeCode` of the quiz items; empty for an item the bar does not have.
QString quizModeCode(int item);

// File name of a lesson-knowledge page, appended to the lesson index; empty
// for an item the bar does not have.
QString knowledgePageFile(int item);

// "\flash\" + lessonIndex + file, joined without a separator.
QString knowledgePagePath(const QString& lessonIndex, const QString& file);

// The value stored as the introductory topic. Item 0 stores "日语文字与书写":
// the window that reads it compares that spelling, not the caption's.
QString introTopic(int item);

} // namespace navigation
