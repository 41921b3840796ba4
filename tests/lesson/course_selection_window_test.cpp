/*
 * Runs the course selection dialog on a database and settings folder built in a temporary program
 * directory. For tests that go through openAndRun, the body is queued first and then runs inside
 * the dialog's modal loop, so it has to close the dialog before OpenCourseWindow can return. The
 * refresh callback notes what the settings file held and whether the dialog was still visible, and
 * the test compares these notes afterwards. Other tests build the window directly, or pass their
 * own handlers to openCourseWindow.
 */
#include "lesson/course_selection_window.h"

#include "jet/builder.h"
#include "platform/settings_file.h"
#include "platform/ui/image_button.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

jet::TableSpec courseTable(const std::vector<std::pair<std::string, std::string>>& rows)
{
    jet::TableSpec table{
        "kecheng", {{"kecheng", jet::ColumnType::Text, 100}, {"kb", jet::ColumnType::Text, 50}}, {}};
    for (const auto& [title, index] : rows)
        table.rows.push_back({title, index});
    return table;
}

class CourseSelectionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
        QDir(m_dir.path()).mkpath("setting");
        // The order matters to the tests that pick by row: row 1 is Lesson3, row 2 has an index
        // but no title, and row 3 is Lesson2.
        writeCourses({{"Lesson1  家庭问候", "Lesson1"},
                      {"Lesson3  购物", "Lesson3"},
                      {"", "Lesson0"},
                      {"Lesson2  问路", "Lesson2"}});
        state.LessonName = "Lesson1  家庭问候";
        state.LessonIndex = "Lesson1";
    }

    // Writes to the same path each time; the empty-table test relies on a second call replacing
    // the rows from SetUp. The pic/lianxi folder has to exist first.
    void writeCourses(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        const jet::Status status =
            jet::buildDatabase(services.dir.path("\\pic\\lianxi\\dc.bmp").toStdString(), {courseTable(rows)});
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    // Builds a new SettingsFile per call, and "(none)" tells a missing key from one stored as
    // empty text.
    QString stored(const QString& key) const
    {
        return platform::SettingsFile(services.dir.path("\\setting\\setting.ini"))
            .read("课程选择", key, "(none)");
    }

    static void chooseRow(CourseSelectionWindow& window, int row)
    {
        window.课程列表框->setCurrentItem(window.课程列表框->topLevelItem(row));
    }

    // Opens the dialog as the course button does; `inside` runs in its modal loop.
    void openAndRun(const std::function<void(CourseSelectionWindow&)>& inside)
    {
        bool hasRun = false;
        // A zero timer fires only once an event loop runs, here the dialog's own, so it must be
        // queued before the blocking call below. The captured locals outlive it because that call
        // does not return earlier.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<CourseSelectionWindow*>(QApplication::activeModalWidget());
            // A failed assertion leaves only this lambda; hasRun then stays false and the check
            // after the call fails as well.
            ASSERT_NE(window, nullptr);
            opened = window;
            hasRun = true;
            inside(*window);
        });
        OpenCourseWindow(nullptr, state, services, [&] {
            ++refreshCount;
            // Read during the callback, not after it, so a refresh that came before the choice was
            // stored would show up.
            refreshSawTitle = stored("课程名称");
            refreshSawIndex = stored("课程索引");
            wasOpenDuringRefresh = opened != nullptr && opened->isVisible();
        });
        EXPECT_TRUE(hasRun);
    }

    // Declared before services, whose initializer reads its path; members are initialized in
    // declaration order.
    QTemporaryDir m_dir;
    Services services{platform::ProgramDir(m_dir.path()), nullptr, nullptr, nullptr, nullptr, {}};
    ProgramState state;
    // Becomes null when the dialog is destroyed, which tells destruction from mere hiding.
    QPointer<CourseSelectionWindow> opened;
    int refreshCount = 0;
    QString refreshSawTitle;
    QString refreshSawIndex;
    bool wasOpenDuringRefresh = false;
};

