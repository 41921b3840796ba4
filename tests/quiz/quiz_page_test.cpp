#include "quiz/quiz_page.h"

#include "lesson/course_data_alerts.h"
#include "platform/database.h"
#include "platform/ui/click_label.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "quiz/quiz_rules.h"
#include "quiz_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList cells(const platform::ListView& list)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts << list.cell(row, 0);
    return texts;
}

// A quiz page on a program folder of its own, whose failures are told in
// that folder's messages: for cases that each break their own files.
struct PageOnItsOwnFolder
{
    explicit PageOnItsOwnFolder(ProgramState& state) : page(state, dir.services, connection, recordset) {}

    QuizProgramDir dir;
    CourseDataAlerts alerts{dir.services.dir, dir.messages};
    platform::DbConnection connection;
    platform::Recordset recordset{&connection};
    QuizPage page;
};

class QuizPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(quizRows()));
        state.LessonIndex = "Lesson1";
        state.QuizModeCode = "音选日";
        page.setSeedSource([this] { return seeds.at(seedCalls++ % seeds.size()); });
    }

    // What the navigation does for a quiz item, with the page as the learner's window.
    void enterPage(const char* mode = "音选日")
    {
        state.QuizModeCode = QString::fromUtf8(mode);
        if (!page.isVisible()) {
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        }
        page.练习声音播放按钮->hide();
        page.LoadQuizSet();
        page.练习声音播放按钮->setVisible(state.QuizModeCode == "音选日");
    }

    void startQuiz()
    {
        click(page.开始按钮);
        ASSERT_TRUE(page.交卷按钮->isVisible());
    }

    // The option label that shows `text`, or null.
    platform::ClickLabel* option(const QString& text) const
    {
        for (platform::ClickLabel* label : {page.选项A标签, page.选项B标签, page.选项C标签, page.选项D标签})
            if (label->text() == text)
                return label;
        return nullptr;
    }

    QColor markColour() const { return page.显示正确错误图片框->picture().toImage().pixelColor(0, 0); }
    QString soundPath(const QString& name) const
    {
        return program.path("\\music\\Lesson1\\" + name + ".mp3");
    }
    QString effect(const QString& name) const { return program.path("\\效果\\" + name); }

    QuizProgramDir program;
    ProgramState state;
    platform::DbConnection connection;
    platform::Recordset recordset{&connection};
    std::vector<std::uint32_t> seeds{11, 22, 33, 44, 55, 66};
    size_t seedCalls = 0;
    QuizPage page{state, program.services, connection, recordset};
};

TEST_F(QuizPageTest, FormHoldsEveryControlInTheIdleState)
{
    const char* p = "练习容器";
    const char* panel = "练习打乱顺序图片框";
    struct Control
    {
        const char* name;
        const char* parent;
        QRect place;
        const char* caption; // null: not checked
        bool isHidden;
        bool isEnabled;
    };
    const Control controls[] = {
        {"练习标题图片框", p, {189, 5, 248, 29}, nullptr, false, true},
        {"练习句子单选框", p, {13, 45, 48, 16}, "句子", false, true},
        {"练习单词单选框", p, {69, 45, 56, 16}, "单词", false, true},
        {"打乱顺序选择框", p, {141, 45, 72, 16}, "打乱顺序", false, true},
        {"练习自动模式选择框", p, {224, 45, 72, 16}, "自动模式", false, true},
        {"练习显示答案选择框", p, {304, 45, 149, 16}, "做完题后显示正确答案", false, true},
        {"答题进度标签", p, {453, 45, 120, 16}, "当前答题进度：", false, true},
        {"答题进度条", p, {581, 45, 104, 16}, nullptr, false, true},
        {"练习题目标签", p, {85, 102, 560, 40}, "", false, true},
        {"练习声音播放按钮", p, {624, 104, 20, 20}, nullptr, true, true},
        {"透明标签1", p, {53, 173, 24, 24}, "A：", false, true},
        {"透明标签2", p, {53, 240, 24, 24}, "B：", false, true},
        {"透明标签3", p, {53, 320, 24, 24}, "C：", false, true},
        {"透明标签4", p, {53, 384, 24, 24}, "D：", false, true},
        {"选项A标签", p, {85, 173, 530, 40}, "", false, false},
        {"选项B标签", p, {85, 240, 530, 40}, "", false, false},
        {"选项C标签", p, {85, 320, 530, 40}, "", false, false},
        {"选项D标签", p, {85, 384, 530, 40}, "", false, false},
        {"显示正确错误图片框", p, {45, 437, 24, 24}, nullptr, true, true},
        {"练习正确答案标签", p, {85, 440, 568, 29}, "", true, true},
        {"练习上一题按钮", p, {360, 488, 80, 24}, nullptr, true, true},
        {"练习下一题按钮", p, {456, 488, 80, 24}, nullptr, true, true},
        {"开始按钮", p, {552, 488, 90, 24}, nullptr, false, true},
        {"交卷按钮", p, {552, 488, 90, 24}, nullptr, false, true},
        {"练习打乱顺序图片框", p, {}, nullptr, true, true},
        {"顺序对照列表框", panel, {}, nullptr, false, true},
        {"打乱顺序列表框", panel, {}, nullptr, false, true},
    };
    EXPECT_EQ(page.geometry(), QRect(0, 0, 696, 525));
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = page.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        if (!c.place.isNull()) {
            EXPECT_EQ(widget->geometry(), c.place);
        }
        if (c.caption != nullptr) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            EXPECT_EQ(label ? label->text() : button->text(), QString::fromUtf8(c.caption));
            if (label) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_EQ(widget->isHidden(), c.isHidden);
        EXPECT_EQ(widget->isEnabled(), c.isEnabled);
    }
    EXPECT_TRUE(page.练习句子单选框->isChecked());
    EXPECT_FALSE(page.练习单词单选框->isChecked());
    EXPECT_FALSE(page.打乱顺序选择框->isChecked());
    EXPECT_TRUE(page.练习自动模式选择框->isChecked());
    EXPECT_TRUE(page.练习显示答案选择框->isChecked());
    EXPECT_EQ(page.顺序对照列表框->headerItem()->text(0), "顺序对照表");
    EXPECT_EQ(page.顺序对照列表框->columnWidth(0), 100);
    EXPECT_EQ(page.打乱顺序列表框->headerItem()->text(0), "打乱顺序");
    EXPECT_EQ(page.打乱顺序列表框->columnWidth(0), 100);
    EXPECT_EQ(page.自动下一题时钟->parent(), page.练习打乱顺序图片框);
    EXPECT_FALSE(page.自动下一题时钟->isActive());

    // The learner sees, and clicks, the start button where both lie.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    EXPECT_EQ(page.childAt(page.开始按钮->geometry().center()), page.开始按钮);
}

