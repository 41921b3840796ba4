/*
 * Drives the score window against a practice database written for each test, checking its layout,
 * the results it shows and what its buttons do to the stored records. A test hands the fixture's
 * open helper an action, which works on the window and then closes it; afterwards the test
 * inspects the database, the shared program state and the messages shown. The state links the
 * steps: it names the set and its question count, and its RedoWrongOnly flag carries the redo
 * choice to the quiz start.
 */
#include "quiz/score_window.h"

#include "lesson/course_data_alerts.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "quiz_fixture.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as a file without content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage iconImage(const QIcon& icon)
{
    // A missing icon becomes a null image, which equals the default QImage expected for rows
    // without a mark. Rendering both sides at 16x16 lets marks be compared by their pixels.
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

// The set Lesson1音选日句子 with every kind of stored result, between rows of
// other sets.
std::vector<QuizRow> scoredRows()
{
    // The last field is the learner's answer and the status stands two before the end of the text,
    // next to it. Only s2 and s6 count as wrong here, since j1 belongs to another set; s4 has no
    // status and s5 has one that is not recognised, so both show no mark.
    return {
        {"Lesson1音选日句子", "s1", "第一题", "a", "b", "c", "d", "a", "", "正确", "a"},
        {"Lesson1日选中句子", "j1", "别的", "a", "b", "c", "d", "a", "", "错误", "b"},
        {"Lesson1音选日句子", "s2", "第二题", "a", "b", "c", "d", "b", "", "错误", "c"},
        {"Lesson1音选日句子", "s3", "第三题", "a", "b", "c", "d", "c", "", "您未做此题", ""},
        {"Lesson1音选日句子", "s4", "第四题", "a", "b", "c", "d", "d", "", "", "d"},
        {"Lesson1音选日句子", "s5", "第五题", "a", "b", "c", "d", "a", "", "对", "a"},
        {"Lesson1音选日句子", "s6", "第六题", "a", "b", "c", "d", "b", "", "错误", "a"},
    };
}

// Gives each test a fresh database and a state that points at the six rows of one set. Tests may
// change the state, the rows or startQuiz before calling open.
class ScoreWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper; the wrapper makes it end the
        // set-up too.
        ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(scoredRows()));
        state.QuizSetId = "Lesson1音选日句子";
        state.QuestionCount = 6;
    }

    // Opens the window as the quiz page does, runs `act` on it and returns when it is gone.
    void open(std::function<void(ScoreWindow&)> act)
    {
        // The action has to be registered first, because the next call comes back only after the
        // window is gone. For the same reason every action must end by closing the window.
        onScoreWindow(std::move(act));
        // The lambda looks up startQuiz when it is called, so a test can swap the function without
        // touching this code.
        OpenScoreWindow(nullptr, state, program.services, [this] { startQuiz(); });
    }

    // Does nothing by default, but is callable; an empty std::function would throw if the window
    // started the quiz.
    std::function<void()> startQuiz = [] {};
    QuizProgramDir program;
    ProgramState state;
};

