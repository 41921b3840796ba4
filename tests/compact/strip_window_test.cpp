/*
 * Builds the strip window over a lesson database written for each test, acts on its menu, labels
 * and combo box, and reads back the widgets, the reading state and the recorded sounds, starts and
 * end codes. The database has to be written before createWindow(), and tests that look at
 * visibility, popups or place also call showActive(). endPlayAndTick() takes the reading one play
 * further, which lets a test step from item to item. Tests that take a table of actions through
 * one window depend on the order of its rows, as each row starts from what the last one left.
 */
#include "compact_fixture.h"

#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// An ASSERT inside showActive() leaves only that helper, so tests wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well when the window does not become active.
class StripWindowTest : public CompactFixture
{
protected:
    // Shows the strip and lets it become the active window, as the learner meets it.
    void showActive()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(StripWindowTest, FormPlacesTheStripItsTextsAndTheHiddenControls)
{
    struct Control
    {
        const char* name;
        const char* parent;
        QRect place; // relative to the parent; empty: not checked
        bool isShown;
    };
    // Places are relative to the parent, so the two text lines meet without a gap: the Japanese
    // one starts at y 8 and is 32 high, and the Chinese one starts at 8 + 32 = 40.
    const Control controls[] = {
        {"Tallowby图片框", "CompactReaderWindow", {0, 0, 629, 80}, true},
        {"日文显示标签", "Tallowby图片框", {72, 8, 540, 32}, true},
        {"中文显示标签", "Tallowby图片框", {72, 40, 540, 32}, true},
        {"朗读进度标签1", "Tallowby图片框", {16, 40, 48, 16}, true},
        {"朗读次数组合框", "Tallowby图片框", {16, 56, 48, 20}, true},
        {"分组框1", "CompactReaderWindow", {136, 8, 448, 144}, false},
        {"分组框2", "分组框1", {}, false},
        {"逐句跟读顺序列表框", "分组框2", {}, false},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    ASSERT_NO_FATAL_FAILURE(showActive());
    EXPECT_EQ(window->size(), QSize(629, 80));
    // Equal minimum and maximum sizes are what keep the learner from resizing the strip.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowTitle().isEmpty());
    // The widget's own title is empty while the native window carries a single space, so the two
    // are checked separately.
    EXPECT_EQ(window->windowHandle()->title(), " ");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = window->findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        if (!c.place.isNull()) {
            EXPECT_EQ(widget->geometry(), c.place);
        }
        // isVisible() is true only when every ancestor is shown too. The strip must therefore be
        // on screen by now, and for the controls inside 分组框1 a false result already follows from
        // that box being hidden.
        EXPECT_EQ(widget->isVisible(), c.isShown);
    }
    EXPECT_EQ(window->朗读进度标签1->text(), "重复次数");
    EXPECT_EQ(window->分组框2->title(), "逐句跟读");
    EXPECT_EQ(window->逐句跟读顺序列表框->headerItem()->text(0), "顺序对照表");
    EXPECT_EQ(window->逐句跟读自动下一题时钟->parent(), window->分组框2);
    EXPECT_FALSE(window->Tallowby图片框->picture().isNull());

    struct Text
    {
        QLabel* label;
        QColor ink;
    };
    for (const Text& t :
         {Text{window->日文显示标签, QColor(235, 101, 30)}, Text{window->中文显示标签, QColor(0, 78, 126)}}) {
        SCOPED_TRACE(t.label->objectName().toStdString());
        EXPECT_EQ(t.label->font().pixelSize(), 16);
        EXPECT_EQ(t.label->palette().color(QPalette::WindowText), t.ink);
        EXPECT_EQ(t.label->palette().color(QPalette::Window), QColor(229, 243, 255));
        // The Window colour checked above fills the label only while autoFillBackground is on;
        // without it the parent's picture would show through.
        EXPECT_TRUE(t.label->autoFillBackground());
        EXPECT_EQ(t.label->textFormat(), Qt::PlainText);
    }
}

TEST_F(StripWindowTest, MenuHoldsEveryItemInOrderWithTheStartingCheckMarks)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    // Turns a menu into one string per entry: "-" for a separator, ">" after a submenu's title,
    // "[x]" or "[ ]" after a checkable item. A checked 总在最前面 thus reads "总在最前面[x]", and one list
    // comparison covers order, kind and mark. The lambda returns a value, so it can use EXPECT but
    // not ASSERT, which returns nothing.
    auto describe = [](const QMenu* menu) {
        QStringList items;
        for (const QAction* action : menu->actions()) {
            QString item = action->isSeparator() ? QString("-") : action->text();
            if (action->menu() != nullptr)
                item += ">";
            if (action->isCheckable())
                item += action->isChecked() ? "[x]" : "[ ]";
            EXPECT_TRUE(action->isEnabled() && action->isVisible()) << item.toStdString();
            EXPECT_TRUE(action->shortcut().isEmpty()) << item.toStdString();
            items << item;
        }
        return items;
    };
    EXPECT_EQ(describe(window->Tallowby),
              QStringList({"开始朗读", "暂停朗读", "重新开始", "-", "学习主题>", "显示主题>", "选择课程", "-",
                           "总在最前面[x]", "-", "返回主窗口", "退出软件"}));
    EXPECT_EQ(describe(window->学习主题), QStringList({"课文句子[x]", "课文单词[ ]"}));
    EXPECT_EQ(describe(window->显示主题), QStringList({"仅显示日文[ ]", "仅显示中文[ ]", "显示中日文[x]"}));
    for (QAction* action : window->findChildren<QAction*>()) {
        // The search goes through all descendants and also finds separators and the actions that
        // stand for submenus. Those are left out here; the menus' own object names are checked
        // below.
        if (!action->isSeparator() && action->menu() == nullptr) {
            EXPECT_EQ(action->objectName(), action->text());
        }
    }
    EXPECT_EQ(window->Tallowby->objectName(), "Tallowby");
    EXPECT_EQ(window->学习主题->objectName(), "学习主题");
    EXPECT_EQ(window->显示主题->objectName(), "显示主题");
}

