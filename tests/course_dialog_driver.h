#pragma once

#include "platform/ui/list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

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