TEST_F(QuizPageTest, LoadTakesTheSetOfModeAndKindInTableOrderAndShowsItsFirstQuestion)
{
    struct Case
    {
        const char* mode;
        bool isSentence;
        const char* setId;
        QStringList keys;
        const char* title;
    };
    const Case cases[] = {
        {"音选日", true, "Lesson1音选日句子", {"s1", "s2", "s3", "s4"}, "第一题"},
        {"音选日", false, "Lesson1音选日单词", {"v1"}, "单词一"},
        {"日选中", true, "Lesson1日选中句子", {"j1"}, "いただきます。"},
        {"中选日", false, "Lesson1中选日单词", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setId);
        (c.isSentence ? page.练习句子单选框 : page.练习单词单选框)->setChecked(true);
        enterPage(c.mode);
        EXPECT_EQ(state.QuizSetId, QString::fromUtf8(c.setId));
        EXPECT_EQ(cells(*page.顺序对照列表框), c.keys);
        EXPECT_EQ(state.QuestionCount, c.keys.size());
        EXPECT_EQ(state.QuestionIndex, 0);
        EXPECT_EQ(page.打乱顺序列表框->rowCount(), c.keys.size());
        EXPECT_EQ(page.练习题目标签->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(page.答题进度标签->text(), "当前答题进度：1/" + QString::number(c.keys.size()));
        EXPECT_EQ(state.CurrentKey, c.keys.value(0));
    }
}

// Each load asks for a new seed and lists 1..N in the order that seed draws;
// the order list stays in table order. N = 0, 1 and more than one byte counts.
TEST_F(QuizPageTest, EveryLoadDrawsAFreshPermutation)
{
    for (const int count : {0, 1, 300}) {
        SCOPED_TRACE(count);
        std::vector<QuizRow> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({"Lesson1音选日句子", "q" + std::to_string(i), "题" + std::to_string(i), "一",
                            "二", "三", "四", "一", "", "您未做此题", ""});
        ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(rows));
        QList<QStringList> orders;
        QList<QStringList> shuffled;
        for (int load = 0; load < 2; ++load) {
            const std::uint32_t seed = seeds.at(seedCalls % seeds.size());
            const size_t callsBefore = seedCalls;
            enterPage();
            EXPECT_EQ(seedCalls, callsBefore + 1);
            std::mt19937 generator(seed);
            QStringList expected;
            for (const int number : shuffledOrder(count, generator))
                expected << QString::number(number);
            shuffled << cells(*page.打乱顺序列表框);
            orders << cells(*page.顺序对照列表框);
            EXPECT_EQ(shuffled.last(), expected);
            QStringList sorted = shuffled.last();
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(sorted[i], QString::number(i + 1));
        }
        EXPECT_EQ(orders[0], orders[1]);
        if (count == 300) {
            EXPECT_NE(shuffled[0], shuffled[1]);
        }
    }
}

TEST_F(QuizPageTest, RedoFlagNarrowsOnlyTheNextLoadToTheWrongQuestions)
{
    std::vector<QuizRow> rows = quizRows();
    rows[2].nin = "错误"; // s2
    rows[6].nin = "错误"; // s4
    rows[3].nin = "错误"; // another lesson's row stays out
    ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(rows));
    state.RedoWrongOnly = 1;
    enterPage();
    EXPECT_EQ(cells(*page.顺序对照列表框), QStringList({"s2", "s4"}));
    EXPECT_EQ(state.QuestionCount, 2);
    EXPECT_EQ(page.答题进度标签->text(), "当前答题进度：1/2");
    EXPECT_EQ(page.练习题目标签->text(), "第二题");
    EXPECT_EQ(state.RedoWrongOnly, 0);

    enterPage();
    EXPECT_EQ(cells(*page.顺序对照列表框), QStringList({"s1", "s2", "s3", "s4"}));
}

