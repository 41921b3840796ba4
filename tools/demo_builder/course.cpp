/*
 * Reads a course from text files, a list of lessons and one file for each lesson, and turns the
 * lines into study rows and quiz questions. Each lesson file is gone through once for the items,
 * which are indexed by key, and the quiz lines are kept back until all items are known. Problems
 * are added to the course's error list with file and line, and reading goes on, so one run reports
 * as many as it can. A course with errors may therefore hold incomplete or faulty rows.
 */
#include "demo_builder/course.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <iconv.h>

namespace demo {
namespace {

// Carries its place in the source, since blank and comment lines are dropped and the position in
// the list no longer tells the line number.
struct Line
{
    QString file;
    int number = 0;
    QString text;
};

// An unreadable file gives one error and an empty list, which callers treat like a file without
// content.
QList<Line> readLines(const QString& path, QStringList& errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors << path + ": cannot be read";
        return {};
    }
    QList<Line> lines;
    const QStringList texts = QString::fromUtf8(file.readAll()).split('\n');
    for (int i = 0; i < texts.size(); ++i) {
        QString t = texts[i];
        // Files with Windows line ends keep a carriage return after the split at the line feed.
        if (t.endsWith('\r'))
            t.chop(1);
        if (t.trimmed().isEmpty() || t.trimmed().startsWith('#'))
            continue;
        lines.append({path, i + 1, t});
    }
    return lines;
}

QString where(const Line& line) { return line.file + ":" + QString::number(line.number) + ": "; }

// The bar separates only with a blank on both sides, so "a|b" stays one field. Empty fields are
// kept for the callers to reject.
QStringList fields(const QString& text)
{
    QStringList parts = text.split(" | ");
    for (auto& p : parts)
        p = p.trimmed();
    return parts;
}

// The letter begins the sound name and must match the key's letter, so K01 belongs to 基本课文. Any
// kind other than the two texts gives d.
QChar kindLetter(const QString& kind)
{
    if (kind == "基本课文")
        return 'k';
    if (kind == "应用课文")
        return 'y';
    return 'd';
}

// The lesson number in the index ("Lesson12" gives 12), for the sound names.
int lessonNumber(const QString& index)
{
    static const QRegularExpression digits("(\\d+)$");
    const auto m = digits.match(index);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Pads and does not cut: 3 gives 03, while 123 stays 123.
QString twoDigits(int n) { return QString::number(n).rightJustified(2, '0'); }

// Accepts hiragana, katakana and the listed marks and blanks. Kanji, Latin letters and digits
// fail, and an empty text passes.
bool isKanaText(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool isKana = (u >= 0x3041 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF);
        const bool isMark = QString(" 　、。，！？!?「」").contains(c);
        if (!isKana && !isMark)
            return false;
    }
    return true;
}

// Places the answer among the distractors at a spot that follows from the
// question's key, so answers spread over A to D but stay put between builds.
int answerSlot(const QString& biaoshi)
{
    // Unsigned arithmetic wraps on overflow, so the result depends on the bytes of the key alone.
    // The remainder gives a slot from 0 to 3.
    std::uint32_t h = 2166136261u;
    for (char c : biaoshi.toUtf8()) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h % 4);
}

// Fills one lesson that the caller owns. A new reader is used for each lesson, so keys such as K01
// and the question numbers start afresh every time.
class LessonReader
{
public:
    LessonReader(Lesson& lesson, QStringList& errors) : m_lesson(lesson), m_errors(errors) {}

