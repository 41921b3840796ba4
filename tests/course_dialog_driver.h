#pragma once

#include "platform/ui/list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

// Drives the course dialog as a learner meets it: once the dialog that opens
// next is active and its list `课程列表框` has the focus, `act` runs on them
// from inside the dialog's own loop. `hasRun` tells the caller it got there.
inline void whenCourseDialogIsReady(bool& hasRun,
                                    std::function<void(QWidget& dialog, platform::ListView& list)> act)
{
    hasRun = false;
    QTimer::singleShot(0, [&hasRun, act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* list = dialog->findChild<platform::ListView*>("课程列表框");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }));
        hasRun = true;
        act(*dialog, *list);
    });
}

// A click on row `row` of a list, where the learner would click it.
inline void clickListRow(platform::ListView& list, int row)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(row)).center());
}

// A click on the dialog's OK, by its name.
inline void clickOk(QWidget& dialog)
{
    QTest::mouseClick(dialog.findChild<QWidget*>("确定按钮"), Qt::LeftButton);
}

// A learner's hand on the screen: left clicks at chosen moments, given to
// the window that lies at the place as the window system gives them, so that
// Qt itself tells double and triple clicks apart and routes each press to
// whatever shows there by then. Its clock runs ahead of QTest's and leaves
// QTest's beyond its own last click.
class Hand
{
public:
    Hand() : m_time(QTest::lastMouseTimestamp + 1000) {}
    ~Hand() { QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, m_time + 1000); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    // A press `afterMs` after the last one at `place` (on the screen), and
    // its release 30 ms later.
    void click(QPoint place, int afterMs = 1000)
    {
        m_time += afterMs;
        send(place, QEvent::MouseButtonPress, m_time);
        send(place, QEvent::MouseButtonRelease, m_time + 30);
    }

    static QPoint placeOf(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }

private:
    static void send(QPoint place, QEvent::Type type, int time)
    {
        QWidget* under = QApplication::widgetAt(place);
        ASSERT_NE(under, nullptr) << "nothing on the screen there";
        QWindow* window = under->window()->windowHandle();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window, window->mapFromGlobal(QPointF(place)), QPointF(place), held,
                            Qt::LeftButton, type, Qt::NoModifier, time);
        QCoreApplication::processEvents();
    }

    int m_time;
};
