#include "platform/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "jet/builder.h"
#include "read_only_path.h"

using namespace Qt::StringLiterals;

namespace {

using Cells = std::vector<std::optional<std::string>>;

jet::TableSpec textTable(std::string name, std::vector<std::string> columns, std::vector<Cells> rows)
{
    jet::TableSpec table{std::move(name), {}, std::move(rows)};
    for (auto& column : columns)
        table.columns.push_back({std::move(column), jet::ColumnType::Text, 0});
    return table;
}

// A lesson database and a practice database as the course ships them, each
// with a few rows whose order and texts the cases below rely on.
class DatabaseTest : public ::testing::Test
{
protected:
    DatabaseTest()
    {
        platform::setDbFailureReporter([this](const QString& path, platform::DbFailure failure) {
            reported.emplace_back(path, failure);
        });
    }
    ~DatabaseTest() override { platform::setDbFailureReporter({}); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        jet::TableSpec study = textTable(
            "study", {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"},
            {
                {"Lesson1基本课文", "k0102", "おはよう", "ohayou", "早上好", "k0102", "", ""},
                {"Lesson1单词", "w0101", "家族", "かぞく", "家人", "w0101", "", ""},
                {"Lesson1基本课文", "k0101", "こんにちは", "konnichiwa", "你好", "k0101", "", ""},
                {"Lesson2基本课文", "k0201", "さようなら", "sayounara", "再见", std::nullopt, "", ""},
                {"Lesson1基本课文", "k0101", "重复", "", "", "", "", ""},
            });
        jet::TableSpec course = textTable("kecheng", {"kecheng", "kb"},
                                          {{"Lesson1  家庭问候", "Lesson1"}, {"Lesson2  购物", "Lesson2"}});
        ASSERT_TRUE(jet::buildDatabase(lessonPath().toStdString(), {study, course}).isOk());

        ASSERT_TRUE(jet::buildDatabase(practicePath().toStdString(), {quizTable()}).isOk());
    }

    static jet::TableSpec quizTable()
    {
        jet::TableSpec quiz = textTable("lianxi", {"id", "biaoshi", "timu", "daan", "nin", "shuru"},
                                        {
                                            {"Lesson1音选日句子", "q1", "一", "A", "错误", "B"},
                                            {"Lesson1音选日句子", "q2", "二", "B", "正确", "B"},
                                            {"Lesson1日选中单词", "q3", "三", "C", "错误", "D"},
                                            {"Lesson1音选日句子", "q4", "四", "D", "错误", "A"},
                                        });
        quiz.columns.push_back({"score", jet::ColumnType::Long, 0});
        for (auto& row : quiz.rows)
            row.push_back("0");
        return quiz;
    }

    // What a course updater or a backup restore does: the new file is
    // written beside the old one and moved over it.
    static void moveOver(const QString& path, const QByteArray& bytes)
    {
        const QString fresh = path + u".new"_s;
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    }

    static QByteArray built(const jet::TableSpec& table)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"built.bmp"_s);
        EXPECT_TRUE(jet::buildDatabase(path.toStdString(), {table}).isOk());
        return contentOf(path);
    }

    QString lessonPath() const { return m_dir.filePath(u"dc.bmp"_s); }
    QString practicePath() const { return m_dir.filePath(u"lianxi.bmp"_s); }

    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One field of every row of a query, in the recordset's order.
    static QStringList column(platform::DbConnection& connection, const platform::Query& query,
                              const QString& field)
    {
        platform::Recordset records(&connection);
        records.open(query);
        QStringList values;
        for (records.moveFirst(); !records.isEof(); records.moveNext())
            values << records.field(field);
        EXPECT_EQ(records.recordCount(), values.size());
        return values;
    }

    QTemporaryDir m_dir;
    // What the connections told, in order.
    std::vector<std::pair<QString, platform::DbFailure>> reported;
};

