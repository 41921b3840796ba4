/*
 * Exercises platform::SettingsFile on a real file in a temporary folder, checking both what it
 * reads back and the exact bytes it leaves on disk. Tests seed the file with store(), act through
 * a SettingsFile object and then inspect the result with stored(), so that writing is judged
 * without relying on the class's own reader. Tables of cases cover parsing, editing and refusal;
 * the remaining tests cover damaged content, missing or read-only places, and reading during a
 * write. Cases of one table share one path, so a loop whose cases change the file has to reset it
 * in each round.
 */
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "platform/gbk.h"
#include "read_only_path.h"

using namespace Qt::StringLiterals;

namespace {

// Test texts are written as UTF-8 with CRLF spelt out and stored as GBK.
QByteArray gbk(const QString& text)
{
    return platform::toGbk(text);
}

// Each test starts with an existing, empty setting folder; the settings file itself exists only
// once a test stores or writes it.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a path
        // outside a valid temporary folder.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(u"setting"_s));
    }

    QString folder() const { return m_root.filePath(u"setting"_s); }
    QString iniPath() const { return folder() + u"/setting.ini"_s; }

    // Replaces the whole file, as WriteOnly truncates it. The bytes go out untranslated, so CRLF
    // and invalid GBK arrive exactly as given, and the QFile closes on return, before the code
    // under test opens the path.
    void store(const QByteArray& bytes) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The marker text makes a file that cannot be opened differ from an empty one in a comparison.
    QByteArray stored() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_root;
};

const QString kSection = u"课程选择"_s;
const QString kName = u"课程名称"_s;
const QString kIndex = u"课程索引"_s;
// The two blanks in the middle are deliberate test data: a reader or writer that collapsed them
// would fail.
const QString kTitle = u"Lesson1  家庭问候"_s;

// The shared file of both programs, as the other program may have left it.
const QString kSharedFile = u"; 注释\r\n"
                            "[课程选择]\r\n"
                            "课程名称=Lesson1  家庭问候\r\n"
                            "课程索引=Lesson1\r\n"
                            "\r\n"
                            "[入门基础]\r\n"
                            "当前选项=入门基础练习\r\n"_s;

// The file is held as raw bytes, not text, so that a case can contain sequences that are not valid
// GBK.
struct ReadCase
{
    const char* name;
    std::optional<QByteArray> file; // nullopt: no file
    QString section;
    QString key;
    QString expected;
};

