#include "platform/shell_process.h"

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// What the stand-in program reported about its start.
struct ProbeReport
{
    QString workingDir;
    int argumentCount = -1;
    QString argv0;
    QList<int> descriptors; // open in the program as it started
    bool isSigpipeDefault = false; // SIGPIPE at its default action and unblocked
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Blanks and Chinese in the folder name: nothing may pass it through a shell.
        m_programDir = m_root.filePath(u"课程 程序"_s);
        ASSERT_TRUE(QDir().mkpath(m_programDir));
    }

    // Puts the stand-in program into `folder` under `name`.
    static void installProbe(const QString& folder, const QString& name)
    {
        const QString target = folder + u'/' + name;
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHELL_PROBE_PATH), target));
        ASSERT_TRUE(QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner));
    }

    // Waits for the detached program's report; the deadline only bounds a
    // failing run.
    static std::optional<ProbeReport> waitForReport(const QString& folder)
    {
        QFile file(folder + u"/probe-report.txt"_s);
        QDeadlineTimer deadline(30000);
        while (!file.exists() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (lines.size() < 5)
            return std::nullopt;
        QList<int> descriptors;
        for (const QString& fd : lines[3].split(u' ', Qt::SkipEmptyParts))
            descriptors << fd.toInt();
        return ProbeReport{lines[0], lines[1].toInt(), lines[2], descriptors, lines[4] == u"1"};
    }

    QTemporaryDir m_root;
    QString m_programDir;
};

TEST_F(ShellTest, StartsTheSiblingInTheProgramDirectoryWithoutArguments)
{
    struct Case
    {
        const char* name;
        QString fileName; // the program file in the folder
        QString asked;    // the name the caller passes
    };
    const Case cases[] = {
        {"windows name", u"Tallowby"_s, u"Tallowby.exe"_s},
        {"bare name", u"Corvanta"_s, u"Corvanta"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_programDir + u"/probe-report.txt"_s);
        installProbe(m_programDir, c.fileName);

        ASSERT_TRUE(platform::ProcessShell().startProgram(m_programDir, c.asked));

        const auto report = waitForReport(m_programDir);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->workingDir, QDir(m_programDir).canonicalPath());
        EXPECT_EQ(report->argumentCount, 0);
        EXPECT_EQ(report->argv0, m_programDir + u'/' + c.fileName);
    }
}

// What the starting program holds (here a file and a pipe opened without
// close-on-exec, as some libraries leave theirs) stays with it: a descriptor
// the new program inherited would keep the other end alive after this one ends.
// The sibling starts as from the desktop: none of this program's descriptors,
// and none of its ignored or blocked signals (the web engine ignores SIGPIPE).
TEST_F(ShellTest, TheSiblingHoldsOnlyStandardInputOutputAndError)
{
    installProbe(m_programDir, u"Tallowby"_s);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldAction = {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &oldAction), 0);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t oldMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipeOnly, &oldMask), 0);
    const int file = ::open(QFile::encodeName(m_programDir + u"/Tallowby"_s).constData(), O_RDONLY);
    ASSERT_GE(file, 3);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);

    const bool isStarted = platform::ProcessShell().startProgram(m_programDir, u"Tallowby.exe"_s);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldAction, nullptr);
    const auto report = waitForReport(m_programDir);
    ::close(file);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    ASSERT_TRUE(isStarted);
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->descriptors.isEmpty());
    for (int fd : report->descriptors)
        EXPECT_LT(fd, 3) << "inherited descriptor " << fd;
    EXPECT_TRUE(report->isSigpipeDefault);
}

TEST_F(ShellTest, RefusesWhatIsNotAnExecutableOfTheProgramDirectory)
{
    // A same-named program elsewhere, found on PATH or by a relative name,
    // must not start in place of the missing sibling.
    const QString elsewhere = m_root.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    installProbe(elsewhere, u"Tallowby"_s);
    installProbe(m_root.path(), u"Corvanta"_s);
    QFile plain(m_programDir + u"/notes"_s);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Executable by its permissions, but no program: the start itself fails.
    QFile text(m_programDir + u"/Readme"_s);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a program\n");
    text.close();
    ASSERT_TRUE(text.setPermissions(text.permissions() | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(elsewhere) + ':' + oldPath);

    const QString names[] = {
        u"Tallowby.exe"_s, u"../Corvanta"_s, u"../bin/Tallowby"_s, u"notes"_s, u"Readme"_s, u""_s, u".."_s};
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(platform::ProcessShell().startProgram(m_programDir, name));
    }
    qputenv("PATH", oldPath);

    EXPECT_FALSE(QFile::exists(elsewhere + u"/probe-report.txt"_s));
    EXPECT_FALSE(QFile::exists(m_root.filePath(u"probe-report.txt"_s)));
}

} // namespace
