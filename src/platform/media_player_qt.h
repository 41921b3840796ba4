#pragma once

#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/media_player.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace platform {

// One pass over one file through a GStreamer playbin of its own, audio only.
//
// Qt Multimedia 6.4's GStreamer backend is not used: giving a player a source
// while a pipeline prerolls deadlocks it now and then (seen even on a fresh
// QMediaPlayer), or ends the new file at once, and after an error it blocks
// for a second. Here the GUI thread never changes a pipeline's state: every
// start and teardown runs in order on one worker thread, and the GUI thread
// only reads the pipeline's bus, which never waits.
//
// finished() comes exactly once: at the end of the file, on any error, or when
// the pipeline stalls (no end within the file's length plus kEndMarginMs, or
// not even prerolled after kLoadTimeoutMs), so nobody waits forever.
class OneShotPlayback : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Ended, Failed, Stalled };

    static constexpr int kLoadTimeoutMs = 10000;
    static constexpr int kEndMarginMs = 5000;

    OneShotPlayback(const QString& path, QObject* parent);
    ~OneShotPlayback() override;

    void start();
    // Silences at once and hands the pipeline to the worker for teardown, so
    // the caller never blocks on it; the object deletes itself later and must
    // not be used afterwards.
    void discard();

signals:
    void finished(platform::OneShotPlayback::Outcome outcome);

private:
    void readBus();
    void handle(GstMessage* message);
    void armWatchdog();
    void finish(Outcome outcome);
    void releasePipeline();

    QString m_path;
    GstElement* m_pipeline = nullptr;
    GstBus* m_bus = nullptr;
    // Set when the pipeline is handed over for teardown; a start still waiting
    // on the worker then leaves the pipeline, and its sink, unmade.
    std::shared_ptr<std::atomic<bool>> m_isReleased = std::make_shared<std::atomic<bool>>(false);
    QTimer m_busPoll;
    QTimer m_watchdog;
    QElapsedTimer m_sinceStart;
    bool m_isFinished = false;
};

// `媒体播放1`. Every call returns at once; the state is latched here from what
// the pipeline reports.
//
// A file that is missing, unreadable or cannot be decoded reports Ended once
// play() has been called (at once when it is missing, as soon as the decoder
// fails otherwise) and plays nothing, so that a loop polling for the end of a
// play moves on to its next item instead of waiting forever.
class QtMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    // Silences what plays and waits, a bounded time, until the pipelines'
    // worker has torn it down.
    ~QtMediaPlayer() override;

    void open(const QString& path) override;
    void play() override;
    void stop() override;
    int state() const override { return m_state; }

    // How the last play that has finished came to its end (Failed also for a
    // missing file); for diagnostics and tests.
    OneShotPlayback::Outcome lastOutcome() const { return m_lastOutcome; }

private:
    void discardPlayback();

    QString m_path;
    OneShotPlayback* m_playback = nullptr;
    State m_state = Stopped;
    OneShotPlayback::Outcome m_lastOutcome = OneShotPlayback::Outcome::Ended;
};

// True when the file can be handed to a pipeline at all.
bool isPlayableFile(const QString& path);

// Initialises GStreamer once; false (logged) when it cannot run here.
bool initGStreamer();

} // namespace platform
