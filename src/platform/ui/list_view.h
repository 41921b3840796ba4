#pragma once

#include <QTreeWidget>

namespace platform {

// A multi-column list view of the forms. rowChosen is raised only by the
// learner (click or keyboard); setting the current row from code never raises it.
class ListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    void addColumn(const QString& title, int width);
    int insertRow(); // appends an empty row; returns its index
    void setCell(int row, int column, const QString& text);
    QString cell(int row, int column) const; // empty for a row or column that does not exist
    void setCellImage(int row, int column, int imageIndex);
    void setImageList(const QList<QIcon>& images);
    void deleteAllRows();
    int rowCount() const;
    int currentRow() const; // -1 when none
    void setCurrentRowSilently(int row);
    void scrollRowIntoView(int row);

signals:
    void rowChosen(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QList<QIcon> m_images;
    bool m_isSettingFromCode = false;
    bool m_isPressing = false;
    QTreeWidgetItem* m_changedByPress = nullptr;
};

} // namespace platform
