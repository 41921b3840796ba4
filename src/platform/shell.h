#pragma once

#include <QString>

namespace platform {

// Starts the sibling program that lies in the program directory.
class Shell
{
public:
    virtual ~Shell() = default;
    // Starts programDir/exeName by its absolute path (never a PATH search, never
    // through a shell), with programDir as working directory and no arguments.
    // Returns false when it could not be started; callers ignore that.
    virtual bool startProgram(const QString& programDir, const QString& exeName) = 0;
};

} // namespace platform