TEST_F(StripWindowTest, RightPressAnywhereOnTheStripOpensTheMenuAtThePointer)
{
    struct Case
    {
        const char* where;
        QPoint point; // on the strip
    };
    // The labels end at x 72 + 540 = 612, so (620, 76) meets no child and lands on the picture box
    // itself, while the other three points fall inside a label.
    const Case cases[] = {
        {"background", {620, 76}},
        {"Japanese line", {300, 20}},
        {"Chinese line", {300, 56}},
        {"caption of the repeat choice", {30, 46}},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    ASSERT_NO_FATAL_FAILURE(showActive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget* target = window->Tallowby图片框->childAt(c.point);
        if (target == nullptr)
            target = window->Tallowby图片框;
        const QPoint local = target->mapFrom(window->Tallowby图片框, c.point);
        QPoint shownAt;
        bool hasOpened = false;
        // Set before the press, because a menu that runs its own event loop would hold
        // mousePress() until it closes. The timer then fires inside that loop, notes which popup
        // is up and where, and closes it so the test can go on.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            hasOpened = popup == window->Tallowby;
            if (popup != nullptr) {
                shownAt = popup->pos();
                popup->close();
            }
        });
        QTest::mousePress(target, Qt::RightButton, {}, local);
        QTest::mouseRelease(target, Qt::RightButton, {}, local);
        EXPECT_TRUE(hasOpened);
        EXPECT_EQ(shownAt, target->mapToGlobal(local));
    }

    // A left press opens nothing, and reading goes on under an open menu.
    bool hasOpened = false;
    QTimer::singleShot(0, [&] { hasOpened = QApplication::activePopupWidget() != nullptr; });
    QTest::mouseClick(window->日文显示标签, Qt::LeftButton);
    // Gives the zero timer a chance to fire before the flag is read; otherwise a false flag could
    // just mean that nobody had looked yet.
    QTest::qWait(10);
    EXPECT_FALSE(hasOpened);
    EXPECT_TRUE(isPolling());
}