TEST_F(ScoreWindowTest, FormHoldsEveryControl)
{
    // Only constructed, not opened through the helper, so the captions still have blanks for the
    // numbers and the list has no rows, although the database holds six for this set.
    ScoreWindow window(state, program.services, {});
    const char* box = "得分统计图片框";
    const struct
    {
        const char* name;
        const char* parent;
        QRect place;
        const char* caption;
    } controls[] = {
        {"得分统计图片框", "ScoreWindow", {0, 0, 640, 480}, nullptr},
        {"题数显示标签", box, {24, 40, 96, 16}, "共计：  题"},
        {"正确题数量显示标签", box, {112, 40, 72, 16}, "正确：  题"},
        {"错题数量显示标签", box, {192, 40, 104, 16}, "错误：  题"},
        {"题目列表框", box, {16, 96, 608, 336}, nullptr},
        {"清空答题记录单选框", box, {24, 448, 112, 16}, "清空答题记录"},
        {"错题重做单选框", box, {144, 448, 112, 16}, "错题重做"},
        {"确定按钮", box, {456, 445, 70, 24}, nullptr},
        {"取消按钮", box, {544, 445, 70, 24}, nullptr},
        {"退出软件按钮", box, {610, 6, 26, 18}, nullptr},
    };
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_TRUE(window.isModal());
    EXPECT_TRUE(window.windowTitle().isEmpty());
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = window.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        EXPECT_EQ(widget->geometry(), c.place);
        // The window is not shown, so isVisible would be false for every child; isHidden tells
        // whether a control was hidden explicitly.
        EXPECT_FALSE(widget->isHidden());
        EXPECT_TRUE(widget->isEnabled());
        if (c.caption != nullptr) {
            // Captions sit on labels as well as radio buttons, which share no text accessor;
            // whichever cast succeeds supplies the text.
            const auto* label = qobject_cast<const QLabel*>(widget);
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            EXPECT_EQ(label ? label->text() : button->text(), QString::fromUtf8(c.caption));
        }
    }
    EXPECT_TRUE(window.清空答题记录单选框->isChecked());
    EXPECT_FALSE(window.错题重做单选框->isChecked());
    const QStringList titles = {"题目", "正确答案", "您的答案", "结果"};
    // Together the columns take 607 pixels of the list's 608.
    const int widths[] = {242, 160, 160, 45};
    ASSERT_EQ(window.题目列表框->columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(window.题目列表框->headerItem()->text(column), titles[column]);
        EXPECT_EQ(window.题目列表框->columnWidth(column), widths[column]);
    }
    EXPECT_EQ(window.题目列表框->rowCount(), 0);
    EXPECT_TRUE(window.题目列表框->font().families().contains("SimSun"));
}

// The counts come from the stored wrong answers and the last load's count;
// the list shows every row of the set with a mark, "未做" or nothing.
TEST_F(ScoreWindowTest, LabelsAndListShowTheStoredResults)
{
    const QImage right = iconImage(QIcon(":/design/mark_right.png"));
    const QImage wrong = iconImage(QIcon(":/design/mark_wrong.png"));
    // Without these checks the comparisons below could pass emptily: a null mark would equal that
    // of an unmarked row, and two equal marks would hide a mix-up of right and wrong.
    ASSERT_FALSE(right.isNull());
    ASSERT_FALSE(wrong.isNull());
    ASSERT_NE(right, wrong);
    struct Row
    {
        const char* timu;
        const char* daan;
        const char* shuru;
        const char* text;
        QImage mark;
    };
    const Row rows[] = {
        {"第一题", "a", "a", "", right}, {"第二题", "b", "c", "", wrong}, {"第三题", "c", "", "未做", {}},
        {"第四题", "d", "d", "", {}},    {"第五题", "a", "a", "", {}},    {"第六题", "b", "a", "", wrong},
    };
    open([&](ScoreWindow& window) {
        // Two stored wrong answers out of a count of 6 leave 4 right, so the undone s3 and the
        // unmarked s4 and s5 are counted as right.
        EXPECT_EQ(window.错题数量显示标签->text(), "错误：2题");
        EXPECT_EQ(window.正确题数量显示标签->text(), "正确：4题");
        EXPECT_EQ(window.题数显示标签->text(), "共计：6题");
        EXPECT_EQ(window.wrongCount(), 2);
        ASSERT_EQ(window.题目列表框->rowCount(), 6);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(rows[i].timu);
            const QTreeWidgetItem* item = window.题目列表框->topLevelItem(i);
            EXPECT_EQ(item->text(0), QString::fromUtf8(rows[i].timu));
            EXPECT_EQ(item->text(1), QString::fromUtf8(rows[i].daan));
            EXPECT_EQ(item->text(2), QString::fromUtf8(rows[i].shuru));
            EXPECT_EQ(item->text(3), QString::fromUtf8(rows[i].text));
            EXPECT_EQ(iconImage(item->icon(3)), rows[i].mark);
        }
        click(window.取消按钮);
    });
}