TEST_F(DatabaseTest, SelectsRowsInTableOrderWhereEveryConditionHolds)
{
    struct Case
    {
        const char* name;
        platform::Query query;
        QString field;
        QStringList expected;
    };
    const Case cases[] = {
        {"whole table", {u"kecheng"_s, {}}, u"kb"_s, {u"Lesson1"_s, u"Lesson2"_s}},
        {"one condition",
         {u"study"_s, {{u"id"_s, u"Lesson1基本课文"_s}}},
         u"biaoshi"_s,
         {u"k0102"_s, u"k0101"_s, u"k0101"_s}},
        {"same key twice, table order",
         {u"study"_s, {{u"biaoshi"_s, u"k0101"_s}}},
         u"jp"_s,
         {u"こんにちは"_s, u"重复"_s}},
        {"two conditions",
         {u"study"_s, {{u"id"_s, u"Lesson1基本课文"_s}, {u"jp"_s, u"重复"_s}}},
         u"biaoshi"_s,
         {u"k0101"_s}},
        {"no row matches", {u"study"_s, {{u"id"_s, u"Lesson9基本课文"_s}}}, u"jp"_s, {}},
        {"no trimming", {u"study"_s, {{u"id"_s, u"Lesson1基本课文 "_s}}}, u"jp"_s, {}},
        {"no case folding", {u"study"_s, {{u"id"_s, u"lesson1基本课文"_s}}}, u"jp"_s, {}},
        {"missing table", {u"lianxi"_s, {}}, u"id"_s, {}},
        {"condition on a missing column", {u"study"_s, {{u"lesson"_s, u"Lesson1"_s}}}, u"jp"_s, {}},
        {"missing field reads empty", {u"kecheng"_s, {}}, u"title"_s, {u""_s, u""_s}},
        {"NULL reads empty", {u"study"_s, {{u"biaoshi"_s, u"k0201"_s}}}, u"sound"_s, {u""_s}},
        {"field names ignore case", {u"kecheng"_s, {}}, u"KB"_s, {u"Lesson1"_s, u"Lesson2"_s}},
        {"inner blanks kept",
         {u"kecheng"_s, {{u"kb"_s, u"Lesson1"_s}}},
         u"kecheng"_s,
         {u"Lesson1  家庭问候"_s}},
    };
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(lessonPath()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(column(connection, c.query, c.field), c.expected);
    }
}

TEST_F(DatabaseTest, UnreadableFilesAndClosedConnectionsReadAsEmpty)
{
    QFile junk(m_dir.filePath(u"junk.bmp"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, '\x5a'));
    junk.close();
    QFile truncated(m_dir.filePath(u"half.bmp"_s));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(contentOf(lessonPath()).left(4096 + 100));
    truncated.close();

    const QString paths[] = {m_dir.filePath(u"missing.bmp"_s), junk.fileName(), truncated.fileName(),
                             m_dir.path()};
    const platform::Query allCourses{u"kecheng"_s, {}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.toStdString());
        platform::DbConnection connection;
        connection.open(path);
        platform::Recordset records(&connection);
        records.open(allCourses);
        EXPECT_TRUE(records.isEof());
        EXPECT_EQ(records.recordCount(), 0);
        EXPECT_EQ(records.field(u"kb"_s), u""_s);
        EXPECT_FALSE(records.update());
    }

    // A connection that had a file open reads as empty once it fails on the next.
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(lessonPath()));
    EXPECT_FALSE(connection.open(junk.fileName()));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(column(connection, allCourses, u"kb"_s).isEmpty());
}

TEST_F(DatabaseTest, StoredAnswersReachTheFileAndOtherConnections)
{
    platform::DbConnection writer;
    ASSERT_TRUE(writer.open(practicePath()));
    platform::Recordset records(&writer);
    ASSERT_TRUE(records.open({u"lianxi"_s, {{u"biaoshi"_s, u"q2"_s}}}));
    records.moveFirst();
    records.setField(u"nin"_s, u"错误"_s);
    records.setField(u"shuru"_s, u"A"_s);
    EXPECT_EQ(records.field(u"nin"_s), u"错误"_s);
    ASSERT_TRUE(records.update());

    platform::DbConnection reader;
    ASSERT_TRUE(reader.open(practicePath()));
    const platform::Query set{u"lianxi"_s, {{u"id"_s, u"Lesson1音选日句子"_s}}};
    EXPECT_EQ(column(reader, set, u"nin"_s), (QStringList{u"错误"_s, u"错误"_s, u"错误"_s}));
    EXPECT_EQ(column(reader, set, u"shuru"_s), (QStringList{u"B"_s, u"A"_s, u"A"_s}));
    EXPECT_EQ(column(reader, {u"lianxi"_s, {{u"id"_s, u"Lesson1音选日句子"_s}, {u"nin"_s, u"错误"_s}}},
                     u"biaoshi"_s),
              (QStringList{u"q1"_s, u"q2"_s, u"q4"_s}));
}