    void read(const QList<Line>& lines)
    {
        QString section;
        QList<Line> quizLines;
        QStringList quizSections;
        for (const Line& line : lines) {
            const QString t = line.text.trimmed();
            if (t.startsWith('[') && t.endsWith(']')) {
                section = t.mid(1, t.size() - 2);
                // An unknown section stays the current one, so each line below it is reported as
                // well, as a line outside a section.
                if (!kStudyKinds.contains(section) && !isQuizSection(section))
                    m_errors << where(line) + "unknown section [" + section + "]";
                continue;
            }
            if (kStudyKinds.contains(section))
                addStudyRow(section, line);
            else if (isQuizSection(section)) {
                quizLines << line;
                quizSections << section;
            } else
                m_errors << where(line) + "line outside a section";
        }
        // Questions refer to items anywhere in the file, so they come last.
        for (int i = 0; i < quizLines.size(); ++i)
            addQuestion(quizSections[i], quizLines[i]);
    }

private:
    // A quiz section is a mode followed directly by an item kind. addQuestion splits the name
    // after three characters, so every mode code must have that length.
    static bool isQuizSection(const QString& s)
    {
        for (const auto& mode : kModeCodes)
            for (const auto& kind : kItemKinds)
                if (s == mode + kind)
                    return true;
        return false;
    }

    // A line of the wrong shape is dropped. Other faults are reported but the row is still added,
    // so that questions which refer to it do not cause further errors.
    void addStudyRow(const QString& kind, const Line& line)
    {
        const QStringList f = fields(line.text);
        if (f.size() < 4 || f.size() > 5 || f.contains(QString())) {
            m_errors << where(line) + "expected KEY | jp | fy | cn [| spoken]";
            return;
        }
        StudyRow row;
        row.key = f[0];
        static const QRegularExpression keyPattern("^[KYD]\\d{2}$");
        if (!keyPattern.match(row.key).hasMatch() || row.key[0].toLower() != kindLetter(kind))
            m_errors << where(line) + "key " + row.key + " does not fit section [" + kind + "]";
        // After a repeated key both rows stay in the lesson, and questions that use the key get
        // the later one.
        if (m_byKey.contains(row.key))
            m_errors << where(line) + "key " + row.key + " used twice";
        row.id = m_lesson.index + kind;
        // For K01 in Lesson1 this gives Lesson1基本课文01, and the sound below becomes k0101: the
        // kind's letter, the lesson and the item.
        row.biaoshi = row.id + row.key.mid(1);
        row.jp = f[1];
        row.fy = f[2];
        row.cn = f[3];
        row.sound = kindLetter(kind) + twoDigits(lessonNumber(m_lesson.index)) + row.key.mid(1);
        const bool isSentence = kind != "单词";
        // The optional fifth field replaces the derived reading, for texts that the rule in
        // spokenReading does not fit.
        row.spoken = f.size() == 5 ? f[4] : spokenReading(row.fy, isSentence);
        if (!isKanaText(row.fy) || !isKanaText(row.spoken))
            m_errors << where(line) + "the reading must be kana: " + row.fy;
        for (const QString& text : {row.jp, row.fy, row.cn})
            if (!fitsGbk(text))
                m_errors << where(line) + "GBK cannot hold " + text;
        // Keeps the position and not a pointer, since the list may move its rows as it grows. The
        // size before the append is the new row's position.
        m_byKey.insert(row.key, static_cast<int>(m_lesson.study.size()));
        m_lesson.study.append(row);
    }

    // Reports the fault and gives null for an unknown key or one of the wrong kind. The pointer
    // holds only while no study row is added, which is so once the questions are being read.
    const StudyRow* item(const QString& key, const QString& itemKind, const Line& line)
    {
        const auto it = m_byKey.find(key);
        if (it == m_byKey.end()) {
            m_errors << where(line) + "no item " + key;
            return nullptr;
        }
        const StudyRow& row = m_lesson.study[*it];
        const bool isWord = row.key.startsWith('D');
        if (isWord != (itemKind == "单词")) {
            m_errors << where(line) + key + " is not a " + itemKind;
            return nullptr;
        }
        return &row;
    }

