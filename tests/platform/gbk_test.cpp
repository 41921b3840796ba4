/*
 * Runs platform::fromGbk and platform::toGbk over tables of bytes and text, comparing whole
 * results, so an extra or a lost replacement mark fails a case. Decoding marks damage with U+FFFD
 * and encoding with a question mark. A sweep over all 65536 byte pairs backs up the decoding
 * table.
 */
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    QString text;
};

TEST(Gbk, DecodesTextAndReplacesEachBrokenSequenceOnce)
{
    const QChar bad = QChar::ReplacementCharacter;
    // A lead byte consumes the next byte only if that can be a trail byte: c0 before "1" gives one
    // mark and keeps "1=a", while the unmapped pair a2 e3 gives one mark for both. Literals are
    // split after an escape because "\xffb" would read as one hex number.
    const DecodeCase cases[] = {
        {"ascii", "Lesson1", u"Lesson1"_s},
        {"section name", QByteArray::fromHex("bfceb3ccd1a1d4f1"), u"课程选择"_s},
        {"kana", QByteArray::fromHex("a4b3a4f3a4cba4c1a4cf"), u"こんにちは"_s},
        {"code page 936 euro", "\x80", u"€"_s},
        {"inner blanks", QByteArray("Lesson1  ") + QByteArray::fromHex("bcd2cda5cecabaf2"),
         u"Lesson1  家庭问候"_s},
        {"byte 0xff",
         "a\xff"
         "b",
         u"a"_s + bad + u"b"_s},
        {"lead byte before a digit",
         "\xc0"
         "1=a",
         bad + u"1=a"_s},
        {"lead byte before newline", "\xc0\r\n", bad + u"\r\n"_s},
        {"lead byte at the end", "ab\xc0", u"ab"_s + bad},
        {"unmapped pair", "x\xa2\xe3y", u"x"_s + bad + u"y"_s},
        {"nul inside", QByteArray("a\0b", 3), u"a"_s + QChar(0) + u"b"_s},
        {"empty", "", u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::fromGbk(c.bytes), c.text);
    }
}

// Every two-byte combination, valid or not, followed by a line end: the line
// end must survive, so no broken character can swallow the next line.
TEST(Gbk, NoPairOfBytesSwallowsTheLineEndAfterIt)
{
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const char bytes[] = {char(lead), char(trail), '\n'};
            // The length is passed because the array has no terminator and either byte may be
            // zero.
            const QString text = platform::fromGbk(QByteArrayView(bytes, 3));
            ASSERT_TRUE(text.endsWith(u'\n')) << lead << " " << trail;
            // Three bytes may give at most three UTF-16 units.
            ASSERT_LE(text.size(), 3);
        }
    }
}

struct EncodeCase
{
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(Gbk, EncodesTextAndMarksEachMissingCharacterOnce)
{
    // The emoji is two QChars yet must give one question mark, as must half a pair standing alone.
    const EncodeCase cases[] = {
        {"section name", u"课程选择"_s, QByteArray::fromHex("bfceb3ccd1a1d4f1")},
        {"kana", u"こんにちは"_s, QByteArray::fromHex("a4b3a4f3a4cba4c1a4cf")},
        {"euro", u"€"_s, "\x80"},
        {"outside the code page", u"a한b"_s, "a?b"},
        {"surrogate pair", u"a😀b"_s, "a?b"},
        {"lone surrogate", u"a"_s + QChar(0xD800) + u"b"_s, "a?b"},
        {"lone surrogate at the end", u"a"_s + QChar(0xD83D), "a?"},
        {"empty", u""_s, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::toGbk(c.text), c.bytes);
    }
}

} // namespace
