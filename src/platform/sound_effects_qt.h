#pragma once

#include <QObject>

#include "platform/sound_effects.h"

namespace platform {

// Sound effects through GStreamer (see OneShotPlayback). QSoundEffect is not
// used: it plays nothing without a sound server and, with one, cuts the last
// 70 to 85 ms of a short wav. Each play gets a pipeline of its own that goes
// away at its end, so effects play whole and overlap freely.
class QtSoundEffects : public QObject, public SoundEffects
{
    Q_OBJECT
public:
    explicit QtSoundEffects(QObject* parent = nullptr);

    // Returns at once; a missing or unreadable file plays nothing.
    void play(const QString& wavPath) override;

    // Effects still sounding.
    int activeCount() const { return m_activeCount; }

private:
    int m_activeCount = 0;
};

} // namespace platform