TEST_F(CourseSelectionWindowTest, FormPlacesEveryControl)
{
    struct Control
    {
        const char* name;
        const char* parent;
        QRect place; // from the window's top-left corner
        bool isHidden;
    };
    const Control controls[] = {
        {"课程选择图片框", "CourseSelectionWindow", {0, 0, 350, 467}, false},
        {"标签1", "课程选择图片框", {24, 64, 64, 24}, false},
        {"课程标签", "课程选择图片框", {96, 64, 240, 24}, false},
        {"课程列表框", "课程选择图片框", {16, 96, 312, 328}, false},
        {"确定按钮", "课程选择图片框", {168, 432, 70, 24}, false},
        {"取消按钮", "课程选择图片框", {256, 432, 70, 24}, false},
        {"退出软件按钮", "课程选择图片框", {312, 6, 26, 18}, false},
        {"图片框1", "课程选择图片框", {152, 168, 160, 120}, true},
        {"kb标签", "图片框1", {}, false},
    };
    CourseSelectionWindow window(services.dir, nullptr);
    EXPECT_EQ(window.size(), QSize(350, 467));
    EXPECT_TRUE(window.windowTitle().isEmpty());
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = window.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        // An empty place, as for kb标签, is a null rectangle and skips the geometry check.
        if (!c.place.isNull()) {
            EXPECT_EQ(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()), c.place);
        }
        // isHidden reports the widget's own flag, so kb标签 counts as not hidden although its parent
        // is. isVisible would be false for every control, as this window is not shown.
        EXPECT_EQ(widget->isHidden(), c.isHidden);
    }
    EXPECT_EQ(window.标签1->text(), "选定课程：");
    // The database holds four rows, but building the window alone does not load them;
    // FillCourseList does.
    EXPECT_EQ(window.课程列表框->rowCount(), 0);
    ASSERT_EQ(window.课程列表框->columnCount(), 2);
    EXPECT_EQ(window.课程列表框->headerItem()->text(0), "列表");
    EXPECT_EQ(window.课程列表框->columnWidth(0), 312);
    EXPECT_EQ(window.课程列表框->headerItem()->text(1), "kb");
    EXPECT_EQ(window.课程列表框->columnWidth(1), 1);
}

TEST_F(CourseSelectionWindowTest, ListsEveryCourseInTableOrderWithTheCurrentLessonChosen)
{
    openAndRun([&](CourseSelectionWindow& window) {
        QStringList titles, indexes;
        for (int row = 0; row < window.课程列表框->rowCount(); ++row) {
            titles << window.课程列表框->cell(row, 0);
            indexes << window.课程列表框->cell(row, 1);
        }
        EXPECT_EQ(titles, QStringList({"Lesson1  家庭问候", "Lesson3  购物", "", "Lesson2  问路"}));
        EXPECT_EQ(indexes, QStringList({"Lesson1", "Lesson3", "Lesson0", "Lesson2"}));
        EXPECT_EQ(window.课程列表框->columnWidth(1), 1);
        EXPECT_EQ(window.课程标签->text(), "Lesson1  家庭问候");
        EXPECT_EQ(window.kb标签->text(), "Lesson1");
        EXPECT_TRUE(window.kb标签->isHidden() || window.图片框1->isHidden());
        window.CloseCourseWindow();
    });
    // The expected text comes from the same Query type, so this pins the table and the lack of
    // conditions rather than the SQL spelling.
    EXPECT_EQ(state.SqlText, (platform::Query{"kecheng", {}}.text()));
    EXPECT_TRUE(opened.isNull()); // destroyed before OpenCourseWindow returned
}

