#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/media_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace platform {

// Selects Qt Multimedia's GStreamer backend unless the environment already
// names one. The ffmpeg backend crashes on a machine without an audio device.
// Must run before the first QMediaPlayer of the process; later calls do nothing.
void useGStreamerBackend();

// One pass over one file through a pipeline of its own. Qt 6.4's GStreamer
// backend can deadlock or end the new file at once when an existing player is
// given a new source or stopped while it prerolls, and blocks for a second
// after an error; a fresh QMediaPlayer and QAudioOutput for every pass avoids
// all of that. finished() comes exactly once: at the end of the file, on any
// error, or when the pipeline stalls (no end within the file's length plus a
// margin, or no length at all within kLoadTimeoutMs), so nobody waits forever.
class OneShotPlayback : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLoadTimeoutMs = 10000;
    static constexpr int kEndMarginMs = 5000;

    OneShotPlayback(const QString& path, QObject* parent);
    ~OneShotPlayback() override;

    void start();
    // Silences at once and frees the pipeline later from the event loop, so
    // the caller never blocks on it. The object must not be used afterwards.
    void discard();

signals:
    void finished();

private:
    void finish();
    void armWatchdog(qint64 durationMs);

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QTimer m_watchdog;
    QElapsedTimer m_sinceStart;
    bool m_isFinished = false;
};

// `媒体播放1` on Qt Multimedia. The state is latched here, not read from
// QMediaPlayer, whose playbackState stays Playing forever after an error.
//
// A file that is missing, unreadable or cannot be decoded reports Ended once
// play() has been called (at once when it is missing, as soon as the decoder
// fails otherwise), so that a loop polling for the end of a play moves on to
// its next item instead of waiting forever; it plays nothing.
class QtMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    ~QtMediaPlayer() override;

    void open(const QString& path) override;
    void play() override;
    void stop() override;
    int state() const override { return m_state; }

private:
    void discardPlayback();

    QString m_path;
    OneShotPlayback* m_playback = nullptr;
    State m_state = Stopped;
};

} // namespace platform
