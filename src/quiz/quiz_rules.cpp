/*
 * Turns quiz values into ids, captions, orders and verdicts without touching a widget or the
 * database; the one thing changed outside is the generator that shuffledOrder advances. Answers
 * and results are compared as exact strings, so a caption or marker has to be the same text where
 * it is written and where it is tested.
 */
#include "quiz/quiz_rules.h"

QString quizSetId(const QString& lessonIndex, const QString& quizModeCode, bool isSentenceKind)
{
    return lessonIndex + quizModeCode + (isSentenceKind ? QStringLiteral("句子") : QStringLiteral("单词"));
}

QuizProgress quizProgress(int index, int count)
{
    // `index` counts from 0: index 4 of 20 gives "5/20", maximum 20 and position 5.
    return {"当前答题进度：" + QString::number(index + 1) + "/" + QString::number(count), count, index + 1};
}

std::vector<int> shuffledOrder(int count, std::mt19937& generator)
{
    std::vector<int> order;
    for (int number = 1; number <= count; ++number)
        order.push_back(number);
    // With count 4, `last` runs 3, 2, 1, and each pass fixes one position for good. The upper
    // bound of the pick is inclusive, so a number may stay where it is; without that, some orders
    // could not occur.
    for (int last = count - 1; last > 0; --last) {
        std::uniform_int_distribution<int> pick(0, last);
        std::swap(order[static_cast<size_t>(last)], order[static_cast<size_t>(pick(generator))]);
    }
    return order;
}

QString correctAnswerCaption(const QString& daan)
{
    return QStringLiteral("正确答案：") + daan;
}

bool isChosenAnswerRight(const QString& chosenAnswerText, const QString& correctCaption)
{
    // Every text comes from the GBK practice database, so equal Unicode texts
    // are equal GBK bytes.
    return correctAnswerCaption(chosenAnswerText) == correctCaption;
}

ResultCell resultCell(const QString& nin)
{
    if (nin == kAnswerRight)
        return ResultCell::RightMark;
    if (nin == kAnswerWrong)
        return ResultCell::WrongMark;
    if (nin == kAnswerNotDone)
        return ResultCell::NotDoneText;
    // A text that matches none of the three markers, an empty one included, leaves the cell blank.
    return ResultCell::Empty;
}

ScoreCaptions scoreCaptions(int questionCount, int wrongCount)
{
    const auto caption = [](const char* prefix, int count) {
        return QString::fromUtf8(prefix) + QString::number(count) + QStringLiteral("题");
    };
    return {caption("共计：", questionCount), caption("正确：", questionCount - wrongCount),
            caption("错误：", wrongCount)};
}
