/*
 * Checks that failures to open, read or store course data reach the user as message boxes with the
 * expected wording and the expected number of times. The fixture builds a database file in a
 * temporary folder; failures then come from real opens and stores on it, or go straight to
 * platform::reportDbFailure. Messages are not shown inside the failing call but when events are
 * processed, so a test provokes failures first and then reads the recorded boxes through
 * shownNow(). A CourseDataAlerts object has to exist when a failure happens for it to be told.
 */
#include "lesson/course_data_alerts.h"

#include "fakes.h"
#include "jet/builder.h"
#include "platform/database.h"
#include "read_only_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

class CourseDataAlertsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
        jet::TableSpec lianxi{
            "lianxi",
            {{"id", jet::ColumnType::Text, 50},
             {"biaoshi", jet::ColumnType::Text, 20},
             {"nin", jet::ColumnType::Text, 10},
             {"shuru", jet::ColumnType::Text, 10}},
            {{"Lesson1音选日句子", "q1", "您未做此题", ""}, {"Lesson1音选日句子", "q2", "您未做此题", ""}}};
        const jet::Status status = jet::buildDatabase(practicePath().toStdString(), {lianxi});
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    QString practicePath() const { return dir.path("\\pic\\lianxi\\lianxi.bmp"); }

    QByteArray practiceBytes() const
    {
        QFile file(practicePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Lets pending messages through, then returns every text recorded since messages.shown was
    // last cleared. The list is cumulative, so an unchanged result after another failure means
    // that nothing new was told.
    QStringList shownNow()
    {
        QCoreApplication::processEvents();
        QStringList texts;
        for (const auto& [text, title] : messages.shown)
            texts << text;
        return texts;
    }

    // Stores an answer into the first row, as the quiz page does; true when it was stored.
    bool storeAnswer(const QString& answer)
    {
        platform::DbConnection connection;
        // Declared after the connection it points to, so it is destroyed first.
        platform::Recordset recordset(&connection);
        connection.open(practicePath());
        recordset.open({"lianxi", {{"id", "Lesson1音选日句子"}}});
        recordset.moveFirst();
        recordset.setField("shuru", answer);
        recordset.setField("nin", "正确");
        return recordset.update();
    }

    // Must stay ahead of dir, which is initialised from its path; members are initialised in
    // declaration order.
    QTemporaryDir m_dir;
    platform::ProgramDir dir{m_dir.path()};
    FakeMessageBoxes messages;
};

// Each cause is named as it is: the file, its folder, the answer, or a
// practice table that has changed.
TEST_F(CourseDataAlertsTest, AnswerThatCannotBeStoredIsToldOnceAndTheFileStaysAsItWas)
{
    // Messages name the file relative to the program folder, with the platform's own separators,
    // not by its full temporary path.
    const QString file = QDir::toNativeSeparators("pic/lianxi/lianxi.bmp");
    const QString folder = QDir::toNativeSeparators("pic/lianxi");
    const QString goesOn = "练习可以继续，但这次的答题记录不会保留。";
    // Lives outside the cases so that a lock taken in prepare() still holds during the stores, and
    // can be released before the next case rebuilds the file.
    std::optional<ReadOnlyPath> lock;
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        QString answer;
        QString message;
    };
    const Case cases[] = {
        {"read-only file", [&] { lock.emplace(practicePath()); }, "A",
         "答题结果无法保存：课程数据文件“" + file + "”是只读的。" + goesOn},
        // The file may be written, but not the journal that goes beside it.
        {"read-only folder", [&] { lock.emplace(m_dir.path() + "/pic/lianxi"); }, "A",
         "答题结果无法保存：没有写入文件夹“" + folder + "”的权限。" + goesOn},
        {"an answer longer than its column", [] {}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "答题结果无法保存：课程数据文件“" + file + "”无法写入。" + goesOn},
        {"a practice table without the answer column",
         [&] {
             jet::TableSpec lianxi{"lianxi",
                                   {{"id", jet::ColumnType::Text, 50},
                                    {"biaoshi", jet::ColumnType::Text, 20},
                                    {"nin", jet::ColumnType::Text, 10}},
                                   {{"Lesson1音选日句子", "q1", "您未做此题"}}};
             // The rebuilt table has no "shuru" column, which storeAnswer() writes to.
             ASSERT_TRUE(QFile::remove(practicePath()));
             ASSERT_TRUE(jet::buildDatabase(practicePath().toStdString(), {lianxi}).isOk());
         },
         "A", "答题结果无法保存：课程数据文件“" + file + "”中的练习表缺少保存答案所需的列。" + goesOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT inside SetUp() only leaves SetUp(); this wrapper makes it end the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(SetUp());
        messages.shown.clear();
        // A fresh object for each case, because what has already been told is remembered per
        // object and the cases concern the same practice file.
        CourseDataAlerts alerts(dir, messages);
        c.prepare();
        if (lock && !lock->isLocked()) {
            // Without this, a leftover unlocked object would make the later cases, which take no
            // lock, skip as well.
            lock.reset();
            continue; // nothing can be made read-only to this process here
        }
        // Read after prepare(), since a case may replace the file itself.
        const QByteArray before = practiceBytes();

        EXPECT_FALSE(storeAnswer(c.answer));
        EXPECT_TRUE(messages.shown.empty()); // told once the store has returned
        EXPECT_EQ(shownNow(), QStringList{c.message});
        EXPECT_FALSE(storeAnswer(c.answer));
        EXPECT_EQ(shownNow(), QStringList{c.message});
        EXPECT_EQ(practiceBytes(), before);
        lock.reset();
    }
}

// A store that finds its row changed or gone concerns one answer: each is
// told, but the stores of one handler that fail alike make one message.
TEST_F(CourseDataAlertsTest, EachAnswerKeptFromItsChangedRowIsTold)
{
    CourseDataAlerts alerts(dir, messages);
    const platform::DbFailure changed{platform::DbFailure::Step::Store,
                                      platform::DbFailure::Reason::RowChanged};
    const QString text =
        "答题结果无法保存：课程数据文件“" + QDir::toNativeSeparators("pic/lianxi/lianxi.bmp") +
        "”中的题目已被更改或删除，与练习中显示的不再相同，这次的答案没有记录。请重新进入练习。";
    // Two reports before events are processed give one message; the third, after shownNow() has
    // run, gives a second. This failure is therefore not limited to once per run.
    platform::reportDbFailure(practicePath(), changed);
    platform::reportDbFailure(practicePath(), changed);
    EXPECT_EQ(shownNow(), QStringList{text});
    platform::reportDbFailure(practicePath(), changed);
    EXPECT_EQ(shownNow(), QStringList({text, text}));
}

TEST_F(CourseDataAlertsTest, ReadingAndStoringAreToldOncePerFileAndRun)
{
    const QString lessons = QDir::toNativeSeparators("pic/lianxi/dc.bmp");
    const QString practice = QDir::toNativeSeparators("pic/lianxi/lianxi.bmp");
    const QString lessonsMissing = "找不到课程数据文件“" + lessons + "”，相关的课程内容无法显示。";
    const QString practiceNotWritten =
        "答题结果无法保存：课程数据文件“" + practice + "”无法写入。练习可以继续，但这次的答题记录不会保留。";
    {
        CourseDataAlerts alerts(dir, messages);
        platform::DbConnection connection;
        platform::Recordset recordset(&connection);
        // Three rounds of three failures make nine in all, yet three messages are expected, in the
        // order the failures first occurred. The practice file appears in two of them, as failing
        // to store does not silence failing to read.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(connection.open(dir.path("\\pic\\lianxi\\dc.bmp")));
            // Twenty characters do not fit the answer column, which is 10 wide.
            EXPECT_FALSE(storeAnswer(QString(20, u'长')));
            // A table the file does not have: the practice file read as the lesson database.
            ASSERT_TRUE(connection.open(practicePath()));
            EXPECT_FALSE(recordset.open({"study", {{"id", "Lesson1单词"}}}));
        }
        EXPECT_EQ(shownNow(),
                  QStringList({lessonsMissing, practiceNotWritten,
                               "课程数据文件“" + practice + "”不是课程数据库，相关的课程内容无法显示。"}));
    }
    // A new run tells again; with no reporter installed nothing is told.
    messages.shown.clear();
    platform::DbConnection connection;
    EXPECT_FALSE(connection.open(dir.path("\\pic\\lianxi\\dc.bmp")));
    EXPECT_TRUE(shownNow().isEmpty());
    // The missing file is told again although the first object had already told it. The failure
    // just before, met with no reporter, is not made up for later: one message is expected, not
    // two.
    CourseDataAlerts nextRun(dir, messages);
    EXPECT_FALSE(connection.open(dir.path("\\pic\\lianxi\\dc.bmp")));
    EXPECT_EQ(shownNow(), QStringList{lessonsMissing});
}

} // namespace