TEST_F(QuizPageTest, EmptySetShowsOneOfNoneAndIgnoresAnswers)
{
    enterPage("中选日");
    startQuiz();
    EXPECT_EQ(state.QuestionCount, 0);
    EXPECT_EQ(page.答题进度标签->text(), "当前答题进度：1/0");
    EXPECT_LT(page.答题进度条->minimum(), page.答题进度条->maximum()); // not a busy bar
    EXPECT_EQ(page.答题进度条->value(), page.答题进度条->minimum());
    for (const QLabel* label : {static_cast<QLabel*>(page.练习题目标签), static_cast<QLabel*>(page.选项A标签),
                                static_cast<QLabel*>(page.选项D标签)})
        EXPECT_EQ(label->text(), "");
    EXPECT_EQ(page.练习正确答案标签->text(), "正确答案：");

    const QByteArray before = contentOf(program.practicePath());
    program.effects.played.clear();
    click(page.选项A标签);
    EXPECT_TRUE(program.effects.played.isEmpty());
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(page.练习正确答案标签->isHidden());
    EXPECT_FALSE(page.自动下一题时钟->isActive());
    EXPECT_TRUE(program.messages.shown.empty());
    EXPECT_EQ(contentOf(program.practicePath()), before);
}

// Every answer grades the chosen text exactly against the stored answer,
// signals it and stores it in the shown question's row before anything else
// happens; a second answer replaces the first.
TEST_F(QuizPageTest, EachAnswerIsGradedSignalledAndStored)
{
    struct Case
    {
        const char* chosen;
        bool isRight;
    };
    // The third question's answer is "Good Morning"; its other options differ by case or blanks.
    const Case cases[] = {
        {"good morning", false},
        {"Good  Morning", false},
        {"Good Morning ", false},
        {"Good Morning", true},
    };
    enterPage();
    startQuiz();
    click(page.练习下一题按钮);
    click(page.练习下一题按钮);
    ASSERT_EQ(state.CurrentKey, "s3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        program.effects.played.clear();
        page.自动下一题时钟->stop();
        platform::ClickLabel* label = option(QString::fromUtf8(c.chosen));
        ASSERT_NE(label, nullptr);
        click(label);
        EXPECT_EQ(program.effects.played, QStringList{effect(c.isRight ? "WordRight.wav" : "wrong.wav")});
        EXPECT_FALSE(page.显示正确错误图片框->isHidden());
        EXPECT_EQ(markColour(), c.isRight ? QuizProgramDir::kRightColour : QuizProgramDir::kWrongColour);
        EXPECT_FALSE(page.练习正确答案标签->isHidden());
        EXPECT_EQ(page.练习正确答案标签->text(), "正确答案：Good Morning");
        EXPECT_TRUE(page.自动下一题时钟->isActive());
        EXPECT_EQ(page.自动下一题时钟->interval(), 1000);
        EXPECT_EQ(program.exportedAnswer("s3"), (StoredAnswer{c.isRight ? "正确" : "错误", c.chosen}));
    }
    // A wrong answer after the right one stands as well, on the question shown
    // even when another page has used the shared key slot meanwhile.
    state.CurrentKey = "s1";
    click(option("good morning"));
    const auto stored = program.exportedAnswers();
    EXPECT_EQ(stored.at("s3"), (StoredAnswer{"错误", "good morning"}));
    for (const char* other : {"s1", "s2", "s4", "v1", "j1"})
        EXPECT_EQ(stored.at(other), (StoredAnswer{"您未做此题", ""})) << other;
    EXPECT_EQ(stored.at("x1"), (StoredAnswer{"错误", "二"}));
    EXPECT_TRUE(program.messages.shown.empty());
}

TEST_F(QuizPageTest, AnswerLabelFollowsItsCheckBoxAndOptionsWaitForStart)
{
    enterPage();
    const QByteArray before = contentOf(program.practicePath());
    click(page.选项A标签); // idle: the options are disabled
    EXPECT_TRUE(program.effects.played.isEmpty());
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_EQ(contentOf(program.practicePath()), before);

    startQuiz();
    for (const bool isShown : {false, true}) {
        SCOPED_TRACE(isShown);
        page.练习显示答案选择框->setChecked(isShown);
        click(option("おはよう。"));
        EXPECT_FALSE(page.显示正确错误图片框->isHidden());
        EXPECT_EQ(page.练习正确答案标签->isHidden(), !isShown);
    }
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"正确", "おはよう。"}));
}

