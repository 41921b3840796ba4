#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"

// Plays "\music\<LessonIndex>\<CurrentSoundName>.mp3" in the main window's
// player and leaves follow reading (PlayMode := 0). Returns at once.
void PlayCurrentSound(ProgramState& state, const Services& services);

// "\music\<lessonIndex>\<soundName>.mp3" under the program directory.
QString lessonSoundPath(const platform::ProgramDir& dir, const QString& lessonIndex, const QString& soundName);
