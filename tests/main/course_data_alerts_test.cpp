// The learner is told once when the course cannot be read or a choice cannot
// be saved, and the program goes on as before; and no display box keeps a
// text of another lesson or mode.
#include "course_dialog_driver.h"
#include "main_fixture.h"
#include "read_only_path.h"
#include "main/navigation_table.h"

#include "lesson/course_data_alerts.h"
#include "platform/ui/list_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

class CourseDataAlertsTest : public MainWindowFixture
{
protected:
    void TearDown() override { platform::SettingsFile::refuseWritesIn({}); }

    // Every file under the program folder with a digest of its bytes.
    QMap<QString, QByteArray> filesOnDisk() const
    {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            files[file] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        return files;
    }

    QStringList messagesShown() const
    {
        QStringList texts;
        for (const auto& [text, title] : messages.shown)
            texts << text;
        return texts;
    }

    // The learner opens the course dialog, picks the row `row` and presses OK.
    void chooseLessonInCourseDialog(int row)
    {
        bool hasRun = false;
        whenCourseDialogIsReady(hasRun, [row](QWidget& dialog, platform::ListView& list) {
            clickListRow(list, row);
            clickOk(dialog);
        });
        QTest::mouseClick(control("课程选择按钮"), Qt::LeftButton);
        ASSERT_TRUE(hasRun);
    }

    QStringList displays() const
    {
        QStringList texts;
        for (const char* name : {"单词显示框", "发音显示框", "中文显示框"})
            texts << control<QPlainTextEdit>(name)->toPlainText();
        return texts;
    }

    void clickRow(const char* listName, int row)
    {
        auto* list = control<platform::ListView>(listName);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(row)).center());
    }
};

TEST_F(CourseDataAlertsTest, UnreadableLessonDatabaseIsToldOnceAndLeftAsItIs)
{
    const QString file = QDir::toNativeSeparators("pic/lianxi/dc.bmp");
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {"missing", [] {}, "找不到课程数据文件“" + file + "”，相关的课程内容无法显示。"},
        {"a text file named .bmp",
         [&] {
             QFile text(path("\\pic\\lianxi\\dc.bmp"));
             ASSERT_TRUE(text.open(QIODevice::WriteOnly));
             text.write(QString("这不是数据库。\r\n").repeated(400).toUtf8());
         },
         "课程数据文件“" + file + "”不是课程数据库，相关的课程内容无法显示。"},
        {"a truncated database",
         [&] {
             ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
             ASSERT_TRUE(QFile::resize(path("\\pic\\lianxi\\dc.bmp"), 3 * 4096));
         },
         "课程数据文件“" + file + "”已损坏，相关的课程内容无法显示。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("\\pic\\lianxi\\dc.bmp"));
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        const auto before = filesOnDisk();
        messages.shown.clear();
        CourseDataAlerts alerts(services.dir, messages); // one run of the program

        createWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(messagesShown(), QStringList{c.message});

        // Every later load of the same file stays silent and the pages stay empty.
        for (auto [group, item] : {std::pair{0, 1}, {0, 2}, {0, 0}})
            window->Navigate(group, item);
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                QTest::mouseClick(dialog->findChild<QWidget*>("取消按钮"), Qt::LeftButton);
        });
        QTest::mouseClick(control("课程选择按钮"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(messagesShown(), QStringList{c.message});
        EXPECT_EQ(control<platform::ListView>("全文强化列表显示框")->rowCount(), 0);
        EXPECT_EQ(filesOnDisk(), before);
        window.reset();
    }
}

