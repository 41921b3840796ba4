#include "lesson/course_data_alerts.h"

#include "fakes.h"
#include "jet/builder.h"
#include "platform/database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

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
        platform::Recordset recordset(&connection);
        connection.open(practicePath());
        recordset.open({"lianxi", {{"id", "Lesson1音选日句子"}}});
        recordset.moveFirst();
        recordset.setField("shuru", answer);
        recordset.setField("nin", "正确");
        return recordset.update();
    }

    QTemporaryDir m_dir;
    platform::ProgramDir dir{m_dir.path()};
    FakeMessageBoxes messages;
};

TEST_F(CourseDataAlertsTest, AnswerThatCannotBeStoredIsToldOnceAndTheFileStaysAsItWas)
{
    const QString file = QDir::toNativeSeparators("pic/lianxi/lianxi.bmp");
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        QString answer;
        QString message;
    };
    const Case cases[] = {
        // The superuser writes anywhere, so the read-only cases run only for others.
        {"read-only file",
         [&] {
             QFile::setPermissions(practicePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         "A",
         "答题结果无法保存：课程数据文件“" + file + "”无法写入。练习可以继续，但这次的答题记录不会保留。"},
        {"read-only folder",
         [&] {
             QFile::setPermissions(m_dir.path() + "/pic/lianxi",
                                   QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
         },
         "A",
         "答题结果无法保存：课程数据文件“" + file + "”无法写入。练习可以继续，但这次的答题记录不会保留。"},
        {"an answer longer than its column", [] {}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "答题结果无法保存：课程数据文件“" + file + "”无法写入。练习可以继续，但这次的答题记录不会保留。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).starts_with("read-only") && ::geteuid() == 0)
            continue;
        messages.shown.clear();
        CourseDataAlerts alerts(dir, messages);
        c.prepare();
        const QByteArray before = practiceBytes();

        EXPECT_FALSE(storeAnswer(c.answer));
        EXPECT_TRUE(messages.shown.empty()); // told once the store has returned
        EXPECT_EQ(shownNow(), QStringList{c.message});
        EXPECT_FALSE(storeAnswer(c.answer));
        EXPECT_EQ(shownNow(), QStringList{c.message});
        EXPECT_EQ(practiceBytes(), before);
        QFile::setPermissions(m_dir.path() + "/pic/lianxi",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(practicePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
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
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(connection.open(dir.path("\\pic\\lianxi\\dc.bmp")));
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
    CourseDataAlerts nextRun(dir, messages);
    EXPECT_FALSE(connection.open(dir.path("\\pic\\lianxi\\dc.bmp")));
    EXPECT_EQ(shownNow(), QStringList{lessonsMissing});
}

} // namespace
