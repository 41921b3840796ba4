/*
 * Plays recordings by giving each play() a fresh OneShotPlayback, a single-use playbin pipeline
 * that emits finished() at most once. Pipeline state changes are posted to the shared
 * PipelineWorker; results come back through a timer that pops bus messages on the object's own
 * thread. A watchdog ends a playback that reports no end in time. QtMediaPlayer turns finished()
 * into the Ended state and drops the playback.
 */
#include "media_player_qt.h"

#include <algorithm>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <gst/gst.h>

#include "platform/pipeline_worker.h"

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcMedia, "corvanta.media", QtWarningMsg)

constexpr int kBusPollMs = 20;
// A stream whose length nobody can tell still ends some time.
constexpr qint64 kUnknownLengthLimitMs = 10 * 60 * 1000;

} // namespace

bool initGStreamer()
{
    // Runs once, on the first call; a failure is remembered too, so later calls return false
    // without trying again.
    static const bool isReady = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return true;
        qCWarning(lcMedia) << "GStreamer unavailable:" << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }();
    return isReady;
}

bool isPlayableFile(const QString& path)
{
    const QFileInfo file(path);
    return !path.isEmpty() && file.isFile() && file.isReadable();
}

// Only builds the pipeline. An early return leaves m_pipeline null, which start() later reports as
// Failed.
OneShotPlayback::OneShotPlayback(const QString& path, QObject* parent) : QObject(parent), m_path(path)
{
    m_busPoll.setInterval(kBusPollMs);
    connect(&m_busPoll, &QTimer::timeout, this, &OneShotPlayback::readBus);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        qCInfo(lcMedia) << "no end in time, given up:" << m_path;
        finish(Outcome::Stalled);
    });

    if (!initGStreamer())
        return;
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        qCWarning(lcMedia) << "no playbin element";
        return;
    }
    // Turns the floating reference into an owned one, which releasePipeline() hands on to its job.
    gst_object_ref_sink(m_pipeline);
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    // Audio only: a cover picture inside an mp3 must not open a video window.
    // No soft volume either: nothing here sets a volume, and GStreamer 1.22
    // never frees the volume element a playbin makes for it.
    gst_util_set_object_arg(G_OBJECT(m_pipeline), "flags", "audio");
    m_bus = gst_element_get_bus(m_pipeline);
}

OneShotPlayback::~OneShotPlayback()
{
    releasePipeline();
}

void OneShotPlayback::start()
{
    if (!m_pipeline) {
        // Told from the event loop, so that finished() is not emitted while the caller is still
        // inside start().
        QTimer::singleShot(0, this, [this] { finish(Outcome::Failed); });
        return;
    }
    m_sinceStart.start();
    // Covers loading only; armWatchdog() replaces this limit once the pipeline has prerolled.
    m_watchdog.start(kLoadTimeoutMs);
    m_busPoll.start();
    // The job holds its own reference, so the pipeline stays valid even if this object releases it
    // before the job runs.
    GstElement* pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    PipelineWorker::shared().post([pipeline, isReleased = m_isReleased] {
        if (*isReleased) {
            gst_object_unref(pipeline);
            return;
        }
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // Most failures post their own error; make sure one is there.
            GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, "cannot start");
            // readBus() picks this up and finishes with Failed. After an element's own error it
            // goes unhandled, as m_isFinished stops the loop.
            gst_element_post_message(pipeline, gst_message_new_error(GST_OBJECT(pipeline), error, nullptr));
            g_error_free(error);
        }
        gst_object_unref(pipeline);
    });
}

// Ends without emitting finished(). Deletion is deferred because QtMediaPlayer calls this from its
// finished() slot, with this object's methods still on the stack.
void OneShotPlayback::discard()
{
    m_isFinished = true;
    m_busPoll.stop();
    m_watchdog.stop();
    releasePipeline();
    deleteLater();
}

void OneShotPlayback::readBus()
{
    while (m_bus && !m_isFinished) {
        GstMessage* message = gst_bus_pop(m_bus);
        if (!message)
            break;
        handle(message);
        gst_message_unref(message);
    }
}

void OneShotPlayback::handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        finish(Outcome::Ended);
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCInfo(lcMedia) << "cannot play" << m_path << ":" << (error ? error->message : "");
        g_clear_error(&error);
        finish(Outcome::Failed);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
        armWatchdog();
        break;
    default:
        break;
    }
}

void OneShotPlayback::armWatchdog()
{
    // Prerolled: the length is known now, or never will be.
    gint64 duration = 0;
    const qint64 limitMs = gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0
                               ? duration / GST_MSECOND + kEndMarginMs
                               : kUnknownLengthLimitMs;
    // Counted from start(), so arming again does not add time: with no known length, 2 s after the
    // start, 600000 - 2000 leaves 598000 ms. A limit already passed gives 0 and fires on the next
    // turn of the event loop.
    const qint64 leftMs = std::clamp<qint64>(limitMs - m_sinceStart.elapsed(), 0, kUnknownLengthLimitMs);
    m_watchdog.start(static_cast<int>(leftMs));
}

// The first outcome wins. The signal goes last, since its slot may discard this object.
void OneShotPlayback::finish(Outcome outcome)
{
    if (m_isFinished)
        return;
    m_isFinished = true;
    m_watchdog.stop();
    m_busPoll.stop();
    emit finished(outcome);
}

void OneShotPlayback::releasePipeline()
{
    if (m_bus) {
        gst_object_unref(m_bus);
        m_bus = nullptr;
    }
    if (!m_pipeline)
        return;
    GstElement* pipeline = m_pipeline;
    // Cleared so that a second call, as from the destructor after discard(), posts nothing.
    m_pipeline = nullptr;
    *m_isReleased = true;
    // The job takes over this object's reference and drops it after NULL, the state an element
    // must reach before it is freed.
    PipelineWorker::shared().post([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

QtMediaPlayer::QtMediaPlayer(QObject* parent) : MediaPlayer(parent) {}

QtMediaPlayer::~QtMediaPlayer()
{
    // Deleted at once, not through discard(), so that its release job is posted before the pending
    // jobs are finished.
    delete m_playback;
    PipelineWorker::shared().finishPending(PipelineWorker::kExitLimit);
}

void QtMediaPlayer::open(const QString& path)
{
    discardPlayback();
    m_path = path;
    m_state = Stopped;
}

void QtMediaPlayer::play()
{
    discardPlayback();
    // An unplayable file counts as ended at once, so code polling for Ended is not left waiting.
    if (!isPlayableFile(m_path)) {
        m_lastOutcome = OneShotPlayback::Outcome::Failed;
        m_state = Ended;
        return;
    }
    m_state = Playing;
    m_playback = new OneShotPlayback(m_path, this);
    connect(m_playback, &OneShotPlayback::finished, this, [this](OneShotPlayback::Outcome outcome) {
        m_lastOutcome = outcome;
        m_state = Ended;
        discardPlayback();
    });
    m_playback->start();
}

void QtMediaPlayer::stop()
{
    discardPlayback();
    // A recording that already finished stays Ended.
    if (m_state == Playing)
        m_state = Stopped;
}

void QtMediaPlayer::discardPlayback()
{
    if (!m_playback)
        return;
    m_playback->discard();
    m_playback = nullptr;
}

} // namespace platform