// With shuffling on, the question shown is the one the shuffled list names,
// and its answer lands on that question's row. Switching the box mid-quiz
// takes the next question from the other order at the same position.
TEST_F(QuizPageTest, ShuffledOrderAnswersLandOnTheShownRow)
{
    page.打乱顺序选择框->setChecked(true);
    enterPage();
    startQuiz();
    const QStringList order = cells(*page.顺序对照列表框);
    const QStringList shuffled = cells(*page.打乱顺序列表框);
    ASSERT_NE(shuffled, QStringList({"1", "2", "3", "4"})); // the seed draws another order
    const std::map<QString, std::pair<QString, QString>> questions = {{"s1", {"第一题", "おはよう。"}},
                                                                      {"s2", {"第二题", "いいえ。"}},
                                                                      {"s3", {"第三题", "Good Morning"}},
                                                                      {"s4", {"第四题", "ただいま。"}}};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        const QString key = order[shuffled[index].toInt() - 1];
        EXPECT_EQ(state.CurrentKey, key);
        EXPECT_EQ(page.练习题目标签->text(), questions.at(key).first);
        click(option(questions.at(key).second));
        EXPECT_EQ(program.exportedAnswer(key.toStdString()),
                  (StoredAnswer{"正确", questions.at(key).second.toStdString()}));
        page.自动下一题时钟->stop();
        if (index < 3)
            click(page.练习下一题按钮);
    }
    page.打乱顺序选择框->setChecked(false);
    click(page.练习上一题按钮);
    EXPECT_EQ(state.CurrentKey, "s3");
}

TEST_F(QuizPageTest, EndsOfTheQuizAskOrTell)
{
    enterPage();
    startQuiz();
    click(option("おはよう。"));
    click(page.练习上一题按钮);
    ASSERT_EQ(program.messages.shown.size(), 1u);
    EXPECT_EQ(program.messages.shown[0], (std::pair<QString, QString>{"到顶了！", ""}));
    EXPECT_EQ(program.messages.lastButtons, platform::MessageBoxes::Buttons::Ok);
    EXPECT_EQ(state.QuestionIndex, 0);
    EXPECT_TRUE(page.练习正确答案标签->isHidden());
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());

    for (int i = 0; i < 3; ++i)
        click(page.练习下一题按钮);
    ASSERT_EQ(state.QuestionIndex, 3);
    EXPECT_EQ(page.答题进度标签->text(), "当前答题进度：4/4");
    EXPECT_EQ(page.答题进度条->value(), 4);
    page.自动下一题时钟->stop();
    click(option("ただいま。"));
    page.自动下一题时钟->stop();
    program.messages.answer = platform::MessageBoxes::Answer::Cancel;
    click(page.练习下一题按钮);
    ASSERT_EQ(program.messages.shown.size(), 2u);
    EXPECT_EQ(program.messages.shown[1], (std::pair<QString, QString>{"到底了，是否交卷？", "是否交卷"}));
    EXPECT_EQ(program.messages.lastButtons, platform::MessageBoxes::Buttons::OkCancel);
    EXPECT_EQ(state.QuestionIndex, 3);
    EXPECT_EQ(page.练习题目标签->text(), "第四题");
    EXPECT_TRUE(page.练习正确答案标签->isHidden());
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(page.交卷按钮->isVisible());

    // OK submits: the page goes idle and the score window opens over it.
    program.messages.answer = platform::MessageBoxes::Answer::Ok;
    bool wasOpened = false;
    onScoreWindow([&](ScoreWindow& window) {
        wasOpened = true;
        EXPECT_FALSE(page.交卷按钮->isVisible());
        EXPECT_TRUE(page.开始按钮->isVisible());
        click(window.取消按钮);
    });
    click(page.练习下一题按钮);
    EXPECT_TRUE(wasOpened);
    EXPECT_FALSE(page.选项A标签->isEnabled());
}

TEST_F(QuizPageTest, StartAndSubmitSwitchThePageStates)
{
    enterPage();
    struct Look
    {
        bool start, submit, previous, next, options, radios;
    };
    auto look = [&] {
        return Look{page.开始按钮->isVisible(),       page.交卷按钮->isVisible(),
                    page.练习上一题按钮->isVisible(), page.练习下一题按钮->isVisible(),
                    page.选项A标签->isEnabled(),      page.练习句子单选框->isEnabled()};
    };
    auto expectLook = [&](Look want) {
        const Look got = look();
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.submit, want.submit);
        EXPECT_EQ(got.previous, want.previous);
        EXPECT_EQ(got.next, want.next);
        EXPECT_EQ(got.options, want.options);
        EXPECT_EQ(got.radios, want.radios);
        for (QWidget* w : {static_cast<QWidget*>(page.选项B标签), static_cast<QWidget*>(page.选项C标签),
                           static_cast<QWidget*>(page.选项D标签)})
            EXPECT_EQ(w->isEnabled(), want.options);
        EXPECT_EQ(page.练习单词单选框->isEnabled(), want.radios);
        for (QCheckBox* box : {page.打乱顺序选择框, page.练习自动模式选择框, page.练习显示答案选择框})
            EXPECT_TRUE(box->isEnabled());
    };
    const Look idle{true, false, false, false, false, true};
    const Look answering{false, true, true, true, true, false};

    // A new kind takes effect at the start, which loads again.
    click(page.练习单词单选框);
    EXPECT_EQ(state.QuizSetId, "Lesson1音选日句子");
    startQuiz();
    expectLook(answering);
    EXPECT_EQ(state.QuizSetId, "Lesson1音选日单词");
    EXPECT_EQ(seedCalls, 2u);

    onScoreWindow([](ScoreWindow& window) { click(window.取消按钮); });
    click(page.交卷按钮);
    expectLook(idle);
    EXPECT_EQ(page.childAt(page.开始按钮->geometry().center()), page.开始按钮);
}

