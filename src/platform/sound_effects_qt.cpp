#include "sound_effects_qt.h"

#include "platform/media_player_qt.h"

namespace platform {

QtSoundEffects::QtSoundEffects(QObject* parent) : QObject(parent) {}

void QtSoundEffects::play(const QString& wavPath)
{
    if (!isPlayableFile(wavPath))
        return;
    auto* playback = new OneShotPlayback(wavPath, this);
    connect(playback, &OneShotPlayback::finished, this, [this, playback] {
        --m_activeCount;
        playback->discard();
    });
    ++m_activeCount;
    playback->start();
}

} // namespace platform
