#include "sound_effects_qt.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <gst/gst.h>

#include "platform/media_player_qt.h"
#include "platform/pipeline_worker.h"

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcEffects, "corvanta.effects", QtWarningMsg)

// Every effect is held and mixed as interleaved 16-bit stereo at 44.1 kHz.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kChunkFrames = kRate / 100; // 10 ms per buffer pushed
constexpr int kChunkSamples = kChunkFrames * kChannels;
const char* const kPcmCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2";
// What the sound device may hold ahead of what is heard, in microseconds: a
// new effect is heard after at most this much.
constexpr gint64 kSinkBufferUs = 50000;
constexpr gint64 kSinkLatencyUs = 10000;
// Effects are short; a long file is cut, so that one file cannot fill the memory.
constexpr size_t kMaxEffectSamples = size_t(kRate) * kChannels * 30;
constexpr qint64 kDecodeLimitMs = 10000;
constexpr qint64 kOutputRetryMs = 5000;
constexpr int kChunksBeforePause = 100; // 1 s of silence

using Samples = std::vector<qint16>;

void unrefAll(std::initializer_list<GstElement*> elements)
{
    for (GstElement* element : elements) {
        if (element)
            gst_object_unref(gst_object_ref_sink(element));
    }
}

// The whole file as Samples, or null when it cannot be decoded (the reason is logged).
std::shared_ptr<const Samples> decodeFile(const QString& path)
{
    if (!initGStreamer())
        return nullptr;
    GError* error = nullptr;
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    GstElement* output = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! capsfilter name=format ! appsink name=sink sync=false", TRUE, &error);
    if (!pipeline || !output) {
        qCWarning(lcEffects) << "cannot decode effects:" << (error ? error->message : "no playbin");
        g_clear_error(&error);
        unrefAll({pipeline, output});
        return nullptr;
    }
    gst_object_ref_sink(pipeline);
    GstElement* format = gst_bin_get_by_name(GST_BIN(output), "format");
    GstCaps* caps = gst_caps_from_string(kPcmCaps);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(format);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(output), "sink");
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    g_object_set(pipeline, "uri", uri.constData(), "audio-sink", output, nullptr);
    gst_util_set_object_arg(G_OBJECT(pipeline), "flags", "audio");
    GstBus* bus = gst_element_get_bus(pipeline);

    auto samples = std::make_shared<Samples>();
    bool isFailed = gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE;
    bool isDone = false;
    QElapsedTimer clock;
    clock.start();
    while (!isDone && !isFailed) {
        GstSample* sample = nullptr;
        g_signal_emit_by_name(sink, "try-pull-sample", GstClockTime(20 * GST_MSECOND), &sample);
        if (sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* data = reinterpret_cast<const qint16*>(map.data);
                const size_t count = std::min(map.size / sizeof(qint16), kMaxEffectSamples - samples->size());
                samples->insert(samples->end(), data, data + count);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            isDone = samples->size() >= kMaxEffectSamples;
            continue;
        }
        gboolean isEos = FALSE;
        g_object_get(sink, "eos", &isEos, nullptr);
        if (isEos) {
            isDone = true;
        } else if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            gst_message_parse_error(message, &error, nullptr);
            qCInfo(lcEffects) << "cannot decode" << path << ":" << (error ? error->message : "");
            g_clear_error(&error);
            gst_message_unref(message);
            isFailed = true;
        } else if (clock.elapsed() > kDecodeLimitMs) {
            qCInfo(lcEffects) << "no end of" << path << "in time, given up";
            isFailed = true;
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    samples->resize(samples->size() - samples->size() % kChannels);
    if (isFailed || samples->empty())
        return nullptr;
    samples->shrink_to_fit();
    return samples;
}

// Effects are decoded on a thread of their own, so that a slow file holds up
// neither the user interface nor the pipelines' state changes.
PipelineWorker& decoder()
{
    static auto* worker = new PipelineWorker;
    return *worker;
}

void tuneSink(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GObjectClass* type = G_OBJECT_GET_CLASS(element);
    if (g_object_class_find_property(type, "buffer-time") &&
        g_object_class_find_property(type, "latency-time"))
        g_object_set(element, "buffer-time", kSinkBufferUs, "latency-time", kSinkLatencyUs, nullptr);
}

} // namespace

// The one output: appsrc ! audioconvert ! audioresample ! autoaudiosink,
// started at the first effect and running until the program ends. Its
// streaming thread asks for 10 ms at a time and gets the sum of the voices
// sounding (silence when none), so it runs at the pace of the sound device.
//
// Threads: the user-interface thread calls play(); the decoder thread decodes
// each file once; the output's streaming thread mixes. m_mutex guards all the
// state below except m_framesPushed, which only the streaming thread and the
// output's start (before streaming) touch.
class EffectMixer : public std::enable_shared_from_this<EffectMixer>
{
public:
    void play(const QString& path, bool mayStartOutput);
    int activeCount() const;
    int decodeCount() const;
    void shutDown();

private:
    bool isShutDown() const
    {
        std::lock_guard lock(m_mutex);
        return m_isShutDown;
    }