// Start and submit lie in one place, so the second click of a double click on
// start lands on submit. It must leave the quiz answering; a click on submit
// after the double-click interval submits. Both ways Qt can deliver the double
// click are driven: through the window as the platform does (press, release,
// press, double-click event, release, with Qt's own double-click detection),
// and with the submit button, shown under the cursor by the first click,
// getting only the double-click event and the release.
TEST_F(QuizPageTest, DoubleClickOnStartDoesNotSubmit)
{
    enterPage();
    QWindow* window = page.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint place = page.开始按钮->geometry().center();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const struct
    {
        const char* name;
        std::function<void()> doubleClick;
    } ways[] = {
        {"mouse double click", [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, place); }},
        {"double-click event on the button shown in between",
         [&] {
             QTest::mouseClick(page.开始按钮, Qt::LeftButton, {}, centreOf(*page.开始按钮));
             QTest::mouseDClick(page.交卷按钮, Qt::LeftButton, {}, centreOf(*page.交卷按钮));
             QTest::mouseRelease(page.交卷按钮, Qt::LeftButton, {}, centreOf(*page.交卷按钮));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(page.开始按钮->isVisible());
        const QByteArray before = contentOf(program.practicePath());
        {
            ScoreWindowWatch watch;
            way.doubleClick();
            QTest::qWait(50);
            EXPECT_EQ(watch.opened, 0);
        }
        EXPECT_TRUE(page.交卷按钮->isVisible());
        EXPECT_FALSE(page.开始按钮->isVisible());
        for (platform::ClickLabel* label : {page.选项A标签, page.选项B标签, page.选项C标签, page.选项D标签})
            EXPECT_TRUE(label->isEnabled());
        EXPECT_TRUE(contentOf(program.practicePath()) == before);

        // A deliberate click once the interval has passed submits.
        bool wasOpened = false;
        onScoreWindow([&](ScoreWindow& score) {
            wasOpened = true;
            click(score.取消按钮);
        });
        QTest::mouseClick(window, Qt::LeftButton, {}, place, interval + 1);
        EXPECT_TRUE(wasOpened);
        EXPECT_TRUE(page.开始按钮->isVisible());
        EXPECT_FALSE(page.选项A标签->isEnabled());
    }
}

// An option answers when the press and the release are both on it, as a push
// button clicks; a press taken to another option or off every option answers
// nothing. The mouse goes through the window, so Qt delivers the release to the
// label that took the press, as it does for a learner's hand.
TEST_F(QuizPageTest, OptionAnswersOnlyWhenPressAndReleaseAreOnIt)
{
    enterPage();
    startQuiz();
    page.练习自动模式选择框->setChecked(false);
    QWindow* window = page.windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(page.选项B标签->text(), "こんにちは。");
    const QPoint onB = page.选项B标签->geometry().center();
    const QPoint besideB = page.选项B标签->geometry().topLeft() + QPoint(3, 3);
    const QPoint onD = page.选项D标签->geometry().center();
    const QPoint offOptions(300, 300); // between B and C
    ASSERT_EQ(page.childAt(offOptions), nullptr);
    const struct
    {
        const char* name;
        QPoint release;
        bool answers;
    } cases[] = {
        {"press B, release D", onD, false},
        {"press B, release off the options", offOptions, false},
        {"press B, release B", besideB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = contentOf(program.practicePath());
        program.effects.played.clear();
        QTest::mousePress(window, Qt::LeftButton, {}, onB);
        QTest::mouseMove(window, c.release);
        QTest::mouseRelease(window, Qt::LeftButton, {}, c.release);
        if (c.answers) {
            EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"错误", "こんにちは。"}));
            EXPECT_EQ(program.effects.played, QStringList{effect("wrong.wav")});
            EXPECT_FALSE(page.显示正确错误图片框->isHidden());
        } else {
            EXPECT_TRUE(contentOf(program.practicePath()) == before);
            EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"您未做此题", ""}));
            EXPECT_TRUE(program.effects.played.isEmpty());
            EXPECT_TRUE(page.显示正确错误图片框->isHidden());
        }
    }
}

// The automatic advance: the real timer moves once a second after an answer;
// a click on next in that second makes two moves; an unchecked box at the
// tick only hides; at the last question the tick only hides, without a box.
TEST_F(QuizPageTest, AutomaticAdvanceMovesOnceASecondAfterAnAnswer)
{
    enterPage();
    startQuiz();
    click(option("おはよう。"));
    click(page.练习下一题按钮);
    EXPECT_EQ(state.QuestionIndex, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.QuestionIndex == 2; }, 3000));
    EXPECT_FALSE(page.自动下一题时钟->isActive());
    EXPECT_EQ(page.练习题目标签->text(), "第三题");
    EXPECT_EQ(page.答题进度标签->text(), "当前答题进度：3/4");
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());

    click(option("Good Morning"));
    page.练习自动模式选择框->setChecked(false);
    page.OnQuizAutoNextTick();
    EXPECT_EQ(state.QuestionIndex, 2);
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(page.练习正确答案标签->isHidden());

    page.练习自动模式选择框->setChecked(true);
    click(page.练习下一题按钮);
    click(option("ただいま。"));
    ASSERT_TRUE(page.自动下一题时钟->isActive());
    page.OnQuizAutoNextTick();
    EXPECT_EQ(state.QuestionIndex, 3);
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(page.练习正确答案标签->isHidden());
    EXPECT_TRUE(program.messages.shown.empty());

    // Without the automatic mode an answer arms nothing.
    page.练习自动模式选择框->setChecked(false);
    click(option("ただいま。"));
    EXPECT_FALSE(page.自动下一题时钟->isActive());
}

