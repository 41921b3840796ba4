/*
 * Pins down the text and number rules behind the quiz: set ids, progress, question order, answer
 * checking, result marks and score captions. The checks need no window or file; each calls a rule
 * with plain values and compares what comes back. Most walk a table of cases, with SCOPED_TRACE
 * naming the failing row, while the shuffle checks use generators with fixed seeds so a failure
 * repeats.
 */
#include "quiz/quiz_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

TEST(QuizRules, QuizSetIdJoinsLessonModeAndKind)
{
    struct Case
    {
        const char* lesson;
        const char* mode;
        bool isSentence;
        const char* id;
    };
    // The parts are joined without a separator, and an empty lesson simply drops out. The flag
    // picks the ending, 句子 for true and 单词 for false.
    const Case cases[] = {
        {"Lesson1", "音选日", true, "Lesson1音选日句子"},
        {"Lesson1", "日选中", false, "Lesson1日选中单词"},
        {"Lesson12", "中选日", true, "Lesson12中选日句子"},
        {"", "音选日", false, "音选日单词"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(quizSetId(QString::fromUtf8(c.lesson), QString::fromUtf8(c.mode), c.isSentence),
                  QString::fromUtf8(c.id));
    }
}

TEST(QuizRules, ProgressCountsFromOneAndAnEmptySetReadsOneOfNone)
{
    struct Case
    {
        int index, count;
        const char* caption;
        int maximum, position;
    };
    // The index is zero-based and the position is index + 1, so index 3 of 4 reads 4/4. An empty
    // set still gives position 1, which lies beyond its maximum of 0.
    const Case cases[] = {
        {0, 4, "当前答题进度：1/4", 4, 1},
        {3, 4, "当前答题进度：4/4", 4, 4},
        {0, 0, "当前答题进度：1/0", 0, 1},
        {299, 300, "当前答题进度：300/300", 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QuizProgress p = quizProgress(c.index, c.count);
        EXPECT_EQ(p.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(p.maximum, c.maximum);
        EXPECT_EQ(p.position, c.position);
    }
}

// Every count gives each number of 1..N once, also far beyond what one byte
// could number; and the order follows the generator alone.
TEST(QuizRules, ShuffledOrderIsAPermutationOfOneToN)
{
    for (const int count : {0, 1, 2, 254, 255, 1000, 5000}) {
        SCOPED_TRACE(count);
        std::mt19937 generator(static_cast<std::uint32_t>(count) + 7);
        std::vector<int> order = shuffledOrder(count, generator);
        // The size must hold before the loop below indexes the vector, so a mismatch ends the test
        // here.
        ASSERT_EQ(order.size(), static_cast<size_t>(count));
        // Once sorted, a permutation of 1..N has i + 1 at index i; a duplicate or a gap shifts
        // some value off its place.
        std::sort(order.begin(), order.end());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(order[static_cast<size_t>(i)], i + 1);
    }
    std::mt19937 first(42), second(42), other(43);
    EXPECT_EQ(shuffledOrder(50, first), shuffledOrder(50, second));
    // The call above has already advanced the first generator, so comparing seed 42 with seed 43
    // needs a fresh one.
    std::mt19937 again(42);
    EXPECT_NE(shuffledOrder(50, again), shuffledOrder(50, other));
    EXPECT_TRUE(shuffledOrder(-3, other).empty());
}

// Every one of the 6 orders of three questions comes up, each about as often:
// the shuffle is uniform, not merely a permutation.
TEST(QuizRules, ShuffledOrderOfThreeIsUniform)
{
    std::mt19937 generator(2026);
    std::map<std::vector<int>, int> seen;
    constexpr int kDraws = 60000;
    for (int i = 0; i < kDraws; ++i)
        ++seen[shuffledOrder(3, generator)];
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, times] : seen) {
        // 60000 draws over 6 orders average 10000 each, and the bounds are 9000 and 11000. The
        // standard deviation is about 91, so a uniform shuffle stays far inside them whatever the
        // seed.
        EXPECT_GT(times, kDraws / 6 * 9 / 10);
        EXPECT_LT(times, kDraws / 6 * 11 / 10);
    }
}

TEST(QuizRules, AnswerIsRightOnlyWhenItsTextEqualsTheStoredAnswerExactly)
{
    struct Case
    {
        const char* chosen;
        const char* daan;
        bool isRight;
    };
    // Case, doubled or trailing spaces and full-width letters all count as differences. The last
    // row chooses the bare caption prefix for an empty answer: it equals the whole caption, yet
    // must be wrong, because only the text after the prefix is the answer.
    const Case cases[] = {
        {"Good Morning", "Good Morning", true},
        {"good morning", "Good Morning", false},
        {"Good  Morning", "Good Morning", false},
        {"Good Morning ", "Good Morning", false},
        {"ＡＢＣ", "ABC", false},
        {"", "", true},
        {"正确答案：", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(
            isChosenAnswerRight(QString::fromUtf8(c.chosen), correctAnswerCaption(QString::fromUtf8(c.daan))),
            c.isRight);
    }
    EXPECT_EQ(correctAnswerCaption("いいえ。"), "正确答案：いいえ。");
}

TEST(QuizRules, ResultCellTellsTheThreeStatusesApartAndNothingElse)
{
    // Matching is exact, so a trailing space gives Empty. So does 未做, which is the text shown in
    // the list and not a stored status.
    const std::pair<const char*, ResultCell> cases[] = {
        {"正确", ResultCell::RightMark},
        {"错误", ResultCell::WrongMark},
        {"您未做此题", ResultCell::NotDoneText},
        {"", ResultCell::Empty},
        {"正确 ", ResultCell::Empty},
        {"未做", ResultCell::Empty},
    };
    for (const auto& [nin, cell] : cases) {
        SCOPED_TRACE(nin);
        EXPECT_EQ(resultCell(QString::fromUtf8(nin)), cell);
    }
}

TEST(QuizRules, ScoreCaptionsCountUnansweredQuestionsAsRight)
{
    // The arguments are the total and the wrong count; right is the difference, 10 - 3 = 7.
    const ScoreCaptions captions = scoreCaptions(10, 3);
    EXPECT_EQ(captions.total, "共计：10题");
    EXPECT_EQ(captions.right, "正确：7题");
    EXPECT_EQ(captions.wrong, "错误：3题");
    const ScoreCaptions none = scoreCaptions(0, 0);
    EXPECT_EQ(none.total, "共计：0题");
    EXPECT_EQ(none.right, "正确：0题");
    EXPECT_EQ(none.wrong, "错误：0题");
}

} // namespace
