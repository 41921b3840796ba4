#include "list_view.h"

#include <QHeaderView>
#include <QScrollBar>

namespace platform {

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    // Forms hide key columns by giving them 1 px; Qt's default minimum would widen them.
    header()->setMinimumSectionSize(1);
    // Only the learner's own choice of a row counts as "row chosen".
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_isSettingFromCode || current == nullptr)
            return;
        if (m_isPressing)
            m_changedByPress = current;
        emit rowChosen(indexOfTopLevelItem(current));
    });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // A press that made the row current was reported above; a click on the
        // row that was already current (by code, keys or an earlier click) is a
        // choice of its own.
        const bool isReported = item == m_changedByPress;
        m_changedByPress = nullptr;
        if (item != nullptr && !isReported && !m_isSettingFromCode)
            emit rowChosen(indexOfTopLevelItem(item));
    });
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    m_changedByPress = nullptr;
    m_isPressing = true;
    QTreeWidget::mousePressEvent(event);
    m_isPressing = false;
}

void ListView::focusInEvent(QFocusEvent* event)
{
    // Qt's view makes the first row current when it takes focus without one.
    // Taking focus is no choice of the learner's, and a current row would hide
    // the first row from the keys: without one, the first key that moves the
    // current row chooses the first row.
    const bool hadCurrentRow = currentIndex().isValid();
    m_isSettingFromCode = true;
    QTreeWidget::focusInEvent(event);
    if (!hadCurrentRow && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_isSettingFromCode = false;
}

void ListView::addColumn(const QString& title, int width)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, title);
    setColumnWidth(column, width);
}

int ListView::insertRow()
{
    auto* item = new QTreeWidgetItem(this);
    return indexOfTopLevelItem(item);
}

void ListView::setCell(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row); item != nullptr && column >= 0 && column < columnCount())
        item->setText(column, text);
}

QString ListView::cell(int row, int column) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->text(column) : QString();
}

void ListView::setCellImage(int row, int column, int imageIndex)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || column < 0 || column >= columnCount())
        return;
    item->setIcon(column, imageIndex >= 0 && imageIndex < m_images.size() ? m_images[imageIndex] : QIcon());
}

void ListView::setImageList(const QList<QIcon>& images)
{
    m_images = images;
    setIconSize(QSize(16, 16));
}

void ListView::deleteAllRows()
{
    m_isSettingFromCode = true;
    m_changedByPress = nullptr;
    clear();
    // The view's scroll offset outlives its rows; a list emptied for a reload
    // starts again at its top, as a native list view does.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_isSettingFromCode = false;
}

int ListView::rowCount() const
{
    return topLevelItemCount();
}

int ListView::currentRow() const
{
    QTreeWidgetItem* item = currentItem();
    return item != nullptr ? indexOfTopLevelItem(item) : -1;
}

void ListView::setCurrentRowSilently(int row)
{
    m_isSettingFromCode = true;
    setCurrentItem(topLevelItem(row));
    m_isSettingFromCode = false;
}

void ListView::scrollRowIntoView(int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        scrollToItem(item);
}

} // namespace platform