TEST_F(QuizPageTest, RecordingsPlayInTheListeningModeOnly)
{
    enterPage("音选日");
    EXPECT_TRUE(program.player.played.isEmpty()); // arriving is silent
    startQuiz();
    EXPECT_EQ(program.player.played, QStringList{soundPath("k0101")});
    click(page.练习下一题按钮);
    click(page.练习声音播放按钮);
    EXPECT_EQ(program.player.played,
              QStringList({soundPath("k0101"), soundPath("k0102"), soundPath("k0102")}));

    program.player.played.clear();
    enterPage("日选中");
    startQuiz();
    EXPECT_TRUE(page.练习声音播放按钮->isHidden());
    EXPECT_TRUE(program.player.played.isEmpty());
}

// A store that fails changes nothing in the file; the first one in a run is
// told once, and the page goes on. Where the file refuses the store, the
// answer is still graded, as the message says; where the question cannot be
// read again to check it, the answer gets no mark and the options wait for
// the next question.
TEST_F(QuizPageTest, FailedStoresAreToldOnceAndThePageGoesOn)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& path)> breakBeforeLoad;
        std::function<void(const QString& path)> breakAfterLoad;
        const char* text;
        bool isGraded = true;
    };
    const Case cases[] = {
        {"read-only file",
         [](const QString& path) {
             QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         {},
         "答题结果无法保存：课程数据文件“pic/lianxi/"
         "lianxi.bmp”是只读的。练习可以继续，但这次的答题记录不会保留。"},
        {"damaged file",
         {},
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QByteArray junk(4096, '\x5a');
             for (qint64 at = 4096; at < file.size(); at += 4096) {
                 file.seek(at);
                 file.write(junk);
             }
         },
         // The answer's look-up of its question fails first, as a read.
         "课程数据文件“pic/lianxi/lianxi.bmp”已损坏，相关的课程内容无法显示。",
         false},
        {"journal cannot be written",
         {},
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "-journal")); },
         "课程数据文件“pic/lianxi/lianxi.bmp”无法读取，相关的课程内容无法显示。",
         false},
        // The chosen text has nowhere to go, so the mark is not stored either.
        {"practice table without shuru",
         [](const QString& path) {
             jet::TableSpec table = lianxiTable(quizRows());
             table.columns.pop_back();
             for (auto& row : table.rows)
                 row.pop_back();
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(jet::buildDatabase(path.toStdString(), {table}).isOk());
         },
         {},
         "答题结果无法保存：课程数据文件“pic/lianxi/"
         "lianxi.bmp”中的练习表缺少保存答案所需的列。练习可以继续，但这次的答题记录不会保留。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageOnItsOwnFolder own(state);
        QuizProgramDir& dir = own.dir;
        QuizPage& ownPage = own.page;
        ASSERT_NO_FATAL_FAILURE(dir.writePracticeDatabase(quizRows()));
        if (c.breakBeforeLoad)
            c.breakBeforeLoad(dir.practicePath());
        ownPage.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ownPage));
        ownPage.StartQuiz();
        ASSERT_EQ(state.CurrentKey, "s1");
        if (c.breakAfterLoad)
            c.breakAfterLoad(dir.practicePath());
        const QByteArray before = contentOf(dir.practicePath());

        click(ownPage.选项A标签);
        QCoreApplication::processEvents();
        ASSERT_EQ(dir.messages.shown.size(), 1u);
        EXPECT_EQ(dir.messages.shown[0], (std::pair<QString, QString>{QString::fromUtf8(c.text), ""}));
        EXPECT_EQ(dir.messages.lastButtons, platform::MessageBoxes::Buttons::Ok);
        EXPECT_EQ(ownPage.显示正确错误图片框->isHidden(), !c.isGraded);
        EXPECT_EQ(ownPage.自动下一题时钟->isActive(), c.isGraded);
        EXPECT_EQ(ownPage.选项B标签->isEnabled(), c.isGraded);

        click(ownPage.选项B标签);
        click(ownPage.练习下一题按钮);
        click(ownPage.选项A标签);
        QCoreApplication::processEvents();
        EXPECT_EQ(dir.messages.shown.size(), 1u);
        EXPECT_EQ(state.QuestionIndex, 1);
        EXPECT_EQ(contentOf(dir.practicePath()), before);
        QFile::setPermissions(dir.practicePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

// A course updater or a backup restore moves a copy over the practice
// database while a question is shown: the answers go to the file the path
// names now, and nothing is told.
TEST_F(QuizPageTest, AnswersGoToAPracticeFileMovedOverTheOneLoaded)
{
    const auto moveCopyOver = [&] {
        const QString path = program.practicePath();
        ASSERT_TRUE(QFile::copy(path, path + ".new"));
        ASSERT_EQ(
            std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
            0);
    };
    CourseDataAlerts alerts(program.services.dir, program.messages);
    enterPage();
    startQuiz();
    page.练习自动模式选择框->setChecked(false);
    ASSERT_EQ(state.CurrentKey, "s1");
    ASSERT_NO_FATAL_FAILURE(moveCopyOver());
    click(option("おはよう。"));
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"正确", "おはよう。"}));

    click(page.练习下一题按钮);
    ASSERT_EQ(state.CurrentKey, "s2");
    ASSERT_NO_FATAL_FAILURE(moveCopyOver());
    click(option("はい。"));
    EXPECT_EQ(program.exportedAnswer("s2"), (StoredAnswer{"错误", "はい。"}));
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"正确", "おはよう。"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(program.messages.shown.empty());
}

