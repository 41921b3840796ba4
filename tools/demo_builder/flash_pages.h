#pragma once

// The Flash pages of the course, written by their authors as text:
//
//   == Lesson1yfjs.swf | Lesson1  家庭问候 · 语法解释
//   # 语法解释                 the title
//   ## 1. 名词です             a heading
//   plain line                 a paragraph (Chinese)
//   > 私は学生です。            a Japanese example
//   >> 我是学生。               its translation
//   @应用课文                   the lesson's applied text, line by line
//
// Lines starting with "//" are comments.

#include "demo_builder/course.h"
#include "demo_builder/pictures.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace demo {

struct FlashPage
{
    QString file; // e.g. Lesson1yfjs.swf
    int width = 0;
    int height = 0;
    PageContent content;
};

// Pages of every *.txt under `flashDir`; `@应用课文` takes the rows of the
// lesson whose index begins the page's file name. Faults go to `errors`.
QList<FlashPage> readFlashPages(const QString& flashDir, const Course& course, QStringList& errors);

// The page as a movie: its picture fading in on a paper stage. Empty when
// the page's text does not fit its stage.
QByteArray makePageMovie(const FlashPage& page);

} // namespace demo
