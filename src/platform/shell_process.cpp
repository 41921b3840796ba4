#include "platform/shell_process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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
    const QString workingDir = QDir(programDir).absolutePath();
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, workingDir)) {
        qCWarning(lcShell) << "cannot start" << program;
        return false;
    }
    return true;
}

} // namespace platform