// The advance keeps its second under the score window: submitting right after
// an answer moves the page behind the open window, and its recording plays.
TEST_F(QuizPageTest, AdvanceTicksUnderTheScoreWindow)
{
    enterPage();
    startQuiz();
    click(option("おはよう。"));
    ASSERT_TRUE(page.自动下一题时钟->isActive());
    program.player.played.clear();
    bool hasMoved = false;
    onScoreWindow([&](ScoreWindow& window) {
        hasMoved = QTest::qWaitFor([&] { return state.QuestionIndex == 1; }, 3000);
        EXPECT_EQ(page.练习题目标签->text(), "第二题");
        EXPECT_EQ(program.player.played, QStringList{soundPath("k0102")});
        EXPECT_EQ(window.题数显示标签->text(), "共计：4题");
        click(window.取消按钮);
    });
    click(page.交卷按钮);
    EXPECT_TRUE(hasMoved);
    EXPECT_TRUE(page.开始按钮->isVisible());
}

// A triple click on start, 250 ms apart, leaves the quiz answering: the later
// presses land on submit, shown in start's place by the first.
TEST_F(QuizPageTest, TripleClickOnStartDoesNotSubmit)
{
    enterPage();
    const QPoint place = Hand::placeOf(*page.开始按钮);
    {
        ScoreWindowWatch watch;
        Hand hand;
        hand.click(place);
        hand.click(place, 250);
        hand.click(place, 250);
        QTest::qWait(50);
        EXPECT_EQ(watch.opened, 0);
    }
    EXPECT_TRUE(page.交卷按钮->isVisible());
    EXPECT_TRUE(page.选项A标签->isEnabled());
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"您未做此题", ""}));
}

// Quick clicks on controls far apart are clicks of their own, each acting.
TEST_F(QuizPageTest, QuickClicksOnControlsApartEachAct)
{
    enterPage();
    startQuiz();
    page.练习自动模式选择框->setChecked(false);
    Hand hand;
    hand.click(Hand::placeOf(*page.选项B标签));
    hand.click(Hand::placeOf(*page.练习下一题按钮), 200);
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"错误", "こんにちは。"}));
    EXPECT_EQ(state.CurrentKey, "s2");
}

// With "错题重做" chosen, a double click on the score window's OK restarts the
// quiz on the wrong questions once the window is gone, and the second click,
// landing on the option that lay behind OK, answers nothing.
TEST_F(QuizPageTest, DoubleClickOnOkOfARedoAnswersNothingBehindIt)
{
    enterPage();
    startQuiz();
    page.练习自动模式选择框->setChecked(false);
    click(option("こんにちは。")); // s1, wrong
    ASSERT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"错误", "こんにちは。"}));
    const QPoint onD = Hand::placeOf(*page.选项D标签);
    bool wereOptionsEnabledWhileOpen = true;
    Hand hand;
    onScoreWindow([&](ScoreWindow& window) {
        click(window.错题重做单选框);
        // Where the learner's screen has it: OK over option D of the page.
        window.move(window.pos() + onD - Hand::placeOf(*window.确定按钮));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(onD) == window.确定按钮; }));
        hand.click(onD);
        wereOptionsEnabledWhileOpen = page.选项D标签->isEnabled();
    });
    click(page.交卷按钮);
    ASSERT_FALSE(wereOptionsEnabledWhileOpen);
    ASSERT_TRUE(page.交卷按钮->isVisible());
    ASSERT_EQ(state.CurrentKey, "s1");
    ASSERT_TRUE(page.选项D标签->isEnabled());
    ASSERT_EQ(QApplication::widgetAt(onD), page.选项D标签);
    program.effects.played.clear();

    hand.click(onD, 150);
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"错误", "こんにちは。"}));
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(program.effects.played.isEmpty());
    // A click of its own, after the interval, answers.
    hand.click(onD, 1000);
    EXPECT_EQ(program.exportedAnswer("s1"), (StoredAnswer{"错误", "さようなら。"}));
}

