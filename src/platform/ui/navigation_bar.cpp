/*
 * Builds a vertical bar that shows one group's items at a time, directly below that group's band.
 * Each group pairs a band button with a page in a shared stacked widget, and the group's number is
 * also its page index. Band clicks, item clicks and the selection setters lead to updateMarks(),
 * which rewrites the state of the buttons from the open group and the marked item and then settles
 * the keyboard focus. The mark is stored apart from the open group, so opening another group does
 * not lose it.
 */
#include "navigation_bar.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {

constexpr int kIconSize = 32;

// Ink bands over warm paper, the colours of the frame around the bar.
const char* kStyle = R"(
QToolButton[navRole="band"] {
    color: #f4efe4; font-weight: bold; text-align: left; padding-left: 12px;
    border: none; border-bottom: 1px solid #0b3a3f;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6f73, stop:1 #1f5558);
}
QToolButton[navRole="band"]:hover { background: #3b8085; }
QToolButton[navRole="band"][open="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #c9843a, stop:1 #b06f2a);
}
QWidget[navRole="page"] { background: #f7f2e7; }
QToolButton[navRole="item"] {
    color: #1d3336; border: 1px solid transparent; border-radius: 6px; padding: 4px 2px;
    background: transparent;
}
QToolButton[navRole="item"]:hover { background: #ebe2cf; border-color: #d8ccb3; }
QToolButton[navRole="item"]:checked { background: #dcebe9; border-color: #2f6f73; font-weight: bold; }
QToolButton[navRole="item"]:focus { border-color: #c9843a; }
)";

// The style sheet's property selectors, such as [open="true"], are evaluated when a widget is
// polished, so a changed property shows only after the style has been taken off and applied again.
void restyle(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_itemArea(new QStackedWidget(this))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kStyle);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_itemArea, 1);
}

int NavigationBar::addGroup(const QString& caption)
{
    // Taken before the append below, so the first group is 0. The band's click handler keeps this
    // number by value, which stays right because groups are only ever appended.
    const int group = groupCount();
    GroupWidgets widgets;
    widgets.band = new QToolButton(this);
    widgets.band->setText(caption);
    widgets.band->setProperty("navRole", "band");
    widgets.band->setToolButtonStyle(Qt::ToolButtonTextOnly);
    widgets.band->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widgets.band->setFixedHeight(28);
    connect(widgets.band, &QToolButton::clicked, this, [this, group] { setSelectedGroup(group); });

    auto* scroll = new QScrollArea(m_itemArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    widgets.page = new QWidget;
    widgets.page->setProperty("navRole", "page");
    widgets.page->setAttribute(Qt::WA_StyledBackground);
    widgets.itemLayout = new QVBoxLayout(widgets.page);
    widgets.itemLayout->setContentsMargins(10, 8, 10, 8);
    widgets.itemLayout->setSpacing(4);
    // Takes up the spare height below the items, so that they gather at the top of the page.
    widgets.itemLayout->addStretch(1);
    scroll->setWidget(widgets.page);
    m_itemArea->addWidget(scroll);

    m_groups.append(widgets);
    // The first group opens itself, which also puts its band into the layout. A later one leaves
    // the open group as it is and only needs the layout rebuilt to take in its band.
    if (m_openGroup < 0)
        setSelectedGroup(group);
    else
        placeItemArea();
    return group;
}

void NavigationBar::addItem(int group, const QString& caption, const QIcon& icon)
{
    if (group < 0 || group >= groupCount())
        return;
    GroupWidgets& widgets = m_groups[group];
    const int item = static_cast<int>(widgets.items.size());
    auto* button = new QToolButton(widgets.page);
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setProperty("navRole", "item");
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    // A click toggles a checkable button, so clicking the marked item would uncheck it;
    // updateMarks() checks it again. The mark is set before the signal goes out, so a receiver
    // already reads the new selectedItem() and may move the mark itself.
    connect(button, &QToolButton::clicked, this, [this, group, item] {
        m_markedGroup = group;
        m_markedItem = item;
        updateMarks();
        emit itemChosen(group, item);
    });
    // Keeps the stretch last: with two items at 0 and 1 the stretch is at 2, and inserting the
    // third item at 2 pushes it to 3.
    widgets.itemLayout->insertWidget(item, button);
    widgets.items.append(button);
}

int NavigationBar::itemCount(int group) const
{
    return group >= 0 && group < groupCount() ? static_cast<int>(m_groups[group].items.size()) : 0;
}

void NavigationBar::setSelectedGroup(int group)
{
    if (group < 0 || group >= groupCount())
        return;
    m_openGroup = group;
    m_itemArea->setCurrentIndex(group);
    placeItemArea();
    updateMarks();
}

void NavigationBar::setSelectedItem(int item)
{
    // While there is no group, m_openGroup is -1 and itemCount(-1) is 0, so any number clears the
    // mark.
    if (item < 0 || item >= itemCount(m_openGroup)) {
        m_markedGroup = m_markedItem = -1;
    } else {
        m_markedGroup = m_openGroup;
        m_markedItem = item;
    }
    updateMarks();
}

int NavigationBar::selectedItem() const
{
    // With item 2 of group 0 marked, opening group 1 makes this -1, and opening group 0 again
    // makes it 2.
    return m_markedGroup == m_openGroup ? m_markedItem : -1;
}

QAbstractButton* NavigationBar::bandButton(int group) const
{
    return group >= 0 && group < groupCount() ? m_groups[group].band : nullptr;
}

QAbstractButton* NavigationBar::itemButton(int group, int item) const
{
    // itemCount() is 0 for a group that does not exist, so this test also guards the index into
    // m_groups.
    return item >= 0 && item < itemCount(group) ? m_groups[group].items[item] : nullptr;
}

// The open group's band stays above its items and every later band moves below them.
void NavigationBar::placeItemArea()
{
    // Removing a widget from the layout neither hides nor deletes it; only the order is built
    // anew. With three groups and group 1 open it becomes band 0, band 1, item area, band 2. The
    // stretch factor belongs to the layout entry and so is given again.
    m_layout->removeWidget(m_itemArea);
    for (const GroupWidgets& widgets : std::as_const(m_groups))
        m_layout->removeWidget(widgets.band);
    for (int group = 0; group < groupCount(); ++group) {
        m_layout->addWidget(m_groups[group].band);
        if (group == m_openGroup)
            m_layout->addWidget(m_itemArea, 1);
    }
}

void NavigationBar::updateMarks()
{
    for (int group = 0; group < groupCount(); ++group) {
        QToolButton* band = m_groups[group].band;
        band->setProperty("open", group == m_openGroup);
        restyle(band);
        // setChecked() does not emit clicked(), so moving the mark from code never raises
        // itemChosen.
        for (int item = 0; item < itemCount(group); ++item)
            m_groups[group].items[item]->setChecked(group == m_markedGroup && item == m_markedItem);
    }
    keepFocusOnTheMark();
}

// An item keeps the keyboard focus from the learner's last click, and with it
// the focus outline, also when the program moves the mark (a lesson change
// goes back to the first item) or another group opens. The focus then follows
// the mark, or goes to the open group's band when no item of it is marked; a
// focus outside the bar stays where it is.
void NavigationBar::keepFocusOnTheMark()
{
    QWidget* focused = window()->focusWidget();
    const auto isItem = [this, focused] {
        return std::any_of(m_groups.cbegin(), m_groups.cend(),
                           [focused](const GroupWidgets& widgets) { return widgets.items.contains(focused); });
    };
    if (focused == nullptr || !isItem())
        return;
    // When the mark lies in another group, selectedItem() is -1 and this is null, so the focus
    // goes to the open group's band.
    QAbstractButton* marked = itemButton(m_openGroup, selectedItem());
    if (focused == marked)
        return;
    QWidget* next = marked != nullptr ? static_cast<QWidget*>(marked) : bandButton(m_openGroup);
    if (next != nullptr)
        next->setFocus(Qt::OtherFocusReason);
    else
        focused->clearFocus();
}

} // namespace platform