    void addQuestion(const QString& section, const Line& line)
    {
        const QString mode = section.left(3);
        const QString itemKind = section.mid(3);
        const QStringList f = fields(line.text);
        // value(1) gives an empty text when there is no second field, so a line without a bar
        // reaches the check below.
        const QStringList others = f.value(1).split(' ', Qt::SkipEmptyParts);
        if (f.size() != 2 || others.size() != 3) {
            m_errors << where(line) + "expected KEY | KEY KEY KEY";
            return;
        }
        const StudyRow* asked = item(f[0], itemKind, line);
        QList<const StudyRow*> wrong;
        for (const auto& k : others)
            wrong << item(k, itemKind, line);
        // Comes after all four lookups, so every bad key in the line is reported.
        if (!asked || wrong.contains(nullptr))
            return;

        // 日选中 asks with Japanese and offers Chinese; the other two offer Japanese.
        auto optionText = [&](const StudyRow* r) { return mode == "日选中" ? r->cn : r->jp; };
        QuizRow q;
        q.id = m_lesson.index + section;
        // The number goes up only for questions that got this far, so a dropped line leaves no
        // gap.
        q.biaoshi = q.id + twoDigits(++m_questionCount[section]);
        if (mode == "音选日")
            q.timu = itemKind == "句子" ? "请听录音，选出你听到的句子。" : "请听录音，选出你听到的单词。";
        else
            q.timu = mode == "日选中" ? asked->jp : asked->cn;
        q.daan = optionText(asked);
        for (const StudyRow* r : wrong)
            q.options << optionText(r);
        // With slot 2 the answer goes between the second and third distractor, and its letter is
        // C.
        const int slot = answerSlot(q.biaoshi);
        q.options.insert(slot, q.daan);
        q.xuanxiang = QString(QChar('A' + slot));
        q.sound = asked->sound;
        // Compares the texts, because different keys may share a translation. It also catches the
        // asked key among its own distractors.
        if (QSet<QString>(q.options.begin(), q.options.end()).size() != 4)
            m_errors << where(line) + "two options read the same";
        m_lesson.quiz.append(q);
    }

    Lesson& m_lesson;
    QStringList& m_errors;
    QHash<QString, int> m_byKey;
    QHash<QString, int> m_questionCount;
};

} // namespace

// Gives back whatever could be read, so callers must look at the errors before they use the
// course. A lesson whose file is unreadable is still listed, without rows.
Course readCourse(const QString& courseDir)
{
    Course course;
    for (const Line& line : readLines(courseDir + "/lessons.txt", course.errors)) {
        const QStringList f = fields(line.text);
        if (f.size() != 2 || f[0].isEmpty() || f[1].isEmpty()) {
            course.errors << where(line) + "expected index | title";
            continue;
        }
        Lesson lesson;
        lesson.index = f[0];
        lesson.title = f[1];
        // Must run before the append, which stores the lesson as it is at that moment.
        LessonReader(lesson, course.errors).read(readLines(courseDir + "/" + lesson.index + ".txt", course.errors));
        course.lessons.append(lesson);
    }
    return course;
}

// Writes the particles は and へ as they are spoken when they close a phrase. In "わたしは がくせいです。" the
// は stands before a blank and becomes わ. Single words are returned unchanged, so はは stays as it
// is.
QString spokenReading(const QString& fy, bool isSentence)
{
    if (!isSentence)
        return fy;
    static const QString closers = QStringLiteral(" 　、。，！？!?」");
    QString out = fy;
    for (int i = 0; i < out.size(); ++i) {
        const bool closesPhrase = i > 0 && (i + 1 == out.size() || closers.contains(out[i + 1]));
        // A は or へ that stands alone after a blank or mark is left as written, because no word
        // comes before it for the particle to follow.
        if (!closesPhrase || closers.contains(out[i - 1]))
            continue;
        if (out[i] == QChar(u'は'))
            out[i] = QChar(u'わ');
        else if (out[i] == QChar(u'へ'))
            out[i] = QChar(u'え');
    }
    return out;
}

// Tries the conversion and throws its result away. If iconv offers no such converter, every text
// counts as not fitting.
bool fitsGbk(const QString& text)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray in = text.toUtf8();
    // A GBK character takes at most two bytes and a UTF-8 character at least one, so twice the
    // input is enough, and a failure does not come from lack of room.
    QByteArray out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = static_cast<size_t>(in.size());
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return rc != static_cast<size_t>(-1) && inLeft == 0;
}

} // namespace demo
