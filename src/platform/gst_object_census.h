#pragma once

#include <QMap>
#include <QString>

typedef struct _GstTracer GstTracer;

namespace platform {

// Counts, by type name, the GStreamer objects (elements, pads, buses, ...)
// made and freed from start() on, through GStreamer's leak tracer. The tracer
// must be active from GStreamer's start: GST_TRACERS="leaks(filters=GstObject)"
// (or plain "leaks") in the environment before the first pipeline. For
// benchmarks and tests; the tracer slows every object's creation down.
class GstObjectCensus
{
public:
    using Counts = QMap<QString, int>;

    GstObjectCensus() = default;
    GstObjectCensus(const GstObjectCensus&) = delete;
    GstObjectCensus& operator=(const GstObjectCensus&) = delete;
    ~GstObjectCensus();

    // False when the tracer is not active (or another census runs).
    bool start();
    // Objects made minus objects freed since start(), by type; types that came
    // out even are left out. Call it now and then during a long run: the
    // tracer keeps every object made or freed until it is asked.
    Counts balance();
    // Objects made since start(), freed or not, by type.
    Counts made();

private:
    void collect();

    GstTracer* m_tracer = nullptr;
    Counts m_balance;
    Counts m_made;
};

} // namespace platform
