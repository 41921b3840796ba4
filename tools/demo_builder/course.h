#pragma once

// The demo course as its authors write it (UTF-8 text files under demo/) and
// the table rows the program reads, derived from it.
//
// demo/course/lessons.txt, one lesson a line:   Lesson1 | Lesson1  家庭问候
// demo/course/<index>.txt, sections of lines:
//   [基本课文] [应用课文] [单词]   KEY | jp | fy | cn [| spoken kana]
//   [音选日句子] [日选中单词] ...  KEY | DISTRACTOR DISTRACTOR DISTRACTOR
// Lines starting with '#' and blank lines are ignored. Fields are separated by
// " | " and trimmed at both ends only, so inner blanks survive.

#include <QList>
#include <QString>
#include <QStringList>

namespace demo {

struct StudyRow
{
    QString id;      // lesson index + kind
    QString biaoshi; // id + two-digit number, unique in the table
    QString jp;
    QString fy;
    QString cn;
    QString sound; // kind letter + two-digit lesson number + two-digit item number
    QString spoken; // the kana that the speech synthesiser reads
    QString key;    // the author's key, e.g. K01
};

struct QuizRow
{
    QString id; // lesson index + mode code + item kind
    QString biaoshi;
    QString timu;
    QStringList options; // a, b, c, d
    QString daan;
    QString xuanxiang; // letter of the right option
    QString sound;
};

struct Lesson
{
    QString index; // kb
    QString title; // kecheng
    QList<StudyRow> study;
    QList<QuizRow> quiz;
};

struct Course
{
    QList<Lesson> lessons;
    QStringList errors; // empty when the sources hold together

    bool isValid() const { return errors.isEmpty(); }
};

inline const QStringList kStudyKinds{"基本课文", "应用课文", "单词"};
inline const QStringList kModeCodes{"音选日", "日选中", "中选日"};
inline const QStringList kItemKinds{"句子", "单词"};

// Reads demo/course under `courseDir`. Every fault of the sources (unknown
// section, bad key, distractor that names no item, options that repeat, a
// text GBK cannot hold) goes to `errors` with file and line.
Course readCourse(const QString& courseDir);

// The kana that the synthesiser should read for a reading: the topic and
// direction particles は and へ, written as such but said わ and え, are
// replaced where they close a phrase of a sentence (before a blank, a
// punctuation mark or the end).
QString spokenReading(const QString& fy, bool isSentence);

// True when every character of `text` survives GBK, the code page of the
// program's texts.
bool fitsGbk(const QString& text);

} // namespace demo
