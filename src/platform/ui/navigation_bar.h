#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace platform {

// A vertical "Outlook bar": titled group bands, of which one is open and shows
// its items (a 32 px icon over a caption). Clicking a band opens its group;
// clicking an item emits itemChosen(group, item), both 0-based, also when the
// item is already the selected one. Setting the selection from code emits
// nothing.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    int addGroup(const QString& caption); // returns the group's number
    void addItem(int group, const QString& caption, const QIcon& icon);

    int groupCount() const { return static_cast<int>(m_groups.size()); }
    int itemCount(int group) const;

    // Opens a group; an out-of-range number is ignored.
    void setSelectedGroup(int group);
    // Marks an item of the open group; -1 or an out-of-range number clears the mark.
    void setSelectedItem(int item);
    int selectedGroup() const { return m_openGroup; }
    int selectedItem() const; // the marked item when it lies in the open group, else -1

    QAbstractButton* bandButton(int group) const;
    QAbstractButton* itemButton(int group, int item) const;

signals:
    void itemChosen(int group, int item);

private:
    struct GroupWidgets
    {
        QToolButton* band = nullptr;
        QWidget* page = nullptr;
        QVBoxLayout* itemLayout = nullptr;
        QList<QToolButton*> items;
    };

    void placeItemArea();
    void updateMarks();
    void keepFocusOnTheMark();

    QVBoxLayout* m_layout;
    QStackedWidget* m_itemArea;
    QList<GroupWidgets> m_groups;
    int m_openGroup = -1;
    int m_markedGroup = -1;
    int m_markedItem = -1;
};

} // namespace platform
