#pragma once

#include <QObject>

#include <memory>

#include "platform/sound_effects.h"

namespace platform {

class EffectMixer;

// Sound effects through one mixed GStreamer output that lives as long as the
// program. QSoundEffect is not used: it plays nothing without a sound server
// and, with one, cuts the last 70 to 85 ms of a short wav.
//
// Each effect file is decoded once, on first use, into memory; every play of
// it then mixes that copy into the one output, so effects play whole and
// overlap freely while the threads and memory stay the same however fast they
// come (a held key on the sentence page plays one effect per character). At
// most kMaxVoices effects sound at once; a further one replaces the oldest.
class QtSoundEffects : public QObject, public SoundEffects
{
    Q_OBJECT
public:
    static constexpr int kMaxVoices = 8;

    explicit QtSoundEffects(QObject* parent = nullptr);
    // Stops the output and waits, a bounded time, until the pipelines' worker
    // has done so: a start of the output not yet under way is dropped.
    ~QtSoundEffects() override;

    // Returns at once; a missing or undecodable file plays nothing.
    void play(const QString& wavPath) override;
    // Plays only when the output has been started by an earlier effect.
    void playIfReady(const QString& wavPath) override;

    // Effects still sounding or waiting for their file's first decoding.
    int activeCount() const;
    // How many decodings of effect files have run so far.
    int decodeCount() const;

private:
    std::shared_ptr<EffectMixer> m_mixer;
};

} // namespace platform