    struct Voice
    {
        std::shared_ptr<const Samples> samples;
        size_t position = 0;
    };
    struct EffectFile
    {
        bool isDecoding = true;
        std::shared_ptr<const Samples> samples; // null while decoding or when undecodable
        int waiting = 0;                        // plays asked for while decoding
    };

    bool ensureOutput(bool mayStart);
    GstElement* buildOutput();
    bool makeRoom();
    void setOutputState(GstState state);
    void markOutputBroken();
    void addVoice(std::shared_ptr<const Samples> samples);
    void finishDecode(const QString& path, std::shared_ptr<const Samples> samples);
    void feed(GstElement* source);

    static void onNeedData(GstElement* source, guint, gpointer mixer);
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer mixer);

    mutable std::mutex m_mutex;
    std::map<QString, EffectFile> m_files;
    std::deque<Voice> m_voices;
    int m_waiting = 0;
    int m_decodeCount = 0;
    GstElement* m_output = nullptr;
    bool m_isOutputBroken = false;
    QElapsedTimer m_brokenSince;
    bool m_isShutDown = false;
    bool m_isPaused = false;
    int m_silentChunks = 0;
    guint64 m_framesPushed = 0;
};

void EffectMixer::play(const QString& path, bool mayStartOutput)
{
    std::lock_guard lock(m_mutex);
    if (m_isShutDown || !ensureOutput(mayStartOutput))
        return;
    auto found = m_files.find(path);
    if (found == m_files.end()) {
        const int waiting = makeRoom() ? 1 : 0;
        m_files[path].waiting = waiting;
        m_waiting += waiting;
        ++m_decodeCount;
        decoder().post([mixer = weak_from_this(), path] {
            if (mixer.expired())
                return;
            auto samples = decodeFile(path);
            if (auto alive = mixer.lock())
                alive->finishDecode(path, std::move(samples));
        });
        return;
    }
    EffectFile& file = found->second;
    if (file.isDecoding) {
        if (makeRoom()) {
            ++file.waiting;
            ++m_waiting;
        }
        return;
    }
    if (file.samples)
        addVoice(file.samples);
}

int EffectMixer::activeCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_voices.size()) + m_waiting;
}

int EffectMixer::decodeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_decodeCount;
}

void EffectMixer::finishDecode(const QString& path, std::shared_ptr<const Samples> samples)
{
    std::lock_guard lock(m_mutex);
    EffectFile& file = m_files[path];
    file.isDecoding = false;
    file.samples = std::move(samples);
    m_waiting -= file.waiting;
    for (; file.waiting > 0; --file.waiting) {
        if (file.samples)
            addVoice(file.samples);
    }
}

bool EffectMixer::makeRoom()
{
    // All voices busy: the oldest effect sounding gives way to the new one.
    // When every one of them still waits for its decoding, the new one is dropped.
    if (int(m_voices.size()) + m_waiting < QtSoundEffects::kMaxVoices)
        return true;
    if (m_voices.empty())
        return false;
    m_voices.pop_front();
    return true;
}

void EffectMixer::addVoice(std::shared_ptr<const Samples> samples)
{
    if (m_isShutDown || m_isOutputBroken || !makeRoom())
        return;
    m_voices.push_back({std::move(samples), 0});
    if (m_isPaused && m_output) {
        m_isPaused = false;
        setOutputState(GST_STATE_PLAYING);
    }
}

void EffectMixer::setOutputState(GstState state)
{
    // Posted in order, so a pause and the play that follows it end playing.
    PipelineWorker::shared().post(
        [self = shared_from_this(), output = GST_ELEMENT(gst_object_ref(m_output)), state] {
            if (!self->isShutDown())
                gst_element_set_state(output, state);
            gst_object_unref(output);
        });
}

bool EffectMixer::ensureOutput(bool mayStart)
{
    if (m_output && !m_isOutputBroken)
        return true;
    if (!mayStart)
        return false;
    if (m_isOutputBroken) {
        // A sound device that failed is tried again now and then, not at every effect.
        if (m_brokenSince.elapsed() < kOutputRetryMs)
            return false;
        if (GstElement* broken = std::exchange(m_output, nullptr)) {
            PipelineWorker::shared().post([self = shared_from_this(), broken] {
                gst_element_set_state(broken, GST_STATE_NULL);
                gst_object_unref(broken);
            });
        }
        m_isOutputBroken = false;
    }
    m_output = buildOutput();
    m_isPaused = false;
    m_silentChunks = 0;
    if (!m_output) {
        m_isOutputBroken = true;
        m_brokenSince.start();
        return false;
    }
    GstElement* output = GST_ELEMENT(gst_object_ref(m_output));
    PipelineWorker::shared().post([self = shared_from_this(), output] {
        // Not begun before the program's end: the sink is never made.
        if (self->isShutDown()) {
            gst_object_unref(output);
            return;
        }
        self->m_framesPushed = 0;
        if (gst_element_set_state(output, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcEffects) << "the sound effects' output cannot start";
            std::lock_guard lock(self->m_mutex);
            if (self->m_output == output)
                self->markOutputBroken();
        }
        gst_object_unref(output);
    });
    return true;
}

