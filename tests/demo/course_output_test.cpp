// The course as the build lays it out in the program directory: what the
// programs open must be there, hold what demo/ says and be readable by the
// engine and by the independent Access readers.
#include "demo_builder/course.h"
#include "jet/build_test_support.h"
#include "jet/database.h"
#include "swf/swf_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <set>

namespace {

// Holds no trailing slash of its own making, so the relative paths joined to it begin with one.
const QString kProgram = QStringLiteral(CORVANTA_PROGRAM_DIR);
const QString kDemo = QStringLiteral(CORVANTA_SOURCE_DIR "/demo");

// Base of the tests that read the finished program directory. The static helpers turn a path
// relative to that directory into a full one and a table into maps keyed by column name.
class BuiltCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test here looks for files that
        // were never made.
        if (!CORVANTA_DEMO_BUILT)
            GTEST_SKIP() << "the demo course is not built (CORVANTA_BUILD_DEMO off)";
    }

    static std::string path(const QString& relative) { return (kProgram + relative).toStdString(); }

    // Rows of `table` as our engine reads them, each column by name.
    static std::vector<std::map<std::string, std::string>> rows(const QString& file, const std::string& table)
    {
        // The .bmp names hide Access databases. Code page 936 is the Chinese one their Jet 3 text
        // is decoded with, and readOnly keeps the tests from changing the files the programs use.
        auto db = jet::Database::open(path(file), {.jet3CodePage = 936, .readOnly = true});
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and an empty list goes back to the caller.
        EXPECT_TRUE(db.isOk()) << db.status().toString();
        if (!db.isOk())
            return {};
        auto columns = (*db)->columns(table);
        auto selected = (*db)->select(table);
        EXPECT_TRUE(selected.isOk()) << selected.status().toString();
        if (!selected.isOk() || !columns.isOk())
            return {};
        std::vector<std::map<std::string, std::string>> out;
        for (const jet::Row& r : *selected) {
            std::map<std::string, std::string> m;
            // Cells and columns are paired by position, so cell c must belong to column c. Only
            // the cell's text is kept.
            for (std::size_t c = 0; c < columns->size(); ++c)
                m[(*columns)[c].name] = r.cells[c].text;
            out.push_back(m);
        }
        return out;
    }
};

// fromStdString reads the bytes as UTF-8, which keeps the Chinese and Japanese text intact for
// comparison with the QStrings of demo::Course.
QString text(const std::string& s) { return QString::fromStdString(s); }

TEST_F(BuiltCourse, LessonDatabaseHoldsTheSourcesRowsInOrder)
{
    // The expected rows come from the same sources the build used, so editing the course needs no
    // change here, but a program directory built from older sources shows up as a mismatch.
    const demo::Course course = demo::readCourse(kDemo + "/course");
    ASSERT_TRUE(course.isValid()) << course.errors.join("\n").toStdString();

    const auto kecheng = rows("/pic/lianxi/dc.bmp", "kecheng");
    ASSERT_EQ(kecheng.size(), 3u);
    // the title a first start takes when there is no settings file
    EXPECT_EQ(kecheng[0].at("kecheng"), "Lesson1  家庭问候");
    EXPECT_EQ(kecheng[0].at("kb"), "Lesson1");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kecheng[i].at("kb"), "Lesson" + std::to_string(i + 1));

    const auto study = rows("/pic/lianxi/dc.bmp", "study");
    // Runs on across all lessons, because the table holds their rows one after another.
    std::size_t at = 0;
    QMap<QString, int> perSet;
    for (const demo::Lesson& lesson : course.lessons)
        for (const demo::StudyRow& want : lesson.study) {
            // Checked before each access, so a table with too few rows ends the test instead of
            // being read past its end.
            ASSERT_LT(at, study.size());
            const auto& got = study[at++];
            SCOPED_TRACE(want.biaoshi.toStdString());
            EXPECT_EQ(text(got.at("id")), want.id);
            EXPECT_EQ(text(got.at("biaoshi")), want.biaoshi);
            EXPECT_EQ(text(got.at("jp")), want.jp);
            EXPECT_EQ(text(got.at("fy")), want.fy);
            EXPECT_EQ(text(got.at("cn")), want.cn);
            EXPECT_EQ(text(got.at("sound")), want.sound);
            ++perSet[want.id];
        }
    // Catches surplus rows, which the loop over the wanted rows never reaches.
    EXPECT_EQ(at, study.size());

    // what a first-year lesson holds: 6 to 10 sentences per text, 15 to 25 words
    for (const QString index : {"Lesson1", "Lesson2", "Lesson3"}) {
        SCOPED_TRACE(index.toStdString());
        // value() gives 0 for a set that does not exist, so a missing text fails the lower bound.
        for (const QString kind : {"基本课文", "应用课文"}) {
            EXPECT_GE(perSet.value(index + kind), 6);
            EXPECT_LE(perSet.value(index + kind), 10);
        }
        EXPECT_GE(perSet.value(index + "单词"), 15);
        EXPECT_LE(perSet.value(index + "单词"), 25);
    }
}

