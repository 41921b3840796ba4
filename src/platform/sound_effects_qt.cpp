#include "sound_effects_qt.h"

#include <QFileInfo>

#include "platform/media_player_qt.h"

namespace platform {

QtSoundEffects::QtSoundEffects(QObject* parent) : QObject(parent)
{
    useGStreamerBackend();
}

void QtSoundEffects::play(const QString& wavPath)
{
    const QFileInfo file(wavPath);
    if (wavPath.isEmpty() || !file.isFile() || !file.isReadable())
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
