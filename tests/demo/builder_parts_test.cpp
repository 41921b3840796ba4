/*
 * Tests the demo builder's parts without a built course. GIF bytes are decoded again with Qt,
 * drawn pictures are judged by size and pixels, and lesson texts go through a temporary folder
 * into readCourse, whose course or errors are then compared. kGoodLesson is the valid lesson the
 * source tests share; several fault cases append sections to it and so build on its keys K01 to
 * K04 and D01 to D04.
 */
#include "demo_builder/course.h"
#include "demo_builder/pictures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// ---- GIF: Qt has a GIF reader but no writer, so ours is checked by Qt's.

QImage checkerboard(int w, int h, int colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Up to 256 colours each k gives its own colour, and with one colour k stays 0 and
            // std::max keeps the division off zero. With 5 colours, pixel (1, 0) has k = 2 and
            // becomes red 127, green 74, blue 253.
            const int k = (x * 7 + y * 13) % colours;
            image.setPixel(x, y, qRgb(k * 255 / std::max(1, colours - 1), (k * 37) % 256, 255 - k % 256));
        }
    return image;
}

TEST(Gif, FewColoursComeBackPixelForPixel)
{
    // 248 x 29 spans many clear codes; 3 x 1 ends mid byte; 200 colours fill most of the table.
    const struct
    {
        int w, h, colours;
    } cases[] = {{248, 29, 5}, {3, 1, 2}, {1, 1, 1}, {64, 40, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " colours " + std::to_string(c.colours));
        const QImage source = checkerboard(c.w, c.h, c.colours);
        const QByteArray gif = demo::encodeGif(source);
        ASSERT_TRUE(gif.startsWith("GIF89a"));
        ASSERT_TRUE(gif.endsWith(';'));
        const QImage back = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
        // A GIF that Qt cannot decode gives a null image of size 0 x 0 and stops here, before
        // pixel() is asked for points outside it.
        ASSERT_EQ(back.size(), source.size());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(back.pixel(x, y), source.pixel(x, y)) << "at " << x << "," << y;
    }
}

TEST(Gif, ManyColoursStillMakeAPictureOfTheSameSize)
{
    // x * 6 and y * 8 never repeat as a pair, so the 1200 colours are more than the 256 one GIF
    // colour table holds, and only the size is compared.
    QImage source(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256)); // 1200 colours
    const QImage back = QImage::fromData(demo::encodeGif(source), "GIF");
    EXPECT_EQ(back.size(), source.size());
}

// ---- Pictures: the sizes the pages give them, and the caption actually drawn.

TEST(Pictures, TitlesAndMarksHaveThePagesSizesAndShowSomething)
{
    ASSERT_TRUE(demo::missingFonts().isEmpty()) << demo::missingFonts().toStdString();
    const QImage title = demo::drawTitlePicture("全文学习");
    EXPECT_EQ(title.size(), QSize(248, 29));
    // the caption is drawn in paper colour on the teal plate: its middle has
    // light pixels, and a plate without a caption has none
    auto lightPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 8; y < 21; ++y)
            for (int x = 60; x < 188; ++x)
                n += qGray(image.pixel(x, y)) > 180;
        return n;
    };
    EXPECT_GT(lightPixels(title), 50);
    EXPECT_EQ(lightPixels(demo::drawTitlePicture(QString())), 0);

    const QImage right = demo::drawMark(true), wrong = demo::drawMark(false);
    EXPECT_EQ(right.size(), QSize(24, 24));
    EXPECT_EQ(wrong.size(), QSize(24, 24));
    EXPECT_NE(right, wrong);
}

TEST(Pictures, PagesShrinkToFitAndSayWhenTheyCannot)
{
    demo::PageContent page{"band", "title", {}};
    for (int i = 0; i < 12; ++i)
        page.blocks.append({demo::PageBlock::Kind::Paragraph, "第" + QString::number(i) + "行：说明文字。", {}});
    bool fits = false;
    demo::drawPage(page, 660, 490, &fits);
    EXPECT_TRUE(fits) << "twelve short lines fit once the text is smaller";

    // fits is still true from the first page, so the second call has to write false itself.
    for (int i = 12; i < 60; ++i)
        page.blocks.append({demo::PageBlock::Kind::Paragraph, "第" + QString::number(i) + "行：说明文字。", {}});
    const QImage image = demo::drawPage(page, 660, 490, &fits);
    EXPECT_FALSE(fits);
    // the band below the footer line stays plain paper
    for (int y = 490 - 12; y < 490; ++y)
        for (int x = 0; x < 660; ++x)
            ASSERT_EQ(image.pixel(x, y), demo::palette::kPaper.rgb()) << "text below the footer at " << x << "," << y;
}