TEST_F(StripWindowTest, ThemesRestartReadingAtTheFirstItemOfTheirSet)
{
    struct Case
    {
        QAction* CompactReaderWindow::*item;
        bool isSentences;
        QString theme;
        QString firstSound;
        QString japanese;
    };
    const Case cases[] = {
        {&CompactReaderWindow::课文单词, false, "单词", "w0101", "家族"},
        {&CompactReaderWindow::课文单词, false, "单词", "w0101",
         "家族"}, // chosen again: reloads all the same
        {&CompactReaderWindow::课文句子, true, "基本课文", "k0101", "はじめまして。"},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    window->朗读次数组合框->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand. Index 1 stands for two plays per item, as the checks below
    // expect.
    emit window->朗读次数组合框->activated(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme.toStdString());
        endPlayAndTick();
        endPlayAndTick(); // on the second item, or its second play
        // Clears the record before the theme is chosen, so that soundsPlayed() holds only the new
        // set: {w0101} after the trigger, then {w0101, w0101} one play later.
        forgetPlays();
        (window.get()->*c.item)->trigger();
        EXPECT_EQ(window->课文句子->isChecked(), c.isSentences);
        EXPECT_EQ(window->课文单词->isChecked(), !c.isSentences);
        EXPECT_EQ(state.StudyTheme, c.theme);
        EXPECT_EQ(state.ItemIndex, 0);
        EXPECT_EQ(state.PlayRepeatCounter, 2);
        EXPECT_EQ(soundsPlayed(), QStringList{c.firstSound});
        EXPECT_EQ(window->日文显示标签->text(), c.japanese);
        EXPECT_TRUE(isPolling());
        // The repeat choice keeps its value: the new set is read twice per item too.
        endPlayAndTick();
        EXPECT_EQ(soundsPlayed(), QStringList({c.firstSound, c.firstSound}));
    }
}

TEST_F(StripWindowTest, DisplayModesHideALineThatKeepsFollowingTheReading)
{
    struct Case
    {
        QAction* CompactReaderWindow::*item;
        QList<bool> marks; // 仅显示日文, 仅显示中文, 显示中日文
        bool isJapaneseShown;
        bool isChineseShown;
    };
    // 仅显示日文 comes twice in a row to show that choosing the current mode again leaves its mark set
    // and does not toggle it off.
    const Case cases[] = {
        {&CompactReaderWindow::仅显示中文, {false, true, false}, false, true},
        {&CompactReaderWindow::仅显示日文, {true, false, false}, true, false},
        {&CompactReaderWindow::仅显示日文, {true, false, false}, true, false},
        {&CompactReaderWindow::显示中日文, {false, false, true}, true, true},
    };
    const QStringList japanese = {"はじめまして。", "どうぞよろしく。", "こちらこそ。"};
    const QStringList chinese = {"初次见面。", "请多关照。", "彼此彼此。"};
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    ASSERT_NO_FATAL_FAILURE(showActive());
    for (const Case& c : cases) {
        const QString name = (window.get()->*c.item)->text();
        SCOPED_TRACE(name.toStdString());
        // Puts each round back on the first item, so that one step always leads to index 1.
        // Without it the second round would go on from index 1 to 2 and the texts below would not
        // match.
        window->重新开始->trigger();
        (window.get()->*c.item)->trigger();
        EXPECT_EQ(QList<bool>({window->仅显示日文->isChecked(), window->仅显示中文->isChecked(),
                               window->显示中日文->isChecked()}),
                  c.marks);
        EXPECT_EQ(window->日文显示标签->isVisible(), c.isJapaneseShown);
        EXPECT_EQ(window->中文显示标签->isVisible(), c.isChineseShown);
        // The line that stays visible must not move into the room of the hidden one; both keep
        // their places in every mode.
        EXPECT_EQ(window->日文显示标签->geometry(), QRect(72, 8, 540, 32));
        EXPECT_EQ(window->中文显示标签->geometry(), QRect(72, 40, 540, 32));
        // Reading goes on behind a hidden line, which is kept up to date.
        endPlayAndTick();
        EXPECT_EQ(window->日文显示标签->text(), japanese[1]);
        EXPECT_EQ(window->中文显示标签->text(), chinese[1]);
    }
}