// Clearing a set walks its rows and stores each one; rows of other sets keep
// their answers, and a reader that queried before sees the change on its
// next query.
TEST_F(DatabaseTest, ClearingASetStoresEveryRowOfItOnly)
{
    platform::DbConnection reader;
    ASSERT_TRUE(reader.open(practicePath()));
    const platform::Query all{u"lianxi"_s, {}};
    ASSERT_EQ(column(reader, all, u"nin"_s), (QStringList{u"错误"_s, u"正确"_s, u"错误"_s, u"错误"_s}));

    platform::DbConnection writer;
    ASSERT_TRUE(writer.open(practicePath()));
    platform::Recordset records(&writer);
    records.open({u"lianxi"_s, {{u"id"_s, u"Lesson1音选日句子"_s}}});
    int stored = 0;
    for (records.moveFirst(); !records.isEof(); records.moveNext()) {
        records.setField(u"shuru"_s, u""_s);
        records.setField(u"nin"_s, u"您未做此题"_s);
        stored += records.update() ? 1 : 0;
    }
    writer.close();
    EXPECT_EQ(stored, 3);

    EXPECT_EQ(column(reader, all, u"nin"_s),
              (QStringList{u"您未做此题"_s, u"您未做此题"_s, u"错误"_s, u"您未做此题"_s}));
    EXPECT_EQ(column(reader, all, u"shuru"_s), (QStringList{u""_s, u""_s, u"D"_s, u""_s}));
}

TEST_F(DatabaseTest, RefusedStoreLeavesFileAndRecordAsStored)
{
    const QByteArray before = contentOf(practicePath());
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(practicePath()));
    platform::Recordset records(&connection);
    records.open({u"lianxi"_s, {{u"biaoshi"_s, u"q1"_s}}});
    records.moveFirst();

    records.setField(u"nin"_s, u"正确"_s);
    records.setField(u"score"_s, u"ten"_s); // not a text column: the engine refuses the row
    EXPECT_FALSE(records.update());

    EXPECT_EQ(records.field(u"nin"_s), u"错误"_s);
    connection.close();
    EXPECT_EQ(contentOf(practicePath()), before);
}

TEST_F(DatabaseTest, ChangesNotStoredAreDroppedOnMove)
{
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(practicePath()));
    platform::Recordset records(&connection);
    records.open({u"lianxi"_s, {}});
    records.moveFirst();
    records.setField(u"nin"_s, u"正确"_s);
    records.moveNext();
    records.setField(u"shuru"_s, u"C"_s);
    ASSERT_TRUE(records.update());

    EXPECT_EQ(column(connection, {u"lianxi"_s, {}}, u"nin"_s),
              (QStringList{u"错误"_s, u"正确"_s, u"错误"_s, u"错误"_s}));
    EXPECT_EQ(column(connection, {u"lianxi"_s, {}}, u"shuru"_s),
              (QStringList{u"B"_s, u"C"_s, u"D"_s, u"A"_s}));
}

// A Jet3 file whose header names code page 1252 holds GBK text; the course
// databases are read as code page 936 whatever the header says.
TEST(DatabaseFile, Jet3TextReadsAsGbk)
{
    const QString path = QStringLiteral(CORVANTA_ACCESS_SAMPLES "/jet3-gbk-booklist.mdb");
    if (!QFile::exists(path))
        GTEST_SKIP() << "sample file not present";
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"booklist.mdb"_s);
    ASSERT_TRUE(QFile::copy(path, copy));
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(copy));
    platform::Recordset records(&connection);
    ASSERT_TRUE(records.open({u"Bookform"_s, {{u"书号"_s, u"jarod01"_s}}}));
    records.moveFirst();
    EXPECT_EQ(records.field(u"科目"_s), u"信息技术"_s);
    EXPECT_EQ(records.field(u"书名"_s), u"Jarod学习VB6"_s);
}

} // namespace

