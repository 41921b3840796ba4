/*
 * Turns backslash-written relative names into full paths by plain text joining, without checking
 * the disk.
 */
#include "platform/program_dir.h"

#include <QCoreApplication>

namespace platform {

ProgramDir::ProgramDir(QString root) : m_root(std::move(root))
{
    // Stops at one character, so a root of "/" is not emptied.
    while (m_root.size() > 1 && (m_root.endsWith('/') || m_root.endsWith('\\')))
        m_root.chop(1);
}

ProgramDir ProgramDir::ofRunningProgram()
{
    return ProgramDir(QCoreApplication::applicationDirPath());
}

QString ProgramDir::path(const QString& relative) const
{
    QString tail = relative;
    tail.replace('\\', '/');
    // Since the root normally ends without a separator, "a\b" becomes "/a/b" first.
    if (!tail.startsWith('/'))
        tail.prepend('/');
    return m_root + tail;
}

} // namespace platform
