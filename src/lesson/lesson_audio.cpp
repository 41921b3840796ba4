/*
 * Builds a sound's path from lesson index and sound name, and plays the current one after setting
 * PlayMode to 0.
 */
#include "lesson/lesson_audio.h"

#include "platform/media_player.h"

QString lessonSoundPath(const platform::ProgramDir& dir, const QString& lessonIndex, const QString& soundName)
{
    return dir.path("\\music\\" + lessonIndex + "\\" + soundName + ".mp3");
}

void PlayCurrentSound(ProgramState& state, const Services& services)
{
    state.PlayMode = 0;
    services.player->open(lessonSoundPath(services.dir, state.LessonIndex, state.CurrentSoundName));
    services.player->play();
}
