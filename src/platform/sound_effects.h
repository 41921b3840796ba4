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
};

} // namespace platform
