// The two real programs hand over to each other under the test display:
// Corvanta's Tallowby button starts Tallowby and ends Corvanta, and Tallowby's
// 返回主窗口 starts Corvanta and ends Tallowby. The learner's clicks and keys
// reach them through the X server's test extension.
#include "jet/builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <optional>

#ifdef CORVANTA_HAS_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

// libXtst's calls; its header is not always installed with the library.
extern "C" {
int XTestFakeMotionEvent(Display* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(Display* display, unsigned int button, Bool isPress, unsigned long delay);
int XTestFakeKeyEvent(Display* display, unsigned int keycode, Bool isPress, unsigned long delay);
}
#endif

namespace {

#ifdef CORVANTA_HAS_XTEST

// Polls `isDone` while the deadline lasts; the deadline only bounds a failing run.
bool waitFor(const std::function<bool()>& isDone, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (isDone())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return isDone();
}

// Processes whose program file is `program` and that have not ended.
QList<qint64> runningProcessesOf(const QString& program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFileInfo("/proc/" + entry + "/exe").canonicalFilePath() != wanted)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype afterName = line.lastIndexOf(')');
        if (afterName > 0 && afterName + 2 < line.size() && line.at(afterName + 2) != 'Z')
            found << pid;
    }
    return found;
}

// Ends, by their ids, the processes of these program files still running.
struct EndsLeftovers
{
    QStringList programs;
    ~EndsLeftovers()
    {
        for (const QString& program : programs)
            for (qint64 pid : runningProcessesOf(program))
                ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
};

class Display11
{
public:
    Display11() : m_display(XOpenDisplay(nullptr))
    {
        // The programs' windows come and go while they are looked at: asking
        // after one just gone fails that request, which Xlib's own handler
        // would make the end of the test process. A failed request reads as
        // nothing.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Display11()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // The first viewable top-level window of process `pid`.
    std::optional<QRect> windowOf(qint64 pid)
    {
        const QList<QRect> windows = windowsOf(pid);
        return windows.isEmpty() ? std::nullopt : std::optional<QRect>(windows.first());
    }

    // Place and size of every viewable top-level window of process `pid`.
    QList<QRect> windowsOf(qint64 pid)
    {
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", True);
        if (pidAtom == None)
            return {};
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return {};
        QList<QRect> found;
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr) {
                const unsigned long owner = *reinterpret_cast<unsigned long*>(data);
                XWindowAttributes attributes;
                if (items == 1 && owner == static_cast<unsigned long>(pid) &&
                    XGetWindowAttributes(m_display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found << QRect(attributes.x, attributes.y, attributes.width, attributes.height);
            }
            if (data != nullptr)
                XFree(data);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    QSize screenSize() const
    {
        return {DisplayWidth(m_display, DefaultScreen(m_display)),
                DisplayHeight(m_display, DefaultScreen(m_display))};
    }

    void click(QPoint at, unsigned int button)
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, 50);
        XFlush(m_display);
    }

    void key(KeySym symbol)
    {
        const unsigned int code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, 20);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

TEST(HandOverRoundTrip, CorvantaToTallowbyAndBack)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test suite runs under xvfb-run)";
    Display11 display;
    ASSERT_TRUE(display.isOpen());

    // A program directory of its own with both programs and a one-lesson course.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString corvanta = dir.filePath("Corvanta");
    const QString tallowby = dir.filePath("Tallowby");
    for (const char* name : {"Corvanta", "Tallowby"}) {
        const QString target = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANTA_PROGRAM_DIR "/") + QString::fromUtf8(name), target));
        ASSERT_TRUE(QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner));
    }
    // Whatever happens, nothing started from this folder keeps running.
    const EndsLeftovers leftovers{{corvanta, tallowby}};
    QDir(dir.path()).mkpath("pic/lianxi");
    QDir(dir.path()).mkpath("setting");
    jet::TableSpec study{"study", {}, {}};
    for (const char* name : {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"})
        study.columns.push_back({name, jet::ColumnType::Text, 100});
    study.rows = {{"Lesson1基本课文", "k1", "はじめまして。", "", "初次见面。", "k0101", "0", "0"}};
    jet::TableSpec kecheng{
        "kecheng", {{"kecheng", jet::ColumnType::Text, 100}, {"kb", jet::ColumnType::Text, 50}}, {}};
    kecheng.rows = {{"Lesson1  家庭问候", "Lesson1"}};
    ASSERT_TRUE(jet::buildDatabase(dir.filePath("pic/lianxi/dc.bmp").toStdString(), {study, kecheng}).isOk());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(dir.path());
    // The programs that follow inherit these; a pipe would close under them
    // when the first program ends.
    const QString logPath = dir.filePath("programs.log");
    first.setStandardOutputFile(logPath);
    first.setStandardErrorFile(logPath, QIODevice::Append);
    const auto readLog = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    first.start(corvanta, {});
    ASSERT_TRUE(first.waitForStarted());
    const qint64 firstPid = first.processId();
    std::optional<QRect> mainWindow;
    ASSERT_TRUE(waitFor([&] { return (mainWindow = display.windowOf(firstPid)).has_value(); }));
    QThread::msleep(500); // the first paint

    // Corvanta's Tallowby button lies at (744, 92), 126 x 28, in the 882 x 684
    // frame centred in the window.
    const QPoint frame(mainWindow->x() + mainWindow->width() / 2 - 441,
                       mainWindow->y() + mainWindow->height() / 2 - 342);
    display.click(frame + QPoint(744 + 63, 92 + 14), Button1);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QList<qint64> companions;
    ASSERT_TRUE(waitFor([&] { return !(companions = runningProcessesOf(tallowby)).isEmpty(); }));
    ASSERT_EQ(companions.size(), 1);
    std::optional<QRect> strip;
    ASSERT_TRUE(waitFor([&] { return (strip = display.windowOf(companions[0])).has_value(); }))
        << readLog().toStdString();
    EXPECT_EQ(strip->topLeft(), QPoint(0, 0));
    EXPECT_EQ(strip->size(), QSize(629, 80));
    QThread::msleep(500);

    // The menu's last items, from the bottom: 退出软件, then 返回主窗口.
    display.click(strip->topLeft() + QPoint(600, 70), Button3);
    ASSERT_TRUE(waitFor([&] { return display.windowsOf(companions[0]).size() == 2; })) << "no menu";
    display.key(XK_Up);
    display.key(XK_Up);
    display.key(XK_Return);

    EXPECT_TRUE(waitFor([&] { return !runningProcessesOf(corvanta).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return runningProcessesOf(tallowby).isEmpty(); }));
}

#else

TEST(HandOverRoundTrip, CorvantaToTallowbyAndBack)
{
    GTEST_SKIP() << "built without Xlib and libXtst, which drive the real programs";
}

#endif

} // namespace
