// Plays short clips one after another through the lesson player, each to its
// end, as the reading loops do, and reports what stays behind: the GStreamer
// objects the plays left alive, by type (through GStreamer's leak tracer,
// switched on here unless GST_TRACERS says otherwise), the heap in use, the
// resident memory and the threads, after a few warm-up plays and after the run.
//
// Defaults: 1,000 plays, alternating a 60 ms wav and an mp3 made from it
// (with lame, when it is installed), both written to a temporary folder.
#include "platform/gst_object_census.h"
#include "platform/media_player_qt.h"

#include "common/process_usage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kWarmUpPlays = 20;

struct Usage : bench::ProcessUsage
{
    qint64 heapBytes = 0;
    platform::GstObjectCensus::Counts objects; // made since the player's start and still alive

    int objectTotal() const
    {
        int total = 0;
        for (int count : objects)
            total += count;
        return total;
    }
};

Usage usageNow(platform::GstObjectCensus& census)
{
    Usage usage;
    static_cast<bench::ProcessUsage&>(usage) = bench::processUsageNow();
    const struct mallinfo2 heap = mallinfo2();
    usage.heapBytes = qint64(heap.uordblks + heap.hblkhd);
    usage.objects = census.balance();
    return usage;
}

void print(const char* when, const Usage& usage)
{
    std::printf("%-22s threads %4lld   RSS %8.1f MB   heap in use %8.1f MB   GStreamer objects %6d\n", when,
                static_cast<long long>(usage.threads), usage.rssKb / 1024.0, usage.heapBytes / 1048576.0,
                usage.objectTotal());
}

// Runs the event loop for ms milliseconds.
void runFor(int ms)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Plays path to its end; false when it failed or stalled.
bool playOnce(platform::QtMediaPlayer& player, const QString& path)
{
    player.open(path);
    player.play();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.state() == platform::MediaPlayer::Ended)
            QCoreApplication::exit(0);
    });
    poll.start(2);
    QCoreApplication::exec();
    return player.lastOutcome() == platform::OneShotPlayback::Outcome::Ended;
}

// A mono 16-bit wav of a 660 Hz tone.
bool writeWav(const QString& path, int milliseconds)
{
    constexpr int kRate = 16000;
    const int samples = kRate * milliseconds / 1000;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<qint16>(8000 * std::sin(2 * M_PI * 660 * i / kRate));
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
        return out;
    };
    auto le32 = [&](quint32 value) { return le(value, 4); };
    auto le16 = [&](quint16 value) { return le(value, 2); };
    QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate)
                     + le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("GST_TRACERS"))
        qputenv("GST_TRACERS", "leaks(filters=GstObject)");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int plays = args.size() > 1 ? args[1].toInt() : 1000;
    QStringList clips = args.mid(2);
    QTemporaryDir dir;
    if (clips.isEmpty()) {
        const QString wav = dir.filePath("clip.wav");
        const QString mp3 = dir.filePath("clip.mp3");
        if (!dir.isValid() || !writeWav(wav, 60)) {
            std::fprintf(stderr, "cannot write the clips\n");
            return 1;
        }
        clips << wav;
        if (QProcess::execute("lame", {"--quiet", "-b", "32", wav, mp3}) == 0)
            clips << mp3;
        else
            std::printf("no lame: wav clips only\n");
    }
    for (const QString& clip : clips) {
        if (!QFile::exists(clip)) {
            std::fprintf(stderr, "usage: lesson_player_bench [plays [audio file...]]\n");
            return 2;
        }
    }
    if (plays <= 0) {
        std::fprintf(stderr, "usage: lesson_player_bench [plays [audio file...]]\n");
        return 2;
    }
    std::printf("%d plays of %s\n", plays, qPrintable(clips.join(", ")));

    platform::GstObjectCensus census;
    if (!census.start())
        std::printf("GStreamer's leak tracer is not active: no object counts\n");
    platform::QtMediaPlayer player;
    for (int i = 0; i < kWarmUpPlays; ++i)
        playOnce(player, clips[i % clips.size()]);
    runFor(1000); // the last teardown runs on the pipelines' worker
    const Usage before = usageNow(census);
    print("after warm-up", before);

    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < plays; ++i) {
        if (!playOnce(player, clips[i % clips.size()]))
            ++failed;
        if (i % 50 == 0)
            census.balance(); // keeps the tracer's record of the run short
        if ((i + 1) % 200 == 0 && i + 1 < plays)
            print(qPrintable(QString("after %1 plays").arg(i + 1)), usageNow(census));
    }
    const qint64 playingMs = clock.elapsed();
    runFor(1000);
    const Usage after = usageNow(census);
    print(qPrintable(QString("after %1 plays").arg(plays)), after);
    std::printf("%d plays in %.1f s, %d not to their end\n", plays, playingMs / 1000.0, failed);

    QSet<QString> types;
    for (auto it = before.objects.begin(); it != before.objects.end(); ++it)
        types.insert(it.key());
    for (auto it = after.objects.begin(); it != after.objects.end(); ++it)
        types.insert(it.key());
    QStringList sorted(types.begin(), types.end());
    sorted.sort();
    std::printf("GStreamer objects made since the start and alive, by type (after warm-up -> after the run):\n");
    for (const QString& type : sorted) {
        const int was = before.objects.value(type);
        const int is = after.objects.value(type);
        std::printf("  %-32s %6d -> %6d%s\n", qPrintable(type), was, is, was != is ? "   <-- grew" : "");
    }
    std::printf("per play: GStreamer objects %+.3f, heap %+.0f B, RSS %+.0f B; threads %+lld over the run\n",
                double(after.objectTotal() - before.objectTotal()) / plays,
                double(after.heapBytes - before.heapBytes) / plays,
                double(after.rssKb - before.rssKb) * 1024 / plays,
                static_cast<long long>(after.threads - before.threads));
    return 0;
}