// ---- Course sources.

struct Sources
{
    // The folder is deleted with this object, so it has to outlive the readCourse call on it.
    QTemporaryDir dir;
    explicit Sources(const QString& lesson, const QString& lessons = "Lesson1 | Lesson1  家庭问候\n")
    {
        write("lessons.txt", lessons);
        write("Lesson1.txt", lesson);
    }
    void write(const QString& name, const QString& text)
    {
        QFile f(dir.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
};

// Items are KEY | Japanese | kana reading | Chinese; question rows are the right KEY | three
// distractor KEYs. Four items of a kind are the least that fill a question's four options.
const QString kGoodLesson = QStringLiteral(
    "[基本课文]\n"
    "K01 | わたしは李です。 | わたしは りです。 | 我姓李。\n"
    "K02 | 学生です。 | がくせいです。 | 我是学生。\n"
    "K03 | 先生です。 | せんせいです。 | 我是老师。\n"
    "K04 | 中国から来ました。 | ちゅうごくから きました。 | 我来自中国。\n"
    "[单词]\n"
    "D01 | 学生 | がくせい | 学生\n"
    "D02 | 先生 | せんせい | 老师\n"
    "D03 | 母 | はは | （自己的）母亲\n"
    "D04 | 父 | ちち | （自己的）父亲\n"
    "[日选中句子]\n"
    "K01 | K02 K03 K04\n"
    "[中选日单词]\n"
    "D03 | D01 D02 D04\n"
    "[音选日句子]\n"
    "K02 | K01 K03 K04\n");

TEST(CourseSources, RowsCarryTheirKeysSoundsAndOneRightOption)
{
    Sources s(kGoodLesson);
    const demo::Course course = demo::readCourse(s.dir.path());
    ASSERT_TRUE(course.isValid()) << course.errors.join("\n").toStdString();
    ASSERT_EQ(course.lessons.size(), 1);
    const demo::Lesson& lesson = course.lessons[0];
    EXPECT_EQ(lesson.title, "Lesson1  家庭问候");
    // Four K rows, then four D rows, so index 4 is D01 and index 6 is D03.
    ASSERT_EQ(lesson.study.size(), 8);
    EXPECT_EQ(lesson.study[0].id, "Lesson1基本课文");
    // The sound name joins the key's letter in lower case, the lesson and the item: K01 of Lesson1
    // gives k0101, D03 gives d0103.
    EXPECT_EQ(lesson.study[0].sound, "k0101");
    EXPECT_EQ(lesson.study[6].id, "Lesson1单词");
    EXPECT_EQ(lesson.study[6].sound, "d0103");
    EXPECT_NE(lesson.study[0].biaoshi, lesson.study[4].biaoshi);

    ASSERT_EQ(lesson.quiz.size(), 3);
    const struct
    {
        // The section decides which side is asked: K01 shows the Japanese and wants the Chinese,
        // D03 the reverse. K02 shows the same prompt whatever the item, so only its sound tells
        // what to choose.
        QString id, timu, daan, sound;
    } want[] = {{"Lesson1日选中句子", "わたしは李です。", "我姓李。", "k0101"},
                {"Lesson1中选日单词", "（自己的）母亲", "母", "d0103"},
                {"Lesson1音选日句子", "请听录音，选出你听到的句子。", "学生です。", "k0102"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].id.toStdString());
        const demo::QuizRow& q = lesson.quiz[i];
        EXPECT_EQ(q.id, want[i].id);
        EXPECT_EQ(q.timu, want[i].timu);
        EXPECT_EQ(q.daan, want[i].daan);
        EXPECT_EQ(q.sound, want[i].sound);
        ASSERT_EQ(q.options.size(), 4);
        EXPECT_EQ(q.options.count(q.daan), 1);
        // xuanxiang is the letter of the right option, used here as an index: C gives 'C' - 'A' =
        // 2.
        EXPECT_EQ(q.options[q.xuanxiang[0].unicode() - 'A'], q.daan);
    }
}

TEST(CourseSources, FaultsAreNamedWithTheirLine)
{
    const struct
    {
        const char* name;
        QString lesson;
        // A fragment of the expected message, looked for in all errors joined. In the last case
        // D02 and D05 are both 老师 in Chinese, so the question on D01 would offer the same text
        // twice.
        const char* error;
    } cases[] = {
        {"unknown section", "[课文]\nK01 | 学生です。 | がくせいです。 | 我是学生。\n", "unknown section"},
        {"key of another kind", "[单词]\nK01 | 学生 | がくせい | 学生\n", "does not fit"},
        {"key twice", "[单词]\nD01 | 学生 | がくせい | 学生\nD01 | 先生 | せんせい | 老师\n", "used twice"},
        {"missing field", "[单词]\nD01 | 学生 | がくせい\n", "expected KEY"},
        {"reading in kanji", "[单词]\nD01 | 学生 | 学生 | 学生\n", "must be kana"},
        {"text GBK cannot hold", "[单词]\nD01 | 学生・先生 | がくせい | 学生\n", "GBK cannot hold"},
        {"distractor that names nothing", kGoodLesson + "[日选中单词]\nD01 | D02 D03 D09\n", "no item D09"},
        {"distractor of the other kind", kGoodLesson + "[日选中单词]\nD01 | D02 D03 K01\n", "is not a 单词"},
        {"two distractors", kGoodLesson + "[日选中单词]\nD01 | D02 D03\n", "expected KEY | KEY KEY KEY"},
        {"options that read the same", kGoodLesson + "[单词]\nD05 | 教师 | きょうし | 老师\n[日选中单词]\nD01 | D02 D03 D05\n",
         "read the same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s(c.lesson);
        const demo::Course course = demo::readCourse(s.dir.path());
        ASSERT_FALSE(course.isValid());
        const QString all = course.errors.join("\n");
        EXPECT_TRUE(all.contains(c.error)) << all.toStdString();
        EXPECT_TRUE(all.contains("Lesson1.txt:")) << all.toStdString();
    }
}

TEST(CourseSources, MissingLessonFileIsAnError)
{
    // Lesson2 is listed but never written, while Lesson1 is the valid lesson, so the missing file
    // is the only fault.
    Sources s(kGoodLesson, "Lesson1 | Lesson1  家庭问候\nLesson2 | Lesson2  学校生活\n");
    const demo::Course course = demo::readCourse(s.dir.path());
    EXPECT_FALSE(course.isValid());
    EXPECT_TRUE(course.errors.join("\n").contains("Lesson2.txt: cannot be read"));
}

TEST(SpokenReading, ParticlesHaAndHeAreSaidWaAndEWhereTheyClosePhrase)
{
    // In a sentence, は and へ change only before a space or at the end of the text: in ばんごはんは
    // しちじはんですよ。 the は before the space becomes わ and the two inside はん stay. With isSentence false
    // nothing changes, or はは would come out as はわ.
    const struct
    {
        QString fy;
        bool isSentence;
        QString spoken;
    } cases[] = {
        {"わたしは りです。", true, "わたしわ りです。"},
        {"こんにちは", true, "こんにちわ"},
        {"ばんごはんは しちじはんですよ。", true, "ばんごはんわ しちじはんですよ。"},
        {"どようびに デパートへ いきます。", true, "どようびに デパートえ いきます。"},
        {"わたしのでは ありません。", true, "わたしのでわ ありません。"},
        {"はい、そうです。", true, "はい、そうです。"},      // は opening a phrase
        {"おふろに はいります。", true, "おふろに はいります。"}, // inside a word
        {"はは", false, "はは"},                              // a word is read as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fy.toStdString());
        EXPECT_EQ(demo::spokenReading(c.fy, c.isSentence), c.spoken);
    }
}

} // namespace
