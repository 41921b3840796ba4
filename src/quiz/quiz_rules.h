#pragma once

#include "platform/database.h"

#include <QString>

#include <random>
#include <vector>

// The rules of the quiz page and the score window that need no widget.

// The id of a quiz set: lesson index, mode code ("音选日", "日选中", "中选日")
// and item kind ("句子" while the sentence radio is checked, else "单词"),
// joined without separators.
QString quizSetId(const QString& lessonIndex, const QString& quizModeCode, bool isSentenceKind);

struct QuizProgress
{
    QString caption;
    int maximum = 0;
    int position = 0;
};

// "当前答题进度：" + (index + 1) + "/" + count; an empty set reads "1/0".
QuizProgress quizProgress(int index, int count);

// The numbers 1 to count, each once, in a uniformly random order (Fisher–Yates
// drawn from `generator`). Any count is ordered; 0 or less gives none.
std::vector<int> shuffledOrder(int count, std::mt19937& generator);

// The caption of the correct-answer label: "正确答案：" + the stored answer.
QString correctAnswerCaption(const QString& daan);

// The answer is right when the chosen option's caption, put into the
// correct-answer caption's form, equals that caption exactly: no trimming and
// no folding of case or width.
bool isChosenAnswerRight(const QString& chosenAnswerText, const QString& correctCaption);

// `nin`, the stored result of a question.
inline const QString kAnswerRight = QStringLiteral("正确");
inline const QString kAnswerWrong = QStringLiteral("错误");
inline const QString kAnswerNotDone = QStringLiteral("您未做此题");

// What the result column of the score list shows for a stored `nin`.
enum class ResultCell { RightMark, WrongMark, NotDoneText, Empty };
ResultCell resultCell(const QString& nin);

struct ScoreCaptions
{
    QString total; // "共计：N题"
    QString right; // "正确：N题": the questions of the load that are not wrong
    QString wrong; // "错误：N题"
};
ScoreCaptions scoreCaptions(int questionCount, int wrongCount);