// However long the list, the result column lies wholly inside the list's
// visible area, clear of the vertical scroll bar, and keeps its width.
TEST_F(ScoreWindowTest, ResultColumnStaysClearOfTheScrollBar)
{
    // Six rows fit without a scroll bar and sixty do not, so both layouts are covered.
    for (const int count : {6, 60}) {
        SCOPED_TRACE(count);
        std::vector<QuizRow> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({"Lesson1音选日句子", "q" + std::to_string(i), "题" + std::to_string(i), "a", "b",
                            "c", "d", "a", "", i % 2 == 0 ? "正确" : "错误", "a"});
        ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(rows));
        // The total comes from the state and not from the list, so it is kept in step with the
        // rows just written.
        state.QuestionCount = count;
        open([&](ScoreWindow& window) {
            platform::ListView& list = *window.题目列表框;
            QHeaderView& header = *list.header();
            const int visibleWidth = list.viewport()->width();
            EXPECT_EQ(list.verticalScrollBar()->isVisible(), count > 6);
            if (list.verticalScrollBar()->isVisible()) {
                // Both edges are mapped into the list's own coordinates, as the viewport and the
                // scroll bar each have their own origin. The viewport must end where the bar
                // begins, or before.
                EXPECT_LE(list.viewport()->mapTo(&list, QPoint(visibleWidth, 0)).x(),
                          list.verticalScrollBar()->mapTo(&list, QPoint(0, 0)).x());
            }
            // The last three columns keep 160 + 160 + 45 = 365 pixels in both layouts; only the
            // question column's width is left unchecked, so that is the one free to give way.
            EXPECT_EQ(header.sectionSize(1), 160);
            EXPECT_EQ(header.sectionSize(2), 160);
            EXPECT_EQ(header.sectionSize(3), 45);
            EXPECT_LE(header.sectionViewportPosition(3) + header.sectionSize(3), visibleWidth);
            for (int row : {0, count - 1}) {
                // The containment check below is vertical as well as horizontal, so the row must
                // be scrolled into view first; the last of sixty would otherwise lie below the
                // viewport.
                list.scrollToItem(list.topLevelItem(row));
                const QRect cell = list.visualItemRect(list.topLevelItem(row));
                const QRect mark = list.visualRect(list.model()->index(row, 3));
                EXPECT_TRUE(list.viewport()->rect().contains(mark)) << row;
                EXPECT_GT(cell.height(), 0);
            }
            click(window.取消按钮);
        });
    }
}

TEST_F(ScoreWindowTest, OkClearsOnlyThisSetsRecords)
{
    // A redo chosen and then given up for the clear leaves no redo behind.
    open([this](ScoreWindow& window) {
        click(window.错题重做单选框);
        click(window.清空答题记录单选框);
        // Choosing the clear option does not take the flag back at once; it is still 1 here and is
        // 0 only after the window has closed.
        EXPECT_EQ(state.RedoWrongOnly, 1);
        click(window.确定按钮);
    });
    const auto stored = program.exportedAnswers();
    // Clearing reaches every row of the set, including s4 without a status and s5 with an
    // unrecognised one, and empties the learner's answer along with the status. The wrong answer
    // j1 of the other set must survive.
    for (const char* key : {"s1", "s2", "s3", "s4", "s5", "s6"})
        EXPECT_EQ(stored.at(key), (StoredAnswer{"您未做此题", ""})) << key;
    EXPECT_EQ(stored.at("j1"), (StoredAnswer{"错误", "b"}));
    EXPECT_EQ(state.RedoWrongOnly, 0);

    // Right after a clear every question counts as right and shows "未做".
    open([](ScoreWindow& window) {
        EXPECT_EQ(window.错题数量显示标签->text(), "错误：0题");
        EXPECT_EQ(window.正确题数量显示标签->text(), "正确：6题");
        for (int row = 0; row < window.题目列表框->rowCount(); ++row)
            EXPECT_EQ(window.题目列表框->cell(row, 3), "未做");
        click(window.退出软件按钮);
    });
}

// A redo runs the quiz page's start while the window is still open, with the
// flag set for that load; with no wrong answer it only closes.
TEST_F(ScoreWindowTest, RedoStartsTheQuizWhileOpenOnlyWhenSomeAnswerIsWrong)
{
    // The first pass uses the rows from SetUp; the second rewrites them with no wrong answer left.
    for (const bool hasWrong : {true, false}) {
        SCOPED_TRACE(hasWrong);
        if (!hasWrong) {
            auto rows = scoredRows();
            for (auto& row : rows)
                if (row.nin == "错误")
                    row.nin = "正确";
            ASSERT_NO_FATAL_FAILURE(program.writePracticeDatabase(rows));
        }
        // Taken after any rewrite, so the later comparison shows only what the window itself
        // changed.
        const QByteArray before = contentOf(program.practicePath());
        int starts = 0;
        // Captures locals by reference, which holds because open returns before they go out of
        // scope; each pass installs its own function.
        startQuiz = [&] {
            ++starts;
            // The active modal widget being the score window proves that the start runs before the
            // window closes.
            EXPECT_TRUE(qobject_cast<ScoreWindow*>(QApplication::activeModalWidget()) != nullptr);
            EXPECT_EQ(state.RedoWrongOnly, 1);
        };
        open([](ScoreWindow& window) {
            click(window.错题重做单选框);
            click(window.确定按钮);
        });
        EXPECT_EQ(starts, hasWrong ? 1 : 0);
        EXPECT_EQ(contentOf(program.practicePath()), before);
        if (!hasWrong) {
            EXPECT_EQ(state.RedoWrongOnly, 0);
        }
    }
}

