#pragma once

#include "platform/program_dir.h"

namespace platform {
class MediaPlayer;
class SoundEffects;
class MessageBoxes;
class Shell;
} // namespace platform

// The run time's services that a window needs, created once in app/ (or by a
// test) and passed in. The pointers are not owned and outlive the windows.
struct Services
{
    platform::ProgramDir dir;
    platform::MediaPlayer* player = nullptr; // `媒体播放1` of the main window
    platform::SoundEffects* effects = nullptr;
    platform::MessageBoxes* messages = nullptr;
    platform::Shell* shell = nullptr;
    QString runtimeDir; // the Flash player's files for the embedded browser
};
