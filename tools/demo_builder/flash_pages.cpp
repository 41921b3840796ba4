/*
 * Parses the authors' page texts into FlashPage values and turns a page into a movie.
 * readFlashPages goes line by line: a header line opens a page, and the lines after it fill the
 * page opened last. The lesson is found from the page's file name; it decides the stage size and
 * supplies the applied text. makePageMovie draws one page, encodes it as JPEG and wraps that in a
 * movie.
 */
#include "demo_builder/flash_pages.h"

#include "swf/swf_writer.h"

#include <QDir>
#include <QFile>

namespace demo {
namespace {

// Lesson pages fill the main window's browser (683 x 510), the introductory
// pages the larger one of their own window (825 x 600).
constexpr int kLessonWidth = 660, kLessonHeight = 490;
constexpr int kIntroWidth = 800, kIntroHeight = 580;

// The longest matching index wins, since one may begin another: Lesson10yfjs.swf starts with both
// Lesson1 and Lesson10 and must get Lesson10. The pointer refers into `course` and is null when no
// index matches.
const Lesson* lessonOf(const QString& file, const Course& course)
{
    const Lesson* best = nullptr;
    for (const Lesson& l : course.lessons)
        if (file.startsWith(l.index) && (!best || l.index.size() > best->index.size()))
            best = &l;
    return best;
}

// Without a lesson nothing is added; a page with no other text is then caught by the check at the
// end of readFlashPages.
void appendAppliedText(FlashPage& page, const Lesson* lesson)
{
    if (!lesson)
        return;
    for (const StudyRow& row : lesson->study)
        if (row.id == lesson->index + "应用课文") {
            page.content.blocks.append({PageBlock::Kind::Pair, row.jp, row.cn});
        }
}

} // namespace

QList<FlashPage> readFlashPages(const QString& flashDir, const Course& course, QStringList& errors)
{
    QList<FlashPage> pages;
    const QStringList files = QDir(flashDir).entryList({"*.txt"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(flashDir + "/" + name);
        if (!file.open(QIODevice::ReadOnly)) {
            errors << file.fileName() + ": cannot be read";
            continue;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QString t = lines[i].trimmed();
            const QString at = file.fileName() + ":" + QString::number(i + 1) + ": ";
            if (t.isEmpty() || t.startsWith("//"))
                continue;
            if (t.startsWith("== ")) {
                const QStringList f = t.mid(3).split(" | ");
                FlashPage page;
                // value() gives an empty string for a missing field, so a header without a band
                // reaches the check below.
                page.file = f.value(0).trimmed();
                page.content.band = f.value(1).trimmed();
                const bool isLessonPage = lessonOf(page.file, course) != nullptr;
                page.width = isLessonPage ? kLessonWidth : kIntroWidth;
                page.height = isLessonPage ? kLessonHeight : kIntroHeight;
                if (!page.file.endsWith(".swf") || page.content.band.isEmpty())
                    errors << at + "expected == name.swf | band";
                // A page with a bad header is kept too, so the lines after it have a page to go to
                // and raise no errors of their own.
                pages.append(page);
                continue;
            }
            if (pages.isEmpty()) {
                errors << at + "text before the first page";
                continue;
            }
            FlashPage& page = pages.last();
            // The blank in each prefix keeps them apart: "## " does not begin with "# ". Without
            // its blank, a marked line becomes a plain paragraph.
            if (t.startsWith("## "))
                page.content.blocks.append({PageBlock::Kind::Heading, t.mid(3), {}});
            else if (t.startsWith("# "))
                page.content.title = t.mid(2);
            else if (t.startsWith(">> "))
                page.content.blocks.append({PageBlock::Kind::Chinese, t.mid(3), {}});
            else if (t.startsWith("> "))
                page.content.blocks.append({PageBlock::Kind::Japanese, t.mid(2), {}});
            else if (t == "@应用课文")
                appendAppliedText(page, lessonOf(page.file, course));
            else
                page.content.blocks.append({PageBlock::Kind::Paragraph, t, {}});
        }
    }
    // Checked last because a title may stand anywhere among a page's lines.
    for (const FlashPage& page : pages)
        if (page.content.title.isEmpty() || page.content.blocks.isEmpty())
            errors << page.file + ": a page needs a title and some text";
    return pages;
}

QByteArray makePageMovie(const FlashPage& page)
{
    bool fits = false;
    const QImage picture = drawPage(page.content, page.width, page.height, &fits);
    if (!fits)
        return {};
    const QByteArray jpeg = encodeJpeg(picture, 90);
    swf::SlideSpec spec;
    spec.widthPx = page.width;
    spec.heightPx = page.height;
    spec.background = {static_cast<std::uint8_t>(palette::kPaper.red()),
                       static_cast<std::uint8_t>(palette::kPaper.green()),
                       static_cast<std::uint8_t>(palette::kPaper.blue())};
    spec.jpeg.assign(jpeg.begin(), jpeg.end());
    const std::vector<std::uint8_t> movie = swf::writeSlideMovie(spec);
    // Copies the bytes, as `movie` ends with this function.
    return QByteArray(reinterpret_cast<const char*>(movie.data()), static_cast<qsizetype>(movie.size()));
}

} // namespace demo