// A refused store names its reason to the program's reporter: a file without
// write permission is read-only for every user, root included; a damaged file
// and any other failure differ. A record is stored whole or not at all.
TEST_F(DatabaseTest, FailedStoresTellWhy)
{
    std::optional<ReadOnlyPath> folderLock;
    using Reason = platform::DbFailure::Reason;
    using Fields = QList<QPair<QString, QString>>;
    const Fields answer{{u"nin"_s, u"正确"_s}};
    const struct
    {
        const char* name;
        std::function<void(const QString&)> beforeOpen;
        std::function<void(const QString&)> afterQuery;
        Fields fields;
        Reason reason;
    } cases[] = {
        {"read-only file",
         [](const QString& path) { QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup); },
         {},
         answer,
         Reason::ReadOnly},
        {"a field the table lacks",
         {},
         {},
         {{u"nin"_s, u"正确"_s}, {u"answer"_s, u"A"_s}},
         Reason::MissingColumn},
        {"only fields the table lacks", {}, {}, {{u"answer"_s, u"A"_s}}, Reason::MissingColumn},
        {"a column the engine refuses",
         {},
         {},
         {{u"nin"_s, u"正确"_s}, {u"score"_s, u"10"_s}},
         Reason::NotWritable},
        {"damaged table",
         {},
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             for (qint64 at = 4096; at < file.size(); at += 4096) {
                 file.seek(at);
                 file.write(QByteArray(4096, '\x5a'));
             }
         },
         answer,
         Reason::Damaged},
        {"journal in the way",
         {},
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + u"-journal"_s)); },
         answer,
         Reason::NotWritable},
        // The file may be written, but not the journal beside it.
        {"read-only folder",
         {},
         [&](const QString& path) { folderLock.emplace(QFileInfo(path).absolutePath()); },
         answer,
         Reason::FolderNotWritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folderLock.reset();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        reported.clear();
        if (c.beforeOpen)
            c.beforeOpen(practicePath());
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(practicePath()));
        EXPECT_EQ(connection.isReadOnly(), c.reason == Reason::ReadOnly);
        platform::Recordset records(&connection);
        ASSERT_TRUE(records.open({u"lianxi"_s, {{u"biaoshi"_s, u"q1"_s}}}));
        records.moveFirst();
        if (c.afterQuery)
            c.afterQuery(practicePath());
        if (folderLock && !folderLock->isLocked())
            continue; // nothing can be made read-only to this process here
        const QByteArray before = contentOf(practicePath());
        for (const auto& [field, value] : c.fields)
            records.setField(field, value);
        EXPECT_FALSE(records.update());
        EXPECT_EQ(records.field(u"nin"_s), u"错误"_s);
        EXPECT_EQ(contentOf(practicePath()), before);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].first, practicePath());
        EXPECT_EQ(reported[0].second.step, platform::DbFailure::Step::Store);
        EXPECT_EQ(reported[0].second.reason, c.reason);
        QFile::setPermissions(practicePath(), QFile::ReadOwner | QFile::WriteOwner);
        QDir(practicePath() + u"-journal"_s).removeRecursively();
    }
    folderLock.reset();

    // A store with no record to go to is told as a row no longer there.
    reported.clear();
    platform::DbConnection connection;
    ASSERT_TRUE(connection.open(practicePath()));
    platform::Recordset records(&connection);
    ASSERT_TRUE(records.open({u"lianxi"_s, {{u"biaoshi"_s, u"none"_s}}}));
    records.moveFirst();
    records.setField(u"nin"_s, u"正确"_s);
    EXPECT_FALSE(records.update());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].second.step, platform::DbFailure::Step::Store);
    EXPECT_EQ(reported[0].second.reason, Reason::RowChanged);
    platform::setDbFailureReporter({});
}