TEST_F(CourseDataAlertsTest, ChoiceThatCannotBeSavedIsToldAtOnceAndTheOldOneStays)
{
    std::optional<ReadOnlyPath> fileLock;
    std::optional<ReadOnlyPath> folderLock;
    struct Case
    {
        const char* name;
        std::function<void()> refuse;
        QString lessonMessage;
        QString topicMessage;
    };
    const Case cases[] = {
        {"read-only setting folder and file",
         [&] {
             fileLock.emplace(settingsPath());
             folderLock.emplace(root() + "/setting");
             // Where neither can be made read-only to this process, the settings seam refuses instead.
             if (!fileLock->isLocked() || !folderLock->isLocked())
                 platform::SettingsFile::refuseWritesIn(root() + "/setting");
         },
         // The file refuses both ways of writing it, whatever its folder allows.
         "所选课程无法保存，仍使用当前课程“Lesson1  家庭问候”：没有写入设置文件 setting.ini 的权限。",
         "所选入门内容无法保存，本次仍会打开，但下次不会记住：没有写入设置文件 setting.ini 的权限。"},
        {"read-only settings file in a writable folder",
         [&] {
             fileLock.emplace(settingsPath());
             if (!fileLock->isLocked())
                 platform::SettingsFile::refuseWritesIn(root() + "/setting");
         },
         "所选课程无法保存，仍使用当前课程“Lesson1  家庭问候”：没有写入设置文件 setting.ini 的权限。",
         "所选入门内容无法保存，本次仍会打开，但下次不会记住：没有写入设置文件 setting.ini 的权限。"},
        {"read-only setting folder without a settings file",
         [&] {
             QFile::remove(settingsPath());
             folderLock.emplace(root() + "/setting");
             if (!folderLock->isLocked())
                 platform::SettingsFile::refuseWritesIn(root() + "/setting");
         },
         "所选课程无法保存，仍使用当前课程“Lesson1  家庭问候”：没有写入 setting 文件夹的权限。",
         "所选入门内容无法保存，本次仍会打开，但下次不会记住：没有写入 setting 文件夹的权限。"},
        {"no setting folder", [&] { QDir(root() + "/setting").removeRecursively(); },
         "所选课程无法保存，仍使用当前课程“Lesson1  家庭问候”：程序文件夹中没有 setting 文件夹。",
         "所选入门内容无法保存，本次仍会打开，但下次不会记住：程序文件夹中没有 setting 文件夹。"},
    };
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).mkpath("setting");
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson1  家庭问候"));
        ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", "Lesson1"));
        ASSERT_NO_FATAL_FAILURE(writeSettings("入门基础", "当前选项", "日语的发音"));
        createWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        c.refuse();
        const auto before = filesOnDisk();
        messages.shown.clear();

        ASSERT_NO_FATAL_FAILURE(chooseLessonInCourseDialog(1));
        EXPECT_EQ(messagesShown(), QStringList{c.lessonMessage});
        // The lesson read back is the one stored before, as after any write that failed.
        EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson1  家庭问候");
        EXPECT_EQ(state.LessonIndex, "Lesson1");

        // The topic that could not be stored still opens its window.
        EXPECT_EQ(navigateClosingDialog(3, 2), "IntroLessonsWindow");
        EXPECT_EQ(messagesShown(), QStringList({c.lessonMessage, c.topicMessage}));
        EXPECT_EQ(state.IntroTopic, navigation::introTopic(2));
        EXPECT_NE(state.IntroTopic, "日语的发音");
        EXPECT_EQ(filesOnDisk(), before);
        platform::SettingsFile::refuseWritesIn({});
        folderLock.reset();
        fileLock.reset();
        window.reset();
    }
}

// A read-only setting folder whose settings file is writable itself, as on a
// locked-down lab machine: the choices are saved all the same, in the file
// where it lies, and nothing needs saying.
TEST_F(CourseDataAlertsTest, ChoicesAreSavedInAReadOnlyFolderWhoseFileIsWritable)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程名称", "Lesson1  家庭问候"));
    ASSERT_NO_FATAL_FAILURE(writeSettings("课程选择", "课程索引", "Lesson1"));
    ReadOnlyPath folder(root() + "/setting");
    if (!folder.isLocked())
        GTEST_SKIP() << "no folder can be made read-only to this process here";
    createWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    ASSERT_NO_FATAL_FAILURE(chooseLessonInCourseDialog(1));
    EXPECT_EQ(messagesShown(), QStringList());
    EXPECT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson3  在饭店");
    EXPECT_EQ(readSettings("课程选择", "课程名称"), "Lesson3  在饭店");
    EXPECT_EQ(readSettings("课程选择", "课程索引"), "Lesson3");

    EXPECT_EQ(navigateClosingDialog(3, 2), "IntroLessonsWindow");
    EXPECT_EQ(messagesShown(), QStringList());
    EXPECT_EQ(readSettings("入门基础", "当前选项"), navigation::introTopic(2));
    EXPECT_EQ(QDir(root() + "/setting").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"setting.ini"});
}

TEST_F(CourseDataAlertsTest, ReloadsClearTheDisplayBoxes)
{
    ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
    QDir(root()).mkpath("setting");
    createWindow().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickRow("全文强化列表显示框", 1);
    ASSERT_EQ(displays(), QStringList({"どうぞよろしく。", "douzo yoroshiku", "请多关照。"}));

    // Another lesson: nothing of the old one stays under the new title.
    ASSERT_NO_FATAL_FAILURE(chooseLessonInCourseDialog(1));
    ASSERT_EQ(control<QLabel>("课程显示标签")->text(), "Lesson3  在饭店");
    EXPECT_EQ(displays(), QStringList({"", "", ""}));

    // A recall mode shows no text of the basic text, nor the column it blanks.
    clickRow("全文强化列表显示框", 0);
    ASSERT_EQ(displays()[0], "いただきます。");
    window->Navigate(0, 2);
    EXPECT_EQ(displays(), QStringList({"", "", ""}));
    window->Navigate(0, 0);
    EXPECT_EQ(displays(), QStringList({"", "", ""}));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
