// `cmake --install` into a fresh prefix: the program folder, the launchers, the
// menu entries, the icons and the description as a desktop takes them, and
// the installed Corvanta started by its launcher on the demo course.
#include "x11_desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>


#ifndef CORVANTA_DEMO_BUILT
// A build that does not define the macro counts as one without the course, and the test skips
// itself.
#define CORVANTA_DEMO_BUILT 0
#endif

namespace {

struct ToolRun
{
    // Stays -1 when the tool cannot be started, runs out of time or crashes, so 0 means a normal
    // end with success.
    int exitCode = -1;
    QString output; // standard output and error together
};

ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Has to be set before start(), so that error text lands in output beside the normal text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    // Each tool gets 300000 ms, which is five minutes. One still running after that is killed when
    // process is destroyed.
    if (!process.waitForStarted() || !process.waitForFinished(300000)) {
        result.output = program + ": " + process.errorString();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

ToolRun install(const QString& prefix)
{
    // --prefix replaces the prefix chosen at configure time, so everything lands in the test's own
    // folder.
    return run(QStringLiteral(CORVANTA_CMAKE),
               {"--install", QStringLiteral(CORVANTA_BINARY_DIR), "--prefix", prefix});
}

// Pixels dark enough to be the list's text, in a part of the screen.
int inkIn(const QRect& area)
{
    // Window 0 stands for the whole screen, so area is in screen coordinates and anything lying
    // over the program is counted too.
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 100;
    return ink;
}

TEST(InstallTest, LaysOutTheProgramsWithMenuEntriesThatValidateAndStartOnTheCourse)
{
    if (!CORVANTA_DEMO_BUILT)
        GTEST_SKIP() << "the demo course is not built";
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const ToolRun installed = install(prefix.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QDir root(prefix.path());

    for (const char* file : {"bin/corvanta", "bin/tallowby", "lib/corvanta/Corvanta", "lib/corvanta/Tallowby"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(QFileInfo(root.filePath(file)).isExecutable());
    }
    for (const char* file : {"lib/corvanta/runtime/libcorvanta_webview.so", "lib/corvanta/pic/lianxi/dc.bmp", "lib/corvanta/pic/lianxi/lianxi.bmp",
                             "lib/corvanta/效果/快门.wav", "lib/corvanta/runtime/ruffle/flash.html",
                             "share/metainfo/org.corvanta.Corvanta.metainfo.xml"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(QFileInfo(root.filePath(QString::fromUtf8(file))).isFile());
    }
    // The settings are the learner's: a writable folder, no file.
    EXPECT_TRUE(QFileInfo(root.filePath("lib/corvanta/setting")).isWritable());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("lib/corvanta/setting/setting.ini")));

    const QStringList entries = {root.filePath("share/applications/org.corvanta.Corvanta.desktop"),
                                 root.filePath("share/applications/org.corvanta.Tallowby.desktop")};
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        const ToolRun validated = run("desktop-file-validate", {entry});
        EXPECT_EQ(validated.exitCode, 0);
        EXPECT_EQ(validated.output, QString()); // not even a hint
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // org.corvanta.Corvanta.desktop gives Corvanta, the name in the icon files; in lower case
        // it is also the launcher's name in bin.
        const QString program = QFileInfo(entry).completeBaseName().section('.', -1);
        // The newlines on both sides make this a match of the whole line, with the absolute path
        // of this prefix in quotes.
        EXPECT_TRUE(text.contains("\nExec=\"" + root.filePath("bin/" + program.toLower()) + "\"\n"));
        EXPECT_TRUE(text.contains("\nName[zh_CN]="));
        EXPECT_TRUE(text.contains("\nCategories=Education;Languages;\n"));
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/org.corvanta.%2.png")
                                                .arg(size)
                                                .arg(program)));
            // An icon that is missing or cannot be decoded has size 0 x 0 and fails here.
            EXPECT_EQ(icon.size(), QSize(size, size));
        }
    }
    const ToolRun described =
        run("appstreamcli", {"validate", "--no-net", root.filePath("share/metainfo/org.corvanta.Corvanta.metainfo.xml")});
    EXPECT_EQ(described.exitCode, 0) << described.output.toStdString();

    // A new install over this one keeps the learner's answers.
    const QString practice = root.filePath("lib/corvanta/pic/lianxi/lianxi.bmp");
    {
        QFile file(practice);
        // The added bytes only make the file differ from the course's own. The block closes it, so
        // they are written out before it is read back.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("answers");
    }
    const QByteArray answered = [&] {
        QFile file(practice);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_EQ(install(prefix.path()).exitCode, 0);
    QFile again(practice);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), answered);
    again.close();
    // Installing keeps a practice file it finds, so the changed one must go before the next
    // install can put the original back.
    ASSERT_TRUE(QFile::remove(practice)); // back to the course's own for the start below
    ASSERT_EQ(install(prefix.path()).exitCode, 0);

    // The launcher starts the installed program, which finds its course.
    X11Desktop x11;
    ASSERT_TRUE(x11.isOpen());
    QProcess corvanta;
    corvanta.setProcessChannelMode(QProcess::ForwardedChannels);
    corvanta.start(root.filePath("bin/corvanta"), {});
    ASSERT_TRUE(corvanta.waitForStarted());
    // Runs on every way out, also after a failed ASSERT, and before the temporary prefix is
    // deleted under the running program. The program gets 10 seconds to end by itself.
    const auto end = qScopeGuard([&] {
        corvanta.terminate();
        if (!corvanta.waitForFinished(10000))
            corvanta.kill();
    });
    QList<X11Desktop::WindowId> windows;
    // The condition also stores the list, so windows holds the result of the last try.
    ASSERT_TRUE(waitFor([&] { return !(windows = x11.windowsOf(corvanta.processId())).isEmpty(); }));
    // The process started was the launcher, so the same process id must by now run the installed
    // binary. A launcher that started it as a child would show its own interpreter here.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(corvanta.processId())).canonicalFilePath(),
              QFileInfo(root.filePath("lib/corvanta/Corvanta")).canonicalFilePath());
    // The lesson list of the first page, in the 882 x 684 frame centred in the window.
    const QRect shown = x11.geometry(windows.first());
    // 441 and 342 are half of 882 and 684. In a 1000 x 700 window at (0, 0) the frame starts at
    // (59, 8).
    const QPoint frame = shown.topLeft() + QPoint(shown.width() / 2 - 441, shown.height() / 2 - 342);
    // The sums put the area 212 pixels right of and 464 below the frame's corner.
    const QRect listRows(frame + QPoint(179 + 29 + 4, 123 + 317 + 24), QSize(320, 120));
    // The window can appear before its page is drawn, so the count is repeated until text shows.
    EXPECT_TRUE(waitFor([&] { return inkIn(listRows) > 300; })) << "no lesson rows in the list";
    EXPECT_EQ(x11.windowsOf(corvanta.processId()).size(), 1) << "a message came up";
}

} // namespace