// Cancel, the small close button, Escape and the frame's close box change no
// record and leave no redo behind; every opening starts on the clear choice.
TEST_F(ScoreWindowTest, ClosingWithoutOkChangesNothing)
{
    const struct
    {
        const char* name;
        std::function<void(ScoreWindow&)> close;
    } ways[] = {
        {"cancel", [](ScoreWindow& w) { click(w.取消按钮); }},
        {"close button", [](ScoreWindow& w) { click(w.退出软件按钮); }},
        {"escape", [](ScoreWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](ScoreWindow& w) { w.close(); }},
    };
    const QByteArray before = contentOf(program.practicePath());
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A leftover 1 from an earlier redo is planted so that the check inside the action shows
        // that opening resets it.
        state.RedoWrongOnly = 1;
        open([&](ScoreWindow& window) {
            EXPECT_EQ(state.RedoWrongOnly, 0);
            EXPECT_TRUE(window.清空答题记录单选框->isChecked());
            click(window.错题重做单选框);
            // The flag follows the radio button at once, without OK, so each way of closing has to
            // undo it.
            EXPECT_EQ(state.RedoWrongOnly, 1);
            way.close(window);
        });
        EXPECT_EQ(state.RedoWrongOnly, 0);
        EXPECT_EQ(contentOf(program.practicePath()), before);
    }
}

TEST_F(ScoreWindowTest, EmptySetOrUnreadableFileShowsNoneAndClearingCanFailOnce)
{
    // No row carries this set id, so OK has nothing to clear and must not raise a message.
    state.QuizSetId = "Lesson9音选日句子";
    state.QuestionCount = 0;
    open([](ScoreWindow& window) {
        EXPECT_EQ(window.题数显示标签->text(), "共计：0题");
        EXPECT_EQ(window.正确题数量显示标签->text(), "正确：0题");
        EXPECT_EQ(window.错题数量显示标签->text(), "错误：0题");
        EXPECT_EQ(window.题目列表框->rowCount(), 0);
        click(window.确定按钮);
    });
    EXPECT_TRUE(program.messages.shown.empty());

    // A read-only file: the six rows of the set fail, and the learner is told once.
    CourseDataAlerts alerts(program.services.dir, program.messages);
    state.QuizSetId = "Lesson1音选日句子";
    // Dropping the write permission lets the window still read the rows, while saving the cleared
    // records fails.
    QFile::setPermissions(program.practicePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = contentOf(program.practicePath());
    // QuestionCount is still 0 from the empty set, yet the clear is attempted, so it does not
    // depend on that count. Running the pending events after each attempt gives a queued message
    // the chance to appear before the count is taken; two attempts must still yield a single
    // message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        open([](ScoreWindow& window) { click(window.确定按钮); });
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(program.messages.shown.size(), 1u);
    EXPECT_EQ(program.messages.shown[0],
              (std::pair<QString, QString>{"答题结果无法保存：课程数据文件“pic/lianxi/"
                                           "lianxi.bmp”是只读的。练习可以继续，但这次的答题记录不会保留。",
                                           ""}));
    EXPECT_EQ(contentOf(program.practicePath()), before);
    // Windows refuses to delete a read-only file, so write permission comes back before the
    // removal below.
    QFile::setPermissions(program.practicePath(), QFile::ReadOwner | QFile::WriteOwner);

    QFile::remove(program.practicePath());
    // With the file gone the window still opens and can be cancelled, showing no wrong answers and
    // an empty list.
    open([](ScoreWindow& window) {
        EXPECT_EQ(window.错题数量显示标签->text(), "错误：0题");
        EXPECT_EQ(window.题目列表框->rowCount(), 0);
        click(window.取消按钮);
    });
}

} // namespace