TEST_F(BuiltCourse, EveryQuestionHasOneRightOptionAndStartsUnanswered)
{
    const auto lianxi = rows("/pic/lianxi/lianxi.bmp", "lianxi");
    // Counts questions per set id, such as Lesson1音选日句子.
    QMap<QString, int> perSet;
    QSet<QString> keys;
    for (const auto& q : lianxi) {
        SCOPED_TRACE(q.at("biaoshi"));
        EXPECT_FALSE(keys.contains(text(q.at("biaoshi")))) << "biaoshi repeats";
        keys.insert(text(q.at("biaoshi")));
        ++perSet[text(q.at("id"))];
        const std::vector<std::string> options{q.at("a"), q.at("b"), q.at("c"), q.at("d")};
        // This count and the set size below are both needed: options 母, 父, 父, 姐 with the answer 母
        // pass the count of 1 but leave only 3 different texts.
        EXPECT_EQ(std::count(options.begin(), options.end(), q.at("daan")), 1);
        EXPECT_EQ(std::set<std::string>(options.begin(), options.end()).size(), 4u) << "options repeat";
        EXPECT_FALSE(q.at("timu").empty());
        EXPECT_EQ(q.at("nin"), "您未做此题");
        EXPECT_EQ(q.at("shuru"), "");
    }
    for (const QString index : {"Lesson1", "Lesson2", "Lesson3"})
        for (const QString mode : {"音选日", "日选中", "中选日"})
            for (const QString kind : {"句子", "单词"}) {
                // The id is built from lesson, mode and kind in this order and has to match the id
                // column exactly.
                const QString id = index + mode + kind;
                SCOPED_TRACE(id.toStdString());
                EXPECT_GE(perSet.value(id), 5);
                EXPECT_LE(perSet.value(id), 10);
            }
    // 3 lessons x 3 modes x 2 kinds make 18 sets. The loop has shown that these exist, so a larger
    // number means an unexpected id. The lookups use value(), which unlike operator[] adds no
    // entry and leaves the size alone.
    EXPECT_EQ(perSet.size(), 18);
}