// A double click on the score window's OK with the default choice clears the
// records; the second click, landing on start behind OK, starts nothing.
TEST_F(QuizPageTest, DoubleClickOnOkOfAClearStartsNothingBehindIt)
{
    enterPage();
    startQuiz();
    const QPoint onStart = Hand::placeOf(*page.开始按钮);
    Hand hand;
    onScoreWindow([&](ScoreWindow& window) {
        window.move(window.pos() + onStart - Hand::placeOf(*window.确定按钮));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(onStart) == window.确定按钮; }));
        hand.click(onStart);
    });
    click(page.交卷按钮);
    ASSERT_EQ(QApplication::widgetAt(onStart), page.开始按钮);
    const size_t seedsBefore = seedCalls;

    hand.click(onStart, 150);
    EXPECT_TRUE(page.开始按钮->isVisible());
    EXPECT_FALSE(page.选项A标签->isEnabled());
    EXPECT_EQ(seedCalls, seedsBefore); // no load
}

// A question that could not be read shows nothing and cannot be answered,
// even once the file is back, until a question is shown again.
TEST_F(QuizPageTest, AQuestionThatCouldNotBeReadCannotBeAnswered)
{
    CourseDataAlerts alerts(program.services.dir, program.messages);
    enterPage();
    startQuiz();
    page.练习自动模式选择框->setChecked(false);
    click(option("おはよう。"));
    const QString away = program.practicePath() + ".away";
    ASSERT_TRUE(QFile::rename(program.practicePath(), away));
    click(page.练习下一题按钮);
    QCoreApplication::processEvents();
    ASSERT_EQ(program.messages.shown.size(), 1u);
    EXPECT_EQ(page.练习题目标签->text(), "");
    ASSERT_TRUE(QFile::rename(away, program.practicePath()));
    const QByteArray before = contentOf(program.practicePath());
    program.effects.played.clear();

    EXPECT_FALSE(page.选项A标签->isEnabled());
    click(page.选项A标签);
    QCoreApplication::processEvents();
    EXPECT_EQ(contentOf(program.practicePath()), before);
    EXPECT_EQ(program.exportedAnswer("s2"), (StoredAnswer{"您未做此题", ""}));
    EXPECT_TRUE(page.显示正确错误图片框->isHidden());
    EXPECT_TRUE(program.effects.played.isEmpty());
    EXPECT_EQ(program.messages.shown.size(), 1u);

    // The next question shown is read from the file that is back, and answers.
    click(page.练习下一题按钮);
    ASSERT_EQ(state.CurrentKey, "s3");
    click(option("Good Morning"));
    EXPECT_EQ(program.exportedAnswer("s3"), (StoredAnswer{"正确", "Good Morning"}));
}

// An edition of the practice file moved over the one loaded, in which the
// question shown has changed or is gone: the answer is stored nowhere, gets
// no mark, and the learner is told once; the next question is the new one's.
TEST_F(QuizPageTest, AnAnswerToAQuestionChangedUnderItIsNotRecorded)
{
    std::vector<QuizRow> changed = quizRows();
    changed[0].daan = changed[0].b; // s1 now wants "こんにちは。"
    std::vector<QuizRow> gone = quizRows();
    gone.erase(gone.begin());
    const struct
    {
        const char* name;
        std::vector<QuizRow> rows;
    } cases[] = {{"row changed", changed}, {"row gone", gone}};
    const QString told =
        "答题结果无法保存：课程数据文件“" + QDir::toNativeSeparators("pic/lianxi/lianxi.bmp") +
        "”中的题目已被更改或删除，与练习中显示的不再相同，这次的答案没有记录。请重新进入练习。";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageOnItsOwnFolder own(state);
        QuizProgramDir& dir = own.dir;
        QuizPage& ownPage = own.page;
        ASSERT_NO_FATAL_FAILURE(dir.writePracticeDatabase(quizRows()));
        ownPage.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ownPage));
        ownPage.练习自动模式选择框->setChecked(false);
        click(ownPage.开始按钮);
        ASSERT_EQ(state.CurrentKey, "s1");
        ASSERT_EQ(ownPage.选项B标签->text(), "こんにちは。");

        const QString path = dir.practicePath();
        ASSERT_TRUE(jet::buildDatabase((path + ".new").toStdString(), {lianxiTable(c.rows)}).isOk());
        ASSERT_EQ(
            std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
            0);
        const QByteArray before = contentOf(path);
        dir.effects.played.clear();

        click(ownPage.选项B标签);
        QCoreApplication::processEvents();
        EXPECT_EQ(contentOf(path), before);
        EXPECT_TRUE(ownPage.显示正确错误图片框->isHidden());
        EXPECT_TRUE(ownPage.练习正确答案标签->isHidden());
        EXPECT_TRUE(dir.effects.played.isEmpty());
        EXPECT_FALSE(ownPage.选项B标签->isEnabled());
        click(ownPage.选项B标签);
        QCoreApplication::processEvents();
        ASSERT_EQ(dir.messages.shown.size(), 1u);
        EXPECT_EQ(dir.messages.shown[0].first, told);
        EXPECT_EQ(contentOf(path), before);

        click(ownPage.练习下一题按钮);
        ASSERT_EQ(state.CurrentKey, "s2");
        click(ownPage.选项B标签);
        EXPECT_EQ(dir.exportedAnswer("s2"), (StoredAnswer{"正确", "いいえ。"}));
        EXPECT_EQ(dir.messages.shown.size(), 1u);
    }
}

} // namespace
