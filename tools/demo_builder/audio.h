#pragma once

// Lesson recordings (synthesised Japanese speech, mp3) and sound effects
// (wav), made by espeak-ng, sox and lame.

#include <QList>
#include <QString>
#include <QStringList>

namespace demo {

// The programs the audio needs that are not on PATH, by name.
QStringList missingAudioTools();

struct SpeechJob
{
    QString relativePath; // under the music folder, e.g. Lesson1/k0101.mp3
    QString kana;         // what is said
};

// Makes every job's mp3 under `musicDir`, `parallel` at a time. A manifest
// beside them keeps a hash of what each file says and how it was made, so
// only new or changed recordings are made again; recordings that the
// manifest lists but no job names any more are removed. Gives false and
// fills `errors` when any tool run fails.
bool makeSpeech(const QString& musicDir, const QList<SpeechJob>& jobs, int parallel, QStringList& errors);

// The four sound effects under `effectsDir`, each ending in 0.2 s of silence
// (some players cut the last 70 to 85 ms of a sound).
bool makeEffects(const QString& effectsDir, QStringList& errors);

} // namespace demo