TEST_F(BuiltCourse, StudyKeysAreUniqueAndEverySoundHasItsRecording)
{
    QSet<QString> keys;
    QStringList missing;
    // Collects the paths instead of failing on the first one, so a single run lists every
    // recording still to be made.
    auto need = [&](const std::string& id, const std::string& sound) {
        // the lesson index begins every set id and names the audio folder
        const QString lesson = text(id).left(text(id).indexOf(QRegularExpression("[^A-Za-z0-9]")));
        const QString file = kProgram + "/music/" + lesson + "/" + text(sound) + ".mp3";
        // The size floor also reports files that exist but are empty or nearly so.
        if (sound.empty() || !QFileInfo(file).isFile() || QFileInfo(file).size() < 1000)
            missing << file;
    };
    for (const auto& r : rows("/pic/lianxi/dc.bmp", "study")) {
        EXPECT_FALSE(keys.contains(text(r.at("biaoshi")))) << r.at("biaoshi");
        keys.insert(text(r.at("biaoshi")));
        need(r.at("id"), r.at("sound"));
    }
    // Questions name their sounds separately from the study rows, so they are checked as well.
    for (const auto& q : rows("/pic/lianxi/lianxi.bmp", "lianxi"))
        need(q.at("id"), q.at("sound"));
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

TEST_F(BuiltCourse, RecordingsAreShortMp3Speech)
{
    const QStringList files = QDir(kProgram + "/music/Lesson1").entryList({"*.mp3"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QStringList paths;
    for (const QString& f : files)
        paths << kProgram + "/music/Lesson1/" + f;
    QProcess soxi;
    // With -D soxi prints one duration in seconds per file, in the order of the arguments.
    soxi.start("soxi", QStringList{"-D"} + paths);
    // -1 waits without a time limit; the result is still false if soxi could not be started.
    ASSERT_TRUE(soxi.waitForFinished(-1));
    const QStringList durations = QString::fromUtf8(soxi.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // A file without a duration line would shift the later values onto the wrong names, so the
    // counts must agree before the lists are walked together.
    ASSERT_EQ(durations.size(), paths.size()) << soxi.readAllStandardError().toStdString();
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        // Text that is not a number converts to 0 and fails the lower bound.
        const double seconds = durations[i].toDouble();
        EXPECT_GT(seconds, 0.4);
        EXPECT_LT(seconds, 8.0);
    }
}

TEST_F(BuiltCourse, AccessReadersOfOthersReadTheSameRows)
{
    const struct
    {
        QString file;
        std::string table;
    } tables[] = {{"/pic/lianxi/dc.bmp", "study"}, {"/pic/lianxi/dc.bmp", "kecheng"},
                  {"/pic/lianxi/lianxi.bmp", "lianxi"}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        // Opened directly instead of through rows(), because the comparison needs the cells in
        // column order and a map would sort them by name.
        auto db = jet::Database::open(path(t.file), {.jet3CodePage = 936, .readOnly = true});
        ASSERT_TRUE(db.isOk());
        auto ours = (*db)->select(t.table);
        ASSERT_TRUE(ours.isOk());
        std::vector<std::vector<jettest::Value>> want;
        for (const jet::Row& r : *ours) {
            std::vector<jettest::Value> row;
            for (const jet::Cell& c : r.cells)
                row.push_back(c.text); // mdb-export cannot tell NULL from ""
            want.push_back(row);
        }
        const auto exported = jettest::readWithMdbExport(path(t.file), t.table);
        ASSERT_TRUE(exported.has_value()) << "mdb-export failed";
        EXPECT_TRUE(jettest::sameRows(exported->rows, want));

        const auto read = jettest::readWithMdbReader(path(t.file));
        ASSERT_TRUE(read.has_value()) << "mdb-reader failed";
        // Must hold before at() below, which throws for a table the reader did not return.
        ASSERT_TRUE(read->count(t.table));
        auto nullAsEmpty = read->at(t.table).rows;
        // This reader reports NULL as an empty optional, while the wanted rows hold plain text, so
        // each NULL becomes an empty string before the comparison.
        for (auto& row : nullAsEmpty)
            for (auto& v : row)
                v = v.value_or("");
        EXPECT_TRUE(jettest::sameRows(nullAsEmpty, want));
    }
}

// Every file the two programs open by name, and what each must be.
TEST_F(BuiltCourse, EveryPageFileTheProgramsNameIsThere)
{
    const struct
    {
        QString file;
        QSize size; // empty: not a picture
    } files[] = {
        {"/图片/全文学习.jpg", {248, 29}},     {"/图片/单词回想.jpg", {248, 29}},
        {"/图片/发音回想.jpg", {248, 29}},     {"/图片/中文回想.jpg", {248, 29}},
        {"/图片/听读音辨日文.gif", {248, 29}}, {"/图片/按译文选日文.gif", {248, 29}},
        {"/图片/按日文选译文.gif", {248, 29}}, {"/图片/输入正确.jpg", {24, 24}},
        {"/图片/输入错误.jpg", {24, 24}},      {"/flash/1.jpg", {}},
        {"/效果/快门.wav", {}},                {"/效果/WordRight.wav", {}},
        {"/效果/wrong.wav", {}},               {"/效果/click.wav", {}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file.toStdString());
        ASSERT_TRUE(QFileInfo(kProgram + f.file).isFile());
        // A size given as {} is QSize(-1, -1), which is not valid, so such files are only checked
        // for being there. A picture that cannot be decoded has size 0 x 0 and fails the
        // comparison.
        if (f.size.isValid()) {
            EXPECT_EQ(QImage(kProgram + f.file).size(), f.size);
        }
    }
    EXPECT_FALSE(QImage(kProgram + "/flash/1.jpg").isNull());
    EXPECT_TRUE(QFileInfo(kProgram + "/setting").isDir());
}

// A WAV's 16-bit mono samples, from a plain RIFF file as sox writes it.
std::vector<std::int16_t> samples(const QString& file, int& rate)
{
    QFile f(file);
    // On failure rate keeps the caller's value; the caller sets it to 0 and checks it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    std::vector<std::int16_t> out;
    // The first 12 bytes are the RIFF header. After them each chunk has a 4-byte id, a 4-byte
    // length and its data.
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qint32 len = qFromLittleEndian<qint32>(b.constData() + at + 4);
        // The sample rate lies 12 bytes into the chunk: 8 for id and length, 2 for the format and
        // 2 for the channel count.
        if (id == "fmt ")
            rate = qFromLittleEndian<qint32>(b.constData() + at + 12);
        // The smaller of file end and chunk end bounds the loop, so a length larger than the file
        // cannot lead past the buffer.
        if (id == "data")
            for (qsizetype i = at + 8; i + 1 < std::min(b.size(), at + 8 + len); i += 2)
                out.push_back(qFromLittleEndian<qint16>(b.constData() + i));
        // Chunks start at even offsets: a length of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + len + (len & 1);
    }
    return out;
}

TEST_F(BuiltCourse, SoundEffectsAreShortDistinctAndEndInSilence)
{
    QSet<QByteArray> contents;
    for (const QString name : {"快门.wav", "WordRight.wav", "wrong.wav", "click.wav"}) {
        SCOPED_TRACE(name.toStdString());
        int rate = 0;
        const auto s = samples(kProgram + "/效果/" + name, rate);
        ASSERT_GT(rate, 0);
        const double seconds = double(s.size()) / rate;
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 1.0);
        // players may cut the last 70 to 85 ms: the last 0.18 s hold nothing
        const auto tail = s.end() - static_cast<std::ptrdiff_t>(0.18 * rate);
        EXPECT_TRUE(std::all_of(tail, s.end(), [](std::int16_t v) { return std::abs(v) < 64; }));
        EXPECT_TRUE(std::any_of(s.begin(), tail, [](std::int16_t v) { return std::abs(v) > 3000; })) << "audible";
        // Whole files go into the set, so two effects with the same bytes count once and the size
        // below falls under 4.
        QFile f(kProgram + "/效果/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        contents.insert(f.readAll());
    }
    EXPECT_EQ(contents.size(), 4);
}

TEST_F(BuiltCourse, FlashPagesAreValidMoviesShowingTheirPage)
{
    QStringList pages{"riyudehanzi", "jiamingbishun", "jiamingyoulai", "riyuhanzi", "changyinsx", "biaodian",
                      "wushiyin",    "yuanyin",       "fuyin",         "aoyin",     "bccy",       "wailai",
                      "shengdiao",   "yudiao",        "diyizu",        "dierzu",    "kandu",      "tingxuan",
                      "zuhewushiyin", "fenzulianxi"};
    QSize browser(825, 600);
    // Maps each page name to the largest stage its browser can show: 20 general pages and 4 for
    // each of 3 lessons, 32 in all.
    QMap<QString, QSize> stage;
    for (const QString& p : pages)
        stage.insert(p, browser);
    for (const QString index : {"Lesson1", "Lesson2", "Lesson3"})
        for (const QString page : {"yingyongkewen", "yfjs", "biaoda", "zhuanlan"})
            stage.insert(index + page, QSize(683, 510)); // the main window's browser

    for (auto it = stage.begin(); it != stage.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QFile f(kProgram + "/flash/" + it.key() + ".swf");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const swf::MovieInfo movie = swf::readMovie(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(movie.isValid) << movie.error;
        EXPECT_GE(movie.version, 8);
        EXPECT_GT(movie.frameCount, 1);
        EXPECT_LE(movie.widthPx, it.value().width());
        EXPECT_LE(movie.heightPx, it.value().height());
        // Exactly one picture is required, so the loop below cannot pass by finding none.
        ASSERT_EQ(swf::countTags(movie, swf::TagCode::DefineBitsJpeg2), 1);
        for (const auto& tag : movie.tags)
            if (tag.code == static_cast<std::uint16_t>(swf::TagCode::DefineBitsJpeg2)) {
                // The tag's data starts with a 2-byte character id and the JPEG follows, hence
                // offset + 2 and length - 2.
                const QImage picture = QImage::fromData(
                    QByteArray(reinterpret_cast<const char*>(movie.body.data() + tag.offset + 2), tag.length - 2),
                    "JPG");
                // Picture and stage have the same pixel size, so the page needs no scaling.
                EXPECT_EQ(picture.size(), QSize(movie.widthPx, movie.heightPx));
            }
    }
}

} // namespace
