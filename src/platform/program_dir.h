#pragma once

#include <QString>

namespace platform {

// The folder of the running executable. The course data names its files by
// relative paths written with backslashes ("\setting\setting.ini"); they are
// joined to the root as plain text with '/' separators and names unchanged.
class ProgramDir
{
public:
    explicit ProgramDir(QString root);

    // The folder of the running executable (QCoreApplication must exist).
    static ProgramDir ofRunningProgram();

    QString root() const { return m_root; }

    // "\music\Lesson1\k0101.mp3" -> "<root>/music/Lesson1/k0101.mp3".
    QString path(const QString& relative) const;

private:
    QString m_root;
};

} // namespace platform
