// Lays the demo course out in the program directory. One command per kind of
// output, so the build reruns only the commands whose sources changed:
//
//   demo_builder pictures  <program dir>
//   demo_builder effects   <program dir>
//   demo_builder flash     <demo dir> <program dir>
//   demo_builder databases <demo dir> <program dir>
//   demo_builder speech    <demo dir> <program dir> <stamp file>
//
// Exits 1 with the reasons on stderr when the sources do not hold together or
// a tool fails; a half-made output is never reported as done.

#include "demo_builder/audio.h"
#include "demo_builder/course.h"
#include "demo_builder/databases.h"
#include "demo_builder/flash_pages.h"
#include "demo_builder/pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

bool fail(const QStringList& errors)
{
    for (const QString& e : errors)
        std::fprintf(stderr, "demo_builder: %s\n", qPrintable(e));
    return false;
}

bool writeFile(const QString& path, const QByteArray& bytes, QStringList& errors)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        errors << "cannot write " + path;
        return false;
    }
    return true;
}

bool needFonts()
{
    const QString missing = demo::missingFonts();
    return missing.isEmpty() || fail({"fonts missing: " + missing + " (install fonts-noto-cjk: scripts/setup.sh)"});
}

// Titles of the study pages are JPEG, those of the quiz modes GIF; both carry
// the caption that their navigation item shows.
bool makePictures(const QString& programDir)
{
    if (!needFonts())
        return false;
    QStringList errors;
    const QString pictures = programDir + "/图片/";
    for (const QString title : {"全文学习", "单词回想", "发音回想", "中文回想"})
        writeFile(pictures + title + ".jpg", demo::encodeJpeg(demo::drawTitlePicture(title)), errors);
    const struct
    {
        QString file;
        QString caption;
    } quizTitles[] = {{"听读音辨日文.gif", "听读音辨日文"},
                      {"按译文选日文.gif", "按日文选中文"},
                      {"按日文选译文.gif", "按中文选日文"}};
    for (const auto& t : quizTitles)
        writeFile(pictures + t.file, demo::encodeGif(demo::drawTitlePicture(t.caption)), errors);
    writeFile(pictures + "输入正确.jpg", demo::encodeJpeg(demo::drawMark(true), 95), errors);
    writeFile(pictures + "输入错误.jpg", demo::encodeJpeg(demo::drawMark(false), 95), errors);
    writeFile(programDir + "/flash/1.jpg", demo::encodeJpeg(demo::drawBlankPage()), errors);
    return errors.isEmpty() || fail(errors);
}

bool readValidCourse(const QString& demoDir, demo::Course& course)
{
    course = demo::readCourse(demoDir + "/course");
    return course.isValid() || fail(course.errors);
}

bool makeFlash(const QString& demoDir, const QString& programDir)
{
    demo::Course course;
    if (!needFonts() || !readValidCourse(demoDir, course))
        return false;
    QStringList errors;
    const QList<demo::FlashPage> pages = demo::readFlashPages(demoDir + "/flash", course, errors);
    if (!errors.isEmpty())
        return fail(errors);
    for (const demo::FlashPage& page : pages) {
        const QByteArray movie = demo::makePageMovie(page);
        if (movie.isEmpty())
            errors << page.file + ": the text does not fit the page; shorten it";
        else
            writeFile(programDir + "/flash/" + page.file, movie, errors);
    }
    return errors.isEmpty() || fail(errors);
}

bool makeDatabases(const QString& demoDir, const QString& programDir)
{
    demo::Course course;
    if (!readValidCourse(demoDir, course))
        return false;
    QStringList errors;
    return demo::writeDatabases(course, programDir + "/pic/lianxi", errors) || fail(errors);
}

bool needAudioTools()
{
    const QStringList missing = demo::missingAudioTools();
    return missing.isEmpty() ||
           fail({"missing " + missing.join(", ") + ": the course's audio needs espeak-ng, sox and lame "
                 "(install them with scripts/setup.sh, or configure with -DCORVANTA_BUILD_DEMO=OFF)"});
}

bool makeSpeech(const QString& demoDir, const QString& programDir, const QString& stamp)
{
    demo::Course course;
    if (!needAudioTools() || !readValidCourse(demoDir, course))
        return false;
    QList<demo::SpeechJob> jobs;
    for (const demo::Lesson& lesson : course.lessons)
        for (const demo::StudyRow& row : lesson.study)
            jobs.append({lesson.index + "/" + row.sound + ".mp3", row.spoken});
    QStringList errors;
    const int parallel = std::clamp(QThread::idealThreadCount(), 1, 6);
    if (!demo::makeSpeech(programDir + "/music", jobs, parallel, errors))
        return fail(errors);
    return writeFile(stamp, QByteArray::number(jobs.size()) + " recordings\n", errors) || fail(errors);
}

bool makeEffects(const QString& programDir)
{
    QStringList errors;
    return (needAudioTools() && demo::makeEffects(programDir + "/效果", errors)) || fail(errors);
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen, and a build has no session runtime folder;
    // a private one keeps Qt from warning on every build step.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString command = a.value(1);
    bool ok = false;
    if (command == "pictures" && a.size() == 3)
        ok = makePictures(a[2]);
    else if (command == "effects" && a.size() == 3)
        ok = makeEffects(a[2]);
    else if (command == "flash" && a.size() == 4)
        ok = makeFlash(a[2], a[3]);
    else if (command == "databases" && a.size() == 4)
        ok = makeDatabases(a[2], a[3]);
    else if (command == "speech" && a.size() == 5)
        ok = makeSpeech(a[2], a[3], a[4]);
    else
        fail({"usage: demo_builder pictures|effects <program dir> | flash|databases <demo dir> <program dir> | "
              "speech <demo dir> <program dir> <stamp>"});
    return ok ? 0 : 1;
}