// Course files are replaced under a running program: a copy is moved over the
// file a connection has open. The connection opens the path again, once, and
// the query is repeated there; a path that names no database any more is told
// as at opening.
TEST_F(DatabaseTest, QueriesFollowAFileMovedOverTheOneOpen)
{
    using Reason = platform::DbFailure::Reason;
    jet::TableSpec renamed = quizTable();
    renamed.rows[1][2] = "二（新）";
    const struct
    {
        const char* name;
        std::function<void(const QString&)> change;
        QStringList texts;                // timu of every row, after the change
        std::optional<Reason> toldReason; // of the one failure told
    } cases[] = {
        {"an identical copy",
         [](const QString& path) { moveOver(path, contentOf(path)); },
         {u"一"_s, u"二"_s, u"三"_s, u"四"_s},
         std::nullopt},
        {"a new edition",
         [&](const QString& path) { moveOver(path, built(renamed)); },
         {u"一"_s, u"二（新）"_s, u"三"_s, u"四"_s},
         std::nullopt},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, {}, Reason::Missing},
        {"renamed away",
         [](const QString& path) { ASSERT_TRUE(QFile::rename(path, path + u".old"_s)); },
         {},
         Reason::Missing},
        {"replaced by a text file",
         [](const QString& path) { moveOver(path, QByteArray(8192, 'x')); },
         {},
         Reason::NotADatabase},
    };
    const platform::Query all{u"lianxi"_s, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const QByteArray original = contentOf(practicePath());
        reported.clear();
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(practicePath()));
        ASSERT_EQ(column(connection, all, u"timu"_s).size(), 4);
        c.change(practicePath());

        EXPECT_EQ(column(connection, all, u"timu"_s), c.texts);
        if (c.toldReason) {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].first, practicePath());
            EXPECT_EQ(reported[0].second.step, platform::DbFailure::Step::Read);
            EXPECT_EQ(reported[0].second.reason, *c.toldReason);
        } else {
            EXPECT_TRUE(reported.empty());
        }
        // Once the path names the course file again, the same connection reads it.
        moveOver(practicePath(), original);
        reported.clear();
        EXPECT_EQ(column(connection, all, u"timu"_s), (QStringList{u"一"_s, u"二"_s, u"三"_s, u"四"_s}));
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(connection.path(), practicePath());
    }
    platform::setDbFailureReporter({});
}

// A store whose file was moved over after its rows were read goes to the file
// the path names now, into the row its query selects there that holds what
// was read in every other field, wherever the row lies in the new file. A row
// that is gone, or changed, is not stored into: the store is refused and told.
TEST_F(DatabaseTest, StoresFollowAFileMovedOverTheOneRead)
{
    jet::TableSpec reordered = quizTable();
    std::reverse(reordered.rows.begin(), reordered.rows.end());
    jet::TableSpec withoutQ2 = quizTable();
    withoutQ2.rows.erase(withoutQ2.rows.begin() + 1);
    jet::TableSpec q2Changed = quizTable();
    q2Changed.rows[1][3] = "C"; // another answer: no longer the question read
    const struct
    {
        const char* name;
        std::function<void(const QString&)> change;
        QStringList biaoshi; // of every row of the file afterwards, in table order
        QStringList shuru;   // ... and what it holds
        int toldCount;       // stores refused and told
        platform::DbFailure::Reason reason = platform::DbFailure::Reason::RowChanged; // of each told
    } cases[] = {
        {"an identical copy",
         [](const QString& path) { moveOver(path, contentOf(path)); },
         {u"q1"_s, u"q2"_s, u"q3"_s, u"q4"_s},
         {u"q1!"_s, u"q2!"_s, u"D"_s, u"q4!"_s},
         0},
        {"rows in the reverse order",
         [&](const QString& path) { moveOver(path, built(reordered)); },
         {u"q4"_s, u"q3"_s, u"q2"_s, u"q1"_s},
         {u"q4!"_s, u"D"_s, u"q2!"_s, u"q1!"_s},
         0},
        {"a row gone",
         [&](const QString& path) { moveOver(path, built(withoutQ2)); },
         {u"q1"_s, u"q3"_s, u"q4"_s},
         {u"q1!"_s, u"D"_s, u"q4!"_s},
         1},
        {"a row changed",
         [&](const QString& path) { moveOver(path, built(q2Changed)); },
         {u"q1"_s, u"q2"_s, u"q3"_s, u"q4"_s},
         {u"q1!"_s, u"B"_s, u"D"_s, u"q4!"_s},
         1},
        {"removed",
         [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
         {},
         {},
         3,
         platform::DbFailure::Reason::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        reported.clear();
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(practicePath()));
        platform::Recordset records(&connection);
        ASSERT_TRUE(records.open({u"lianxi"_s, {{u"id"_s, u"Lesson1音选日句子"_s}}}));
        c.change(practicePath());

        int stored = 0;
        for (records.moveFirst(); !records.isEof(); records.moveNext()) {
            records.setField(u"shuru"_s, records.field(u"biaoshi"_s) + u"!"_s);
            stored += records.update() ? 1 : 0;
        }
        EXPECT_EQ(stored, 3 - c.toldCount);
        EXPECT_EQ(static_cast<int>(reported.size()), c.toldCount);
        for (const auto& [path, failure] : reported) {
            EXPECT_EQ(path, practicePath());
            EXPECT_EQ(failure.step, platform::DbFailure::Step::Store);
            EXPECT_EQ(failure.reason, c.reason);
        }
        EXPECT_EQ(QFileInfo::exists(practicePath()), !c.biaoshi.isEmpty());

        platform::DbConnection reader;
        reader.open(practicePath());
        EXPECT_EQ(column(reader, {u"lianxi"_s, {}}, u"biaoshi"_s), c.biaoshi);
        EXPECT_EQ(column(reader, {u"lianxi"_s, {}}, u"shuru"_s), c.shuru);
    }
    platform::setDbFailureReporter({});
}

namespace {

// Runs `step` (with its count) each time the connection logs that it opens
// its file again, before it does: the file can be changed at that moment.
class OnEachReopen
{
public:
    explicit OnEachReopen(std::function<void(int)> step) : m_step(std::move(step))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&OnEachReopen::handle);
    }
    ~OnEachReopen()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count() const { return m_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_current && message.contains(u"opening it again"_s))
            s_current->m_step(s_current->m_count++);
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline OnEachReopen* s_current = nullptr;
    std::function<void(int)> m_step;
    QtMessageHandler m_previous = nullptr;
    int m_count = 0;
};

} // namespace

