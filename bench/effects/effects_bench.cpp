// Fires one sound effect after another, as a held key on the sentence page
// does (one "WordRight.wav" per character), and reports the process's threads
// and resident memory: at the start, once the first effect has played (the
// state the program is in after its start-up shutter sound), at the peak while
// firing, and a few seconds after the last effect.
//
// Defaults: 30 effects a second for 60 s of tests/data/audio/click.wav.
#include "platform/sound_effects_qt.h"

#include "common/process_usage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using Usage = bench::ProcessUsage;

Usage usageNow()
{
    return bench::processUsageNow();
}

void print(const char* when, const Usage& usage)
{
    std::printf("%-28s threads %4lld   RSS %8.1f MB\n", when, static_cast<long long>(usage.threads),
                usage.rssKb / 1024.0);
}

// Runs the event loop for ms milliseconds.
void runFor(int ms)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args[1].toInt() : 60;
    const int perSecond = args.size() > 2 ? args[2].toInt() : 30;
    const QString wav =
        args.size() > 3 ? args[3] : QStringLiteral(CORVANTA_SOURCE_DIR "/tests/data/audio/click.wav");
    if (seconds <= 0 || perSecond <= 0 || !QFile::exists(wav)) {
        std::fprintf(stderr, "usage: effects_bench [seconds [effects per second [wav file]]]\n");
        return 2;
    }
    std::printf("%d effects a second for %d s of %s\n", perSecond, seconds, qPrintable(wav));

    platform::QtSoundEffects effects;
    print("start", usageNow());
    effects.play(wav);
    runFor(2000);
    const Usage before = usageNow();
    print("after the first effect", before);

    Usage peak = before;
    int fired = 0;
    qint64 firingMs = 0;
    int mostActive = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer fire;
    fire.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fire, &QTimer::timeout, [&] {
        if (clock.elapsed() >= seconds * 1000LL) {
            firingMs = clock.elapsed();
            fire.stop();
            QCoreApplication::exit(0);
            return;
        }
        // Catch up with the clock, so the rate holds even when a tick comes late.
        while (fired < clock.elapsed() * perSecond / 1000 + 1) {
            effects.play(wav);
            ++fired;
        }
        const Usage now = usageNow();
        peak.threads = std::max(peak.threads, now.threads);
        peak.rssKb = std::max(peak.rssKb, now.rssKb);
        mostActive = std::max(mostActive, effects.activeCount());
    });
    fire.start(std::clamp(1000 / perSecond, 1, 20));
    QCoreApplication::exec();
    print("peak while firing", peak);

    runFor(5000);
    const Usage after = usageNow();
    print("5 s after the last effect", after);
    std::printf("%d effects fired in %.1f s; at most %d sounding at once; %d decodings\n", fired,
                firingMs / 1000.0, mostActive, effects.decodeCount());
    std::printf("after against before: threads %+lld, RSS %+.1f %%\n",
                static_cast<long long>(after.threads - before.threads),
                before.rssKb > 0 ? 100.0 * (after.rssKb - before.rssKb) / before.rssKb : 0.0);
    return 0;
}
