#pragma once

#include "platform/shell.h"

namespace platform {

// The real shell: starts a program file of the program directory as a
// detached process. On hosts other than Windows the programs carry no ".exe",
// so "Tallowby.exe" starts the file "Tallowby".
class ProcessShell : public Shell
{
public:
    // False, without a message, when exeName is not a bare file name or no
    // executable file of that name lies in programDir.
    bool startProgram(const QString& programDir, const QString& exeName) override;

    // The file that startProgram runs for exeName (no check that it exists).
    static QString programPath(const QString& programDir, const QString& exeName);
};

} // namespace platform
