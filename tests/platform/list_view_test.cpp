/*
 * Drives a shown ListView with real mouse and key events and reads its rowChosen signal through a
 * spy, then checks cell access on a list that is never shown. The first test is one continuous
 * session: the steps share a list, and each starts from the current row the previous one left. A
 * step passes when the rows reported during it match its list exactly.
 */
#include "platform/ui/list_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using platform::ListView;

struct Step
{
    const char* what;
    std::function<void(ListView&)> act;
    std::vector<int> chosen; // rows reported by this step
};

void click(ListView& list, int row)
{
    // The item rectangle is in viewport coordinates, so the click has to go to the viewport rather
    // than to the list.
    const QRect rect = list.visualItemRect(list.topLevelItem(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

// The spy keeps growing across steps, so only signals from index `from` onward belong to the
// current step.
std::vector<int> rowsOf(const QSignalSpy& spy, qsizetype from)
{
    std::vector<int> rows;
    for (qsizetype i = from; i < spy.count(); ++i)
        rows.push_back(spy.at(i).at(0).toInt());
    return rows;
}

// Every learner action on a row is one choice; nothing the code does is one.
TEST(ListView, ReportsEachChoiceOfTheLearnerOnceAndNoneMadeByCode)
{
    ListView list;
    list.addColumn("jp", 200);
    list.addColumn("kb", 1);
    for (int i = 0; i < 4; ++i)
        list.setCell(list.insertRow(), 0, QString("row %1").arg(i));
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setFocus();

    // Order matters: arrow down reports 2 only because the clicks left row 1 current. Clicking a
    // row that is already current must still report it, which a signal for changes of the current
    // row would miss.
    const std::vector<Step> steps = {
        {"click a new row", [](ListView& l) { click(l, 1); }, {1}},
        {"click the current row again", [](ListView& l) { click(l, 1); }, {1}},
        {"arrow down", [](ListView& l) { QTest::keyClick(&l, Qt::Key_Down); }, {2}},
        {"click the row the keys made current", [](ListView& l) { click(l, 2); }, {2}},
        {"current row set from code", [](ListView& l) { l.setCurrentRowSilently(3); }, {}},
        {"click the row the code made current", [](ListView& l) { click(l, 3); }, {3}},
        {"rows deleted by code", [](ListView& l) { l.deleteAllRows(); }, {}},
    };
    QSignalSpy spy(&list, &ListView::rowChosen);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = spy.count();
        step.act(list);
        EXPECT_EQ(rowsOf(spy, before), step.chosen);
    }
}

TEST(ListView, CellsOutsideTheListReadAsEmptyText)
{
    ListView list;
    list.addColumn("kecheng", 312);
    list.addColumn("kb", 1);
    const int row = list.insertRow();
    list.setCell(row, 0, "Lesson1  家庭问候");
    list.setCell(row, 1, "Lesson1");
    // Column 2 does not exist here, as only 0 and 1 were added; the write must leave nothing
    // readable.
    list.setCell(row, 2, "ignored");

    EXPECT_EQ(list.cell(0, 0), "Lesson1  家庭问候");
    EXPECT_EQ(list.cell(0, 1), "Lesson1");
    EXPECT_EQ(list.columnWidth(1), 1);
    // Past the last column, past the last row, then a negative row and a negative column.
    for (auto [r, c] : {std::pair{0, 2}, {1, 0}, {-1, 0}, {0, -1}})
        EXPECT_EQ(list.cell(r, c), QString()) << r << "," << c;
    // Inserting and filling a row does not make it current.
    EXPECT_EQ(list.currentRow(), -1);
}

} // namespace
