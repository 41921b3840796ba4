/*
 * Checks that PlayCurrentSound builds one mp3 path from the program folder, lesson index and sound
 * name, with a fake player recording the request.
 */
#include "lesson/lesson_audio.h"

#include "fake_media_player.h"

#include <gtest/gtest.h>

namespace {

TEST(LessonAudioTest, PlaysTheItemsRecordingOfTheCurrentLessonAndLeavesFollowReading)
{
    struct Case
    {
        QString lessonIndex, soundName, file;
    };
    const Case cases[] = {
        {"Lesson1", "k0101", "/prog/music/Lesson1/k0101.mp3"},
        {"Lesson3", "w0302", "/prog/music/Lesson3/w0302.mp3"},
        {"第一课", "句子 1", "/prog/music/第一课/句子 1.mp3"}, // names pass unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        FakeMediaPlayer player;
        const Services services{platform::ProgramDir("/prog"), &player, nullptr, nullptr, nullptr, {}};
        ProgramState state;
        state.LessonIndex = c.lessonIndex;
        state.CurrentSoundName = c.soundName;
        // Starts at 1 so that the 0 expected below must come from the call.
        state.PlayMode = 1;

        PlayCurrentSound(state, services);

        // Comparing the whole list also catches a second playback.
        EXPECT_EQ(player.played, QStringList{c.file});
        EXPECT_EQ(player.state(), platform::MediaPlayer::Playing);
        EXPECT_EQ(state.PlayMode, 0);
    }
}

} // namespace