GstElement* EffectMixer::buildOutput()
{
    if (!initGStreamer())
        return nullptr;
    GstElement* source = gst_element_factory_make("appsrc", "effects");
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!source || !convert || !resample || !sink) {
        qCWarning(lcEffects) << "the sound effects' output cannot be built";
        unrefAll({source, convert, resample, sink});
        return nullptr;
    }
    GstElement* pipeline = gst_pipeline_new("corvanta-effects");
    gst_object_ref_sink(pipeline);
    GstCaps* caps = gst_caps_from_string(kPcmCaps);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes",
                 guint64(kChunkSamples * sizeof(qint16) * 2), "block", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
    gst_element_link_many(source, convert, resample, sink, nullptr);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(tuneSink), nullptr);
    g_signal_connect(source, "need-data", G_CALLBACK(onNeedData), this);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);
    return pipeline;
}

void EffectMixer::markOutputBroken()
{
    m_isOutputBroken = true;
    m_brokenSince.start();
    m_voices.clear();
}

void EffectMixer::feed(GstElement* source)
{
    std::array<int, kChunkSamples> sum{};
    {
        std::lock_guard lock(m_mutex);
        for (Voice& voice : m_voices) {
            const size_t count = std::min(size_t(kChunkSamples), voice.samples->size() - voice.position);
            const qint16* from = voice.samples->data() + voice.position;
            for (size_t i = 0; i < count; ++i)
                sum[i] += from[i];
            voice.position += count;
        }
        std::erase_if(m_voices, [](const Voice& voice) { return voice.position >= voice.samples->size(); });
        // Idle for a while: the output pauses, so that a program at rest neither
        // wakes up a hundred times a second nor holds the sound device busy.
        m_silentChunks = m_voices.empty() ? m_silentChunks + 1 : 0;
        if (m_silentChunks == kChunksBeforePause && !m_isPaused && m_output) {
            m_isPaused = true;
            setOutputState(GST_STATE_PAUSED);
        }
    }
    std::array<qint16, kChunkSamples> chunk;
    std::transform(sum.begin(), sum.end(), chunk.begin(),
                   [](int value) { return qint16(std::clamp(value, -32768, 32767)); });
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, sizeof(chunk), nullptr);
    gst_buffer_fill(buffer, 0, chunk.data(), sizeof(chunk));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(m_framesPushed, GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(kChunkFrames, GST_SECOND, kRate);
    m_framesPushed += kChunkFrames;
    GstFlowReturn result = GST_FLOW_OK;
    g_signal_emit_by_name(source, "push-buffer", buffer, &result);
    gst_buffer_unref(buffer);
}

void EffectMixer::onNeedData(GstElement* source, guint, gpointer mixer)
{
    static_cast<EffectMixer*>(mixer)->feed(source);
}

GstBusSyncReply EffectMixer::onBusMessage(GstBus*, GstMessage* message, gpointer mixer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(lcEffects) << "the sound effects' output failed:" << (error ? error->message : "");
        g_clear_error(&error);
        auto* self = static_cast<EffectMixer*>(mixer);
        std::lock_guard lock(self->m_mutex);
        self->markOutputBroken();
    }
    // A dropped message is the handler's to free; kept, each would hold its
    // element for good, a dozen of them at every pause and wake of the output.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void EffectMixer::shutDown()
{
    GstElement* output = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_isShutDown = true;
        m_voices.clear();
        output = std::exchange(m_output, nullptr);
    }
    // The streaming thread calls back into this mixer until the output has
    // stopped, so the task keeps it alive until then.
    if (output) {
        PipelineWorker::shared().post([self = shared_from_this(), output] {
            gst_element_set_state(output, GST_STATE_NULL);
            gst_object_unref(output);
        });
    }
    PipelineWorker::shared().finishPending(PipelineWorker::kExitLimit);
}

QtSoundEffects::QtSoundEffects(QObject* parent) : QObject(parent), m_mixer(std::make_shared<EffectMixer>()) {}

QtSoundEffects::~QtSoundEffects()
{
    m_mixer->shutDown();
}

void QtSoundEffects::play(const QString& wavPath)
{
    if (isPlayableFile(wavPath))
        m_mixer->play(wavPath, true);
}

void QtSoundEffects::playIfReady(const QString& wavPath)
{
    if (isPlayableFile(wavPath))
        m_mixer->play(wavPath, false);
}

int QtSoundEffects::activeCount() const
{
    return m_mixer->activeCount();
}

int QtSoundEffects::decodeCount() const
{
    return m_mixer->decodeCount();
}

} // namespace platform
