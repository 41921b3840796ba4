#pragma once

#include <QString>

namespace platform {

// Short wav effects: played once, without waiting, overlapping allowed.
// A missing or unreadable file is silent.
class SoundEffects
{
public:
    virtual ~SoundEffects() = default;
    virtual void play(const QString& wavPath) = 0;
    // The same, for the last effect of a program about to end: it plays only
    // when the sound output is already running and is skipped otherwise, since
    // an output started now would still be starting when the process ends.
    virtual void playIfReady(const QString& wavPath) = 0;
};

} // namespace platform
