/*
 * Keeps running per-type totals from the checkpoints of GStreamer's leak tracer. start() claims a
 * process-wide flag, finds the active tracer and switches its tracking on; the destructor undoes
 * this. balance() and made() both fetch a checkpoint first, and a fetch updates both maps, so
 * calls to the two can be mixed.
 */
#include "platform/gst_object_census.h"

#include <atomic>

#include <gst/gst.h>

#include "platform/media_player_qt.h"

namespace platform {
namespace {

// The tracer keeps one record of what is made and freed: two censuses at a
// time would each see only part of it.
std::atomic<bool> isCensusRunning{false};

// The caller owns the reference returned; null when GStreamer cannot start or no leak tracer is
// active.
GstTracer* activeLeakTracer()
{
    if (!initGStreamer())
        return nullptr;
    GstTracer* found = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item; item = item->next) {
        // Takes a reference of its own, since freeing the list drops the list's.
        if (!found && g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0)
            found = GST_TRACER(gst_object_ref(item->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

// Adds step for every entry of the list field `name` of checkpoint.
void count(const GstStructure* checkpoint, const char* name, int step, GstObjectCensus::Counts& counts,
           GstObjectCensus::Counts* made = nullptr)
{
    const GValue* list = gst_structure_get_value(checkpoint, name);
    const guint size = list && GST_VALUE_HOLDS_LIST(list) ? gst_value_list_get_size(list) : 0;
    for (guint i = 0; i < size; ++i) {
        const GValue* entry = gst_value_list_get_value(list, i);
        if (!GST_VALUE_HOLDS_STRUCTURE(entry))
            continue;
        const char* type = gst_structure_get_string(gst_value_get_structure(entry), "type-name");
        const QString key = QString::fromLatin1(type ? type : "?");
        if (made)
            ++(*made)[key];
        // Even types drop out: three made and three freed leave no entry. A removal with no
        // counted creation gives -1.
        if ((counts[key] += step) == 0)
            counts.remove(key);
    }
}

} // namespace

GstObjectCensus::~GstObjectCensus()
{
    // Set only by a successful start(), so a refused census leaves the running one's flag alone.
    if (m_tracer) {
        g_signal_emit_by_name(m_tracer, "activity-stop-tracking");
        gst_object_unref(m_tracer);
        isCensusRunning = false;
    }
}

bool GstObjectCensus::start()
{
    if (m_tracer)
        return true;
    // Tests and claims in one step: of two threads starting at once, one gets false.
    if (isCensusRunning.exchange(true))
        return false;
    m_tracer = activeLeakTracer();
    if (!m_tracer) {
        isCensusRunning = false;
        return false;
    }
    g_signal_emit_by_name(m_tracer, "activity-start-tracking");
    return true;
}

GstObjectCensus::Counts GstObjectCensus::balance()
{
    collect();
    return m_balance;
}

GstObjectCensus::Counts GstObjectCensus::made()
{
    collect();
    return m_made;
}

void GstObjectCensus::collect()
{
    if (!m_tracer)
        return;
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
    if (checkpoint) {
        count(checkpoint, "objects-created-list", 1, m_balance, &m_made);
        count(checkpoint, "objects-removed-list", -1, m_balance);
        gst_structure_free(checkpoint);
    }
}

} // namespace platform