// A new edition is moved over the file, and while the connection opens it
// again the maintainer copies a later one over it in place (cut to nothing
// first, as cp does). The connection keeps opening it while it changes: the
// query and the store reach the last edition, and nothing is told.
TEST_F(DatabaseTest, AFileReplacedAgainWhileItIsOpenedAgainIsReadOnceItSettles)
{
    jet::TableSpec moved = quizTable();
    moved.rows[1][2] = "二（乙）";
    jet::TableSpec last = quizTable();
    last.rows[1][2] = "二（丙）";
    const QByteArray movedBytes = built(moved);
    const QByteArray lastBytes = built(last);
    const QStringList lastTexts{u"一"_s, u"二（丙）"_s, u"三"_s, u"四"_s};
    for (const bool isStore : {false, true}) {
        SCOPED_TRACE(isStore ? "store" : "query");
        ASSERT_NO_FATAL_FAILURE(SetUp());
        reported.clear();
        platform::DbConnection connection;
        ASSERT_TRUE(connection.open(practicePath()));
        platform::Recordset records(&connection);
        ASSERT_TRUE(records.open({u"lianxi"_s, {{u"biaoshi"_s, u"q1"_s}}}));
        moveOver(practicePath(), movedBytes);

        OnEachReopen copyInPlace([&](int reopen) {
            if (reopen > 1)
                return;
            QFile file(practicePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (reopen == 1) {
                ASSERT_EQ(file.write(lastBytes), lastBytes.size());
            }
        });
        if (isStore) {
            records.setField(u"shuru"_s, u"q1!"_s);
            EXPECT_TRUE(records.update());
        } else {
            EXPECT_EQ(column(connection, {u"lianxi"_s, {}}, u"timu"_s), lastTexts);
        }
        EXPECT_GE(copyInPlace.count(), 2);
        EXPECT_TRUE(reported.empty());

        platform::DbConnection reader;
        ASSERT_TRUE(reader.open(practicePath()));
        EXPECT_EQ(column(reader, {u"lianxi"_s, {}}, u"timu"_s), lastTexts);
        EXPECT_EQ(column(reader, {u"lianxi"_s, {}}, u"shuru"_s).value(0), isStore ? u"q1!"_s : u"B"_s);
    }
}