TEST_F(StripWindowTest, AlwaysOnTopFollowsItsCheckMarkAndKeepsTheWindowInPlace)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    createWindow();
    ASSERT_NO_FATAL_FAILURE(showActive());
    window->move(40, 30);
    // Read back after the move, since the window system may have its say in the final place; later
    // rounds compare with this value.
    const QPoint place = window->pos();
    // The item starts out checked, so the first trigger turns it off and the rounds run false,
    // true, false.
    for (const bool isOnTop : {false, true, false}) {
        SCOPED_TRACE(isOnTop);
        window->总在最前面->trigger();
        EXPECT_EQ(window->总在最前面->isChecked(), isOnTop);
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), isOnTop);
        // Changing the flags of a shown widget through setWindowFlags() hides it in Qt, and its
        // native window may be made anew. The test therefore waits for the strip to be on screen
        // again, then checks place and native title once more.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->pos(), place);
        EXPECT_EQ(window->windowHandle()->title(), " ");
        EXPECT_TRUE(isPolling());
    }
}

TEST_F(StripWindowTest, ExitAndHandOverEndTheProgramWithZero)
{
    struct Case
    {
        const char* name;
        std::function<void(CompactReaderWindow&)> act;
        bool isShellStarting;      // what the shell reports
        QStringList started;       // programs asked for
        QStringList effectsPlayed; // relative paths
        bool isOutputReady = true; // some effect has played before
    };
    const QStringList corvanta = {"|Corvanta.exe"};
    // Without Corvanta the shell reports failure, yet the row expects the same single request and
    // the same end code as a successful start.
    const Case cases[] = {
        {"返回主窗口", [](CompactReaderWindow& w) { w.返回主窗口->trigger(); }, true, corvanta, {}},
        {"返回主窗口 without Corvanta",
         [](CompactReaderWindow& w) { w.返回主窗口->trigger(); },
         false,
         corvanta,
         {}},
        {"退出软件", [](CompactReaderWindow& w) { w.退出软件->trigger(); }, true, {}, {"\\效果\\click.wav"}},
        // The click would be what starts the sound output, cut off by the end.
        {"退出软件 as the run's first effect",
         [](CompactReaderWindow& w) { w.退出软件->trigger(); },
         true,
         {},
         {},
         false},
        {"closed by the title bar", [](CompactReaderWindow& w) { w.close(); }, true, {}, {}},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders outlive each round's window, so they are emptied first. The shell's answer
        // and the state of the sound output are set before createWindow(), so they hold for the
        // window's whole life.
        shell.started.clear();
        shell.result = c.isShellStarting;
        effects.played.clear();
        effects.isOutputReady = c.isOutputReady;
        endCodes.clear();
        createWindow();
        ASSERT_NO_FATAL_FAILURE(showActive());
        c.act(*window);
        // Exactly one entry: a program ended twice in one round would give {0, 0} and fail.
        EXPECT_EQ(endCodes, QList<int>{0});
        QStringList started;
        for (const QString& s : c.started)
            started << root() + s;
        EXPECT_EQ(shell.started, started);
        QStringList played;
        for (const QString& e : c.effectsPlayed)
            played << path(e);
        EXPECT_EQ(effects.played, played);
        // Destroys this round's window before the next one is created, so that two strips never
        // exist side by side.
        window.reset();
    }
}

} // namespace