TEST_F(CourseSelectionWindowTest, EmptyTableOrMissingDatabaseGivesAnEmptyList)
{
    writeCourses({});
    CourseSelectionWindow empty(services.dir, nullptr);
    empty.FillCourseList();
    EXPECT_EQ(empty.课程列表框->rowCount(), 0);

    // The first window is still alive here, so on Windows this removal would normally fail if it
    // kept the database open.
    ASSERT_TRUE(QFile::remove(services.dir.path("\\pic\\lianxi\\dc.bmp")));
    CourseSelectionWindow missing(services.dir, nullptr);
    missing.FillCourseList();
    EXPECT_EQ(missing.课程列表框->rowCount(), 0);
}

TEST_F(CourseSelectionWindowTest, OkStoresTheLastRowWithATitleAndRefreshesWhileOpen)
{
    openAndRun([&](CourseSelectionWindow& window) {
        chooseRow(window, 3);
        chooseRow(window, 1);
        chooseRow(window, 2); // empty title: the labels keep the choice before
        EXPECT_EQ(window.课程标签->text(), "Lesson3  购物");
        window.确定按钮->click();
    });
    EXPECT_EQ(stored("课程名称"), "Lesson3  购物");
    // Row 2 carries the index Lesson0, so a choice that took the index without its title would
    // store Lesson0 here.
    EXPECT_EQ(stored("课程索引"), "Lesson3");
    EXPECT_EQ(refreshCount, 1);
    EXPECT_EQ(refreshSawTitle, "Lesson3  购物");
    EXPECT_EQ(refreshSawIndex, "Lesson3");
    EXPECT_TRUE(wasOpenDuringRefresh);
    EXPECT_TRUE(opened.isNull());
}

TEST_F(CourseSelectionWindowTest, OkBeforeAnyChoiceStoresTheCurrentLessonWithItsOwnIndex)
{
    // Differs from the first row, Lesson1, so a dialog that chose row 0 by itself on opening would
    // store the wrong lesson.
    state.LessonName = "Lesson2  问路";
    state.LessonIndex = "Lesson2";
    openAndRun([](CourseSelectionWindow& window) { window.确定按钮->click(); });
    EXPECT_EQ(stored("课程名称"), "Lesson2  问路");
    EXPECT_EQ(stored("课程索引"), "Lesson2");
}

TEST_F(CourseSelectionWindowTest, CancelAndCloseButtonStoreNothing)
{
    // Pointers to members let one loop press either button on the window that each round opens
    // anew.
    for (auto button : {&CourseSelectionWindow::取消按钮, &CourseSelectionWindow::退出软件按钮}) {
        openAndRun([&](CourseSelectionWindow& window) {
            chooseRow(window, 1);
            (window.*button)->click();
        });
        EXPECT_TRUE(opened.isNull());
    }
    // SetUp creates the folder but no settings file, so its absence shows that nothing was
    // written, even with row 1 chosen.
    EXPECT_FALSE(QFile::exists(services.dir.path("\\setting\\setting.ini")));
    EXPECT_EQ(refreshCount, 0);
}

TEST_F(CourseSelectionWindowTest, OtherProgramBringsItsOwnCreatedAndOkHandlers)
{
    QString storedDuringOk;
    CourseWindowHandlers handlers;
    // No ProgramState is passed on this path, so the handler supplies the current lesson itself.
    // The choice has to survive the fill, since OK stores it without a row being picked.
    handlers.created = [](CourseSelectionWindow& window) {
        window.setChosen("Lesson2  问路", "Lesson2");
        window.FillCourseList();
    };
    handlers.ok = [&](CourseSelectionWindow& window) {
        window.storeChoice();
        // Read before accept, which shows that storeChoice writes at once and does not wait for
        // the dialog to close.
        storedDuringOk = stored("课程索引");
        window.accept();
    };
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<CourseSelectionWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "课程选择");
        EXPECT_EQ(window->课程列表框->rowCount(), 4);
        window->确定按钮->click();
    });
    openCourseWindow(nullptr, services.dir, nullptr, "课程选择", handlers);
    EXPECT_EQ(storedDuringOk, "Lesson2");
    EXPECT_EQ(stored("课程名称"), "Lesson2  问路");
}

} // namespace
