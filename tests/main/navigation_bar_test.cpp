/*
 * Checks the main window's menu, the navigation bar on its own, and the built-in pictures of the
 * frame and its controls. The menu test builds the whole window through the fixture, while the bar
 * tests fill a small bar and drive it with setters and mouse clicks. They compare what has to
 * agree: the selected group and item, the checked or focused button, and the itemChosen signal
 * recorded by a QSignalSpy.
 */
#include "main_fixture.h"

#include "platform/ui/navigation_bar.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>
#include <utility>

namespace {

using ChosenItems = QList<QPair<int, int>>;

// The spy keeps each signal as a list of QVariants; pairs of group and item can be compared with a
// plain list.
ChosenItems chosen(const QSignalSpy& spy)
{
    ChosenItems items;
    for (const QList<QVariant>& arguments : spy)
        items.append({arguments.at(0).toInt(), arguments.at(1).toInt()});
    return items;
}

// Adds nothing to the fixture; it gives the menu test a suite name of its own.
class MainMenuTest : public MainWindowFixture
{
};

TEST_F(MainMenuTest, HasTheFourGroupsWithTheirItemsInOrder)
{
    const QList<QPair<QString, QStringList>> groups = {
        {"课文学习", {"全文学习", "逐句跟读", "单词回想", "发音回想", "中文回想"}},
        {"强化练习", {"听读音辩日文", "按日文选中文", "按中文选日文"}},
        {"本课知识", {"应用课文FLASH", "语法解释", "表达及词语讲解", "本课专栏"}},
        {"入门基础", {"日语文字和书写", "日语的发音", "声调与语调", "要注意的发音", "入门基础练习"}},
    };
    createWindow();
    const auto* bar = control<platform::NavigationBar>("主菜单");
    EXPECT_EQ(bar->geometry(), QRect(8, 127, 164, 520));
    // Ends the test on a wrong count, as the loop would otherwise ask for groups the bar may not
    // have.
    ASSERT_EQ(bar->groupCount(), groups.size());
    for (int group = 0; group < groups.size(); ++group) {
        EXPECT_EQ(bar->bandButton(group)->text(), groups[group].first);
        ASSERT_EQ(bar->itemCount(group), groups[group].second.size());
        for (int item = 0; item < groups[group].second.size(); ++item) {
            SCOPED_TRACE(groups[group].second[item].toStdString());
            const QAbstractButton* button = bar->itemButton(group, item);
            EXPECT_EQ(button->text(), groups[group].second[item]);
            EXPECT_FALSE(button->icon().pixmap(32, 32).isNull());
        }
    }
}

// Groups "a" and "b", each with the items <group>0 to <group>2.
void addTwoGroupsOfThreeItems(platform::NavigationBar& bar)
{
    bar.resize(164, 520);
    for (const QString& caption : QStringList{"a", "b"}) {
        const int group = bar.addGroup(caption);
        for (int item = 0; item < 3; ++item)
            bar.addItem(group, caption + QString::number(item), QIcon());
    }
}

TEST(NavigationBarTest, OnlyTheLearnersChoiceOfAnItemIsReported)
{
    platform::NavigationBar bar;
    addTwoGroupsOfThreeItems(bar);
    bar.show();
    QSignalSpy spy(&bar, &platform::NavigationBar::itemChosen);

    bar.setSelectedGroup(1);
    // The item number refers to the open group, so the group has to be set first.
    bar.setSelectedItem(2);
    EXPECT_EQ(bar.selectedGroup(), 1);
    EXPECT_EQ(bar.selectedItem(), 2);
    EXPECT_TRUE(bar.itemButton(1, 2)->isChecked());
    QTest::mouseClick(bar.bandButton(0), Qt::LeftButton);
    EXPECT_EQ(bar.selectedGroup(), 0);
    EXPECT_EQ(bar.selectedItem(), -1); // the mark stays with its own group
    EXPECT_TRUE(spy.isEmpty());

    QTest::mouseClick(bar.itemButton(0, 1), Qt::LeftButton);
    QTest::mouseClick(bar.itemButton(0, 1), Qt::LeftButton); // the selected item again
    EXPECT_EQ(chosen(spy), (ChosenItems{{0, 1}, {0, 1}}));
    EXPECT_TRUE(bar.itemButton(0, 1)->isChecked());
    EXPECT_FALSE(bar.itemButton(1, 2)->isChecked());

    // Numbers out of range are treated differently: a missing item clears the mark, a missing
    // group leaves the open one as it is. Neither is reported, so the spy still holds just the two
    // clicks.
    bar.setSelectedItem(7);
    EXPECT_EQ(bar.selectedItem(), -1);
    bar.setSelectedGroup(5);
    EXPECT_EQ(bar.selectedGroup(), 0);
    EXPECT_EQ(spy.size(), 2);
}

// The keyboard focus, and with it the focus outline, stays on an item only
// while the item is the marked one: when the program moves the mark, or opens
// another group, the item the learner clicked last gives it up.
TEST(NavigationBarTest, TheFocusLeavesAnItemThatLosesTheMark)
{
    struct Case
    {
        const char* what;
        std::function<void(platform::NavigationBar&)> change;
        std::optional<std::pair<int, int>> focusedItem; // none: no item has the focus
    };
    // Each case starts with item 2 of group 0 clicked and focused. Moving the mark to item 0 takes
    // the focus along, but opening group 1 drops it, even when an item there is marked.
    const Case cases[] = {
        {"the mark moves in the group",
         [](platform::NavigationBar& bar) {
             bar.setSelectedGroup(0);
             bar.setSelectedItem(0);
         },
         std::pair{0, 0}},
        {"the mark is cleared", [](platform::NavigationBar& bar) { bar.setSelectedItem(-1); }, std::nullopt},
        {"another group opens", [](platform::NavigationBar& bar) { bar.setSelectedGroup(1); }, std::nullopt},
        {"another group opens with a mark",
         [](platform::NavigationBar& bar) {
             bar.setSelectedGroup(1);
             bar.setSelectedItem(1);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NavigationBar bar;
        addTwoGroupsOfThreeItems(bar);
        bar.show();
        // A widget has the focus only in the active window, so the test waits for the bar to
        // become active.
        bar.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
        QTest::mouseClick(bar.itemButton(0, 2), Qt::LeftButton);
        ASSERT_TRUE(bar.itemButton(0, 2)->hasFocus());

        c.change(bar);
        // An empty focusedItem equals no pair, so then no button may have the focus. The extra
        // brackets keep the comma inside the pair from splitting the macro's arguments.
        for (int group = 0; group < bar.groupCount(); ++group)
            for (int item = 0; item < bar.itemCount(group); ++item)
                EXPECT_EQ(bar.itemButton(group, item)->hasFocus(), (c.focusedItem == std::pair{group, item}))
                    << group << "/" << item;
    }
}

TEST(DesignPicturesTest, EachPictureHasTheSizeOfItsControl)
{
    // The sizes repeat those of the controls in the form, so a resized control needs a new picture
    // and a new entry. A missing picture loads as 0x0 and fails too.
    const QList<QPair<QString, QSize>> pictures = {
        {"frame", {882, 684}},           {"page_background", {696, 525}},
        {"button_minimise", {26, 18}},   {"button_exit", {26, 18}},
        {"button_course", {100, 28}},    {"button_tallowby", {126, 28}},
        {"button_sound", {20, 20}},      {"tallowby_strip", {629, 80}},
        {"button_exit_hover", {26, 18}}, {"button_exit_pressed", {26, 18}},
    };
    for (const auto& [name, size] : pictures) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(QPixmap(":/design/" + name + ".png").size(), size);
    }
}

} // namespace
