#include "platform/shell_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/log.h"

namespace platform {

namespace {

QString hostFileName(const QString& exeName)
{
#ifdef Q_OS_WIN
    return exeName;
#else
    if (exeName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return exeName.chopped(4);
    return exeName;
#endif
}

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

#ifdef Q_OS_UNIX
// Runs in the new process between fork and exec. Every descriptor above
// standard error is marked close-on-exec rather than closed, so that the pipe
// that reports a failed exec keeps working until the exec.
void closeInheritedDescriptors()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11: descriptor by descriptor.
    struct rlimit limit = {};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : rlim_t(1) << 20;
    for (rlim_t fd = 3; fd < last; ++fd)
        fcntl(int(fd), F_SETFD, FD_CLOEXEC);
}

// Runs in the new process between fork and exec. Ignored signals and the
// signal mask pass through exec; the web engine and Qt ignore SIGPIPE in this
// program, and the sibling must start as from the desktop, with none of that.
void resetSignals()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void report(int pipe, int error)
{
    [[maybe_unused]] const ssize_t written = write(pipe, &error, sizeof error);
}

// Starts program in a session of its own, with workingDir as its folder, no
// arguments and only standard input, output and error of ours, and does not
// wait for it: a middle process starts it and ends at once, so that it
// belongs to the system from the start. QProcess::startDetached hands over
// every descriptor not marked close-on-exec and, in Qt 6.4, runs no child
// process modifier. True once the program runs; a failed exec comes back
// through a pipe that a successful one closes.
bool startDetached(const QString& program, const QString& workingDir)
{
    // Made before the fork: between fork and exec only calls that are safe in
    // a copy of a threaded process may run.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingDir);
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle == 0) {
        close(pipeEnds[0]);
        setsid();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder.constData()) == 0) {
                closeInheritedDescriptors();
                resetSignals();
                execv(path.constData(), argv);
            }
            report(pipeEnds[1], errno);
            _exit(127);
        }
        if (child < 0)
            report(pipeEnds[1], errno);
        _exit(0);
    }
    close(pipeEnds[1]);
    if (middle < 0) {
        close(pipeEnds[0]);
        return false;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(pipeEnds[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        error = errno;
    close(pipeEnds[0]);
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got != 0)
        qCWarning(lcShell) << "cannot start" << program << ":" << qt_error_string(error);
    return got == 0;
}
#else
bool startDetached(const QString& program, const QString& workingDir)
{
    return QProcess::startDetached(program, {}, workingDir);
}
#endif

} // namespace

QString ProcessShell::programPath(const QString& programDir, const QString& exeName)
{
    return QDir(programDir).absoluteFilePath(hostFileName(exeName));
}

bool ProcessShell::startProgram(const QString& programDir, const QString& exeName)
{
    // Only the sibling in the program directory may start: no PATH search and
    // no shell, so neither a same-named program elsewhere nor the characters
    // of the folder's name can change what runs.
    if (!isBareFileName(hostFileName(exeName))) {
        qCWarning(lcShell) << "not a bare program name:" << exeName;
        return false;
    }
    const QString program = programPath(programDir, exeName);
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        qCWarning(lcShell) << "no program file" << program;
        return false;
    }
    // The new program gets standard input, output and error and nothing else of
    // ours: a socket of this program's web engine that it held would keep the
    // engine's helper processes alive after this program ends.
    const QString workingDir = QDir(programDir).absolutePath();
    if (!startDetached(info.absoluteFilePath(), workingDir)) {
        qCWarning(lcShell) << "cannot start" << program;
        return false;
    }
    return true;
}

} // namespace platform