TEST_F(SettingsFileTest, ReadsTheValueOrTheDefault)
{
    // Occurs in none of the files below, so getting it back proves that no entry was found.
    const QString def = u"默认"_s;
    const QByteArray longLine(1 << 20, 'x');
    // The junk arrays pass their length explicitly because they contain zero bytes, at which a
    // plain C string would end. In the broken value the literal is split after \xff, since the b
    // would otherwise be read as another hex digit; the invalid byte is expected as one U+FFFD
    // with the b after it intact.
    const ReadCase cases[] = {
        {"no file", std::nullopt, kSection, kIndex, def},
        {"entry", gbk(kSharedFile), kSection, kIndex, u"Lesson1"_s},
        {"inner blanks kept", gbk(kSharedFile), kSection, kName, kTitle},
        {"other section", gbk(kSharedFile), u"入门基础"_s, u"当前选项"_s, u"入门基础练习"_s},
        {"missing section", gbk(kSharedFile), u"设置"_s, kIndex, def},
        {"missing key", gbk(kSharedFile), kSection, u"主题"_s, def},
        {"key of another section", gbk(kSharedFile), u"入门基础"_s, kIndex, def},
        {"empty file", QByteArray(), kSection, kIndex, def},
        {"empty value is a value", gbk(u"[课程选择]\r\n课程索引=\r\n"_s), kSection, kIndex, u""_s},
        {"blanks around names and value", gbk(u"[ 课程选择 ]\r\n  课程索引 =  Lesson2 \t\r\n"_s), kSection,
         kIndex, u"Lesson2"_s},
        {"names compare exactly", gbk(u"[课程选择]\r\nkey=1\r\n"_s), kSection, u"KEY"_s, def},
        {"section name only as a prefix", gbk(u"[课程选择2]\r\n课程索引=L2\r\n"_s), kSection, kIndex, def},
        {"entry before any section", gbk(u"课程索引=L0\r\n[课程选择]\r\n"_s), kSection, kIndex, def},
        {"comment line", gbk(u"[课程选择]\r\n;课程索引=L9\r\n"_s), kSection, kIndex, def},
        {"value with equals sign", gbk(u"[课程选择]\r\n课程索引=a=b\r\n"_s), kSection, kIndex, u"a=b"_s},
        {"first of two entries", gbk(u"[课程选择]\r\n课程索引=L1\r\n课程索引=L2\r\n"_s), kSection, kIndex,
         u"L1"_s},
        {"LF line ends", "[x]\nk=v\n", u"x"_s, u"k"_s, u"v"_s},
        {"no final line end", "[x]\r\nk=v", u"x"_s, u"k"_s, u"v"_s},
        {"broken bytes in the value",
         "[x]\r\nk=a\xff"
         "b\r\n",
         u"x"_s, u"k"_s, u"a\uFFFDb"_s},
        {"binary junk", QByteArray("\0\xff\xfe[\x81\0=\x80\n]\xc0", 12), kSection, kIndex, def},
        {"junk and a huge line before the entry",
         QByteArray("\0\xff\x81\r\n", 5) + longLine + gbk(u"\r\n[课程选择]\r\n课程索引=L3\r\n"_s), kSection,
         kIndex, u"L3"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a "no file" case would read whatever the round before it had stored.
        QFile::remove(iniPath());
        if (c.file)
            store(*c.file);
        EXPECT_EQ(platform::SettingsFile(iniPath()).read(c.section, c.key, def), c.expected);
    }
}

// Both texts are converted to GBK by the loop. The expected text is the whole file, so a change to
// any neighbouring line fails the case too.
struct WriteCase
{
    const char* name;
    std::optional<QString> file; // nullopt: no file
    QString section;
    QString key;
    QString value;
    QString expected;
};

TEST_F(SettingsFileTest, WriteChangesOnlyTheEntryItWrites)
{
    // A new key goes after the last entry of its section, ahead of the blank line that ends it. A
    // replaced value takes everything after the equals sign: "  x = 1 " becomes "  x =2". New
    // lines follow the file's own line end, with CRLF for a new file; an unfinished last line is
    // closed before anything is appended, but stays unfinished when only its value is replaced.
    const WriteCase cases[] = {
        {"no file", std::nullopt, kSection, kName, kTitle, u"[课程选择]\r\n课程名称=Lesson1  家庭问候\r\n"_s},
        {"replace", kSharedFile, kSection, kIndex, u"Lesson3"_s,
         u"; 注释\r\n[课程选择]\r\n课程名称=Lesson1  家庭问候\r\n课程索引=Lesson3\r\n\r\n"
         "[入门基础]\r\n当前选项=入门基础练习\r\n"_s},
        {"add key at the end of its section", kSharedFile, kSection, u"主题"_s, u"单词"_s,
         u"; 注释\r\n[课程选择]\r\n课程名称=Lesson1  家庭问候\r\n课程索引=Lesson1\r\n主题=单词\r\n\r\n"
         "[入门基础]\r\n当前选项=入门基础练习\r\n"_s},
        {"add section", kSharedFile, u"设置"_s, u"k"_s, u"v"_s, kSharedFile + u"[设置]\r\nk=v\r\n"_s},
        {"LF file keeps LF", u"[a]\nx=1\n"_s, u"b"_s, u"y"_s, u"2"_s, u"[a]\nx=1\n[b]\ny=2\n"_s},
        {"LF file, added key", u"[a]\nx=1\n[b]\n"_s, u"a"_s, u"y"_s, u"2"_s, u"[a]\nx=1\ny=2\n[b]\n"_s},
        {"no final line end, added key", u"[a]\r\nx=1"_s, u"a"_s, u"y"_s, u"2"_s, u"[a]\r\nx=1\r\ny=2\r\n"_s},
        {"no final line end, added section", u"[a]\nx=1"_s, u"b"_s, u"y"_s, u"2"_s,
         u"[a]\nx=1\n[b]\ny=2\n"_s},
        {"no final line end, replaced", u"[a]\r\nx=1"_s, u"a"_s, u"x"_s, u"22"_s, u"[a]\r\nx=22"_s},
        {"blanks around the key kept", u"[a]\r\n  x = 1 \r\n"_s, u"a"_s, u"x"_s, u"2"_s,
         u"[a]\r\n  x =2\r\n"_s},
        {"same key in another section untouched", u"[b]\r\nx=1\r\n[a]\r\nx=1\r\n"_s, u"a"_s, u"x"_s, u"2"_s,
         u"[b]\r\nx=1\r\n[a]\r\nx=2\r\n"_s},
        {"commented entry untouched", u"[a]\r\n;x=1\r\n"_s, u"a"_s, u"x"_s, u"2"_s,
         u"[a]\r\n;x=1\r\nx=2\r\n"_s},
        {"empty value", u"[a]\r\nx=1\r\n"_s, u"a"_s, u"x"_s, u""_s, u"[a]\r\nx=\r\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.file)
            store(gbk(*c.file));
        EXPECT_TRUE(platform::SettingsFile(iniPath()).write(c.section, c.key, c.value));
        EXPECT_EQ(stored(), gbk(c.expected));
    }
}

TEST_F(SettingsFileTest, ValuesRoundTripUnchanged)
{
    // One object does all the writes and reads, so each read must see the value just written and
    // not one kept from an earlier round.
    platform::SettingsFile settings(iniPath());
    const QString values[] = {kTitle, u"こんにちは 日本語"_s, u"a=b;c"_s, u"[x]"_s, u"€"_s, u""_s};
    for (const auto& value : values) {
        SCOPED_TRACE(value.toStdString());
        ASSERT_TRUE(settings.write(kSection, kName, value));
        EXPECT_EQ(settings.read(kSection, kName, u"默认"_s), value);
    }
}

TEST_F(SettingsFileTest, BrokenFileKeepsEveryByteWhenAnEntryIsAdded)
{
    // The only line end in here is a bare LF, and the final run of x has none after it.
    const QByteArray junk = QByteArray("\0\xff\xfe[\x81\0=\x80\n]\xc0", 12) + QByteArray(1 << 20, 'x');
    store(junk);
    platform::SettingsFile settings(iniPath());

    ASSERT_TRUE(settings.write(kSection, kIndex, u"Lesson2"_s));

    // The leading \n closes the long unfinished line, and the added lines use LF because the junk
    // does.
    EXPECT_EQ(stored(), junk + gbk(u"\n[课程选择]\n课程索引=Lesson2\n"_s));
    EXPECT_EQ(settings.read(kSection, kIndex, u"Lesson1"_s), u"Lesson2"_s);
}

TEST_F(SettingsFileTest, MissingFolderFailsAndCreatesNothing)
{
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    platform::SettingsFile settings(iniPath());

    EXPECT_FALSE(settings.write(kSection, kIndex, u"Lesson2"_s));

    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_EQ(settings.read(kSection, kIndex, u"Lesson1"_s), u"Lesson1"_s);
}

TEST_F(SettingsFileTest, WriteLeavesNoTemporaryFileAndKeepsPermissions)
{
    store(gbk(kSharedFile));
    // Group may read and others may not, so a replacement created with common modes such as 0600
    // or 0644 would be noticed.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(iniPath(), permissions));

    ASSERT_TRUE(platform::SettingsFile(iniPath()).write(kSection, kIndex, u"Lesson2"_s));

    // Hidden entries are listed as well, since a temporary file may have a name that starts with a
    // dot.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"setting.ini"_s});
    // Keeps the owner, group and other digits and drops 0x0700, where Qt reports the rights of the
    // current user, which were not part of the set above.
    const auto ownerGroupOther = QFile::Permissions(0x7077);
    EXPECT_EQ(QFile::permissions(iniPath()) & ownerGroupOther, permissions);
}

// The other program may read while this one writes: it must see the old or
// the new file, never a half-written one that would give it the defaults.
TEST_F(SettingsFileTest, ReaderNeverSeesAHalfWrittenFile)
{
    store(gbk(kSharedFile));
    std::atomic<bool> isWriting = true;
    // The writer has its own SettingsFile, so the two threads share nothing but the file and the
    // flag, much like two programs.
    QScopedPointer<QThread> writer(QThread::create([this, &isWriting] {
        platform::SettingsFile settings(iniPath());
        for (int i = 0; i < 200; ++i)
            settings.write(kSection, kIndex, u"Lesson%1"_s.arg(i));
        isWriting = false;
    }));
    writer->start();
    platform::SettingsFile settings(iniPath());
    // Findings are collected and checked after wait(), so that no assertion can leave the function
    // while the thread still uses its locals.
    QStringList unexpected;
    while (isWriting) {
        // No write touches this entry, so any other answer means the reader met an incomplete
        // file.
        if (settings.read(u"入门基础"_s, u"当前选项"_s, u"默认"_s) != u"入门基础练习"_s)
            unexpected << u"neighbour lost"_s;
        const QString index = settings.read(kSection, kIndex, u"默认"_s);
        if (!index.startsWith(u"Lesson"_s))
            unexpected << index;
    }
    // The flag is cleared inside the thread's function, so the thread may still be running when
    // the loop ends.
    writer->wait();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u", "_s).toStdString();
    EXPECT_EQ(settings.read(kSection, kIndex, u"默认"_s), u"Lesson199"_s);
}

// A text that would split the line, or a name the format cannot hold, is
// refused and the file stays as it was.
TEST_F(SettingsFileTest, RefusesEntriesThatWouldBreakTheFile)
{
    store(gbk(kSharedFile));
    struct Case
    {
        const char* name;
        QString section;
        QString key;
        QString value;
    };
    // Written as it is, key "a=b" with value "v" would give the line a=b=v, which reads back as
    // key a with value b=v. The line break would start a second section, and a key of one blank
    // has nothing left once trimmed.
    const Case cases[] = {
        {"line break in value", kSection, kName, u"a\r\n[入门基础]"_s},
        {"line feed in key", kSection, u"a\nb"_s, u"v"_s},
        {"bracket in section", u"a]b"_s, kName, u"v"_s},
        {"equals sign in key", kSection, u"a=b"_s, u"v"_s},
        {"empty key", kSection, u" "_s, u"v"_s},
        {"empty section", u""_s, kName, u"v"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::SettingsFile(iniPath()).write(c.section, c.key, c.value));
        // The file is stored only once, before the loop, so damage done by one case would show in
        // the later ones as well.
        EXPECT_EQ(stored(), gbk(kSharedFile));
    }
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileGivesDefaultsAndFailsToWrite)
{
    ASSERT_TRUE(QDir(folder()).mkdir(u"setting.ini"_s));
    platform::SettingsFile settings(iniPath());

    EXPECT_EQ(settings.read(kSection, kIndex, u"Lesson1"_s), u"Lesson1"_s);
    EXPECT_FALSE(settings.write(kSection, kIndex, u"Lesson2"_s));
    // The refused write must not have removed the folder to make room for a file.
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

// A locked-down machine's read-only setting folder refuses the temporary
// file, while the settings file in it may be writable itself: the file is then
// rewritten where it lies, grown or shrunk to its new content. Where the file
// is read-only too, it stays as it was and the write is refused.
TEST_F(SettingsFileTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace)
{
    const struct
    {
        const char* name;
        bool isFileReadOnly;
        QString section;
        QString key;
        QString value;
        std::optional<QString> expected; // nullopt: refused, unchanged
    } cases[] = {
        {"longer value", false, kSection, kIndex, u"Lesson12"_s,
         u"; 注释\r\n[课程选择]\r\n课程名称=Lesson1  家庭问候\r\n课程索引=Lesson12\r\n\r\n"
         "[入门基础]\r\n当前选项=入门基础练习\r\n"_s},
        {"shorter value", false, kSection, kName, u"L"_s,
         u"; 注释\r\n[课程选择]\r\n课程名称=L\r\n课程索引=Lesson1\r\n\r\n"
         "[入门基础]\r\n当前选项=入门基础练习\r\n"_s},
        {"added section", false, u"设置"_s, u"k"_s, u"v"_s, kSharedFile + u"[设置]\r\nk=v\r\n"_s},
        {"read-only file", true, kSection, kIndex, u"Lesson12"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the locks, as a read-only file could not be opened for writing.
        store(gbk(kSharedFile));
        // Being optional, the lock can be taken conditionally and still last until the end of the
        // round.
        std::optional<ReadOnlyPath> fileLock;
        if (c.isFileReadOnly)
            fileLock.emplace(iniPath());
        ReadOnlyPath folderLock(folder());
        // File modes do not bind a process such as root's, and the case would then prove nothing.
        // The skip leaves the whole test, not just this round.
        if (!folderLock.isLocked() || (fileLock && !fileLock->isLocked()))
            GTEST_SKIP() << "nothing can be made read-only to this process here";
        platform::SettingsFile settings(iniPath());

        EXPECT_EQ(settings.write(c.section, c.key, c.value), c.expected.has_value());

        // The error is asked of the same object that did the write.
        EXPECT_EQ(settings.lastWriteError(), c.expected
                                                 ? platform::SettingsFile::WriteError::None
                                                 : platform::SettingsFile::WriteError::FileNotPermitted);
        // Shows a missing truncation: the title takes 17 bytes in GBK and "L" takes one, so 16 old
        // bytes would remain at the end.
        EXPECT_EQ(stored(), gbk(c.expected.value_or(kSharedFile)));
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"setting.ini"_s});
    }
}

} // namespace
