#pragma once

#include <QObject>
#include <QString>

namespace platform {

// The lesson audio player (`媒体播放1`). Every call returns at once; the
// recording plays alongside. state() is polled by timers.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum State { Stopped = 0, Playing = 1, Ended = 2 };

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Opens a file; whatever was open is silenced. State becomes Stopped.
    virtual void open(const QString& path) = 0;
    // Plays the open file from its start. State becomes Playing.
    virtual void play() = 0;
    virtual void stop() = 0;
    // Ended (2) once playback has finished; it stays so until open() or play().
    virtual int state() const = 0;
};

} // namespace platform
