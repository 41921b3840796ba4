#include "platform/sound_effects_qt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "media_fixtures.h"
#include "platform/gst_object_census.h"

using platform::QtSoundEffects;

namespace {

qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

TEST(QtSoundEffects, PlaysEffectsOverlappingAndDecodesEachFileOnce)
{
    QtSoundEffects effects;

    effects.play(audioFixture("click.wav"));
    effects.play(audioFixture("click.wav"));
    effects.play(audioFixture("tone_1s.mp3"));
    // The calls did not wait: all three sound together.
    EXPECT_EQ(effects.activeCount(), 3);
    ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    EXPECT_EQ(effects.decodeCount(), 2);

    // Played again, from memory.
    effects.play(audioFixture("tone_1s.mp3"));
    effects.play(audioFixture("click.wav"));
    EXPECT_EQ(effects.activeCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    EXPECT_EQ(effects.decodeCount(), 2);
}

TEST(QtSoundEffects, AnOutputAtRestWakesForTheNextEffect)
{
    QtSoundEffects effects;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        effects.play(audioFixture("click.wav"));
        ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
        QTest::qWait(1500); // long enough for the output to pause
    }
    EXPECT_EQ(effects.decodeCount(), 1);
}

TEST(QtSoundEffects, StaysSilentForWhatCannotBePlayed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("folder.wav"));
    const struct
    {
        const char* name;
        QString path;
        bool isRefusedAtOnce;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("快门.wav")), true},
        {"no file name", QString(), true},
        {"a folder", dir.filePath(QStringLiteral("folder.wav")), true},
        {"garbage wav", writeFile(dir, QStringLiteral("bad.wav"), QByteArray(3000, '\x7f')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtSoundEffects effects;
        effects.play(c.path);
        EXPECT_EQ(effects.activeCount(), c.isRefusedAtOnce ? 0 : 1);
        EXPECT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
        // A file that failed once stays silent without being tried again.
        effects.play(c.path);
        EXPECT_EQ(effects.activeCount(), 0);
        EXPECT_EQ(effects.decodeCount(), c.isRefusedAtOnce ? 0 : 1);

        // A bad effect leaves the next one unharmed.
        effects.play(audioFixture("click.wav"));
        EXPECT_EQ(effects.activeCount(), 1);
        EXPECT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    }
}

TEST(QtSoundEffects, EffectsFiredFasterThanTheyEndCostBoundedThreadsAndVoices)
{
    QtSoundEffects effects;
    effects.play(audioFixture("click.wav"));
    ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    const qsizetype threadsBefore = threadCount();

    // A held key: far more effects than can sound at once.
    int mostActive = 0;
    qsizetype mostThreads = 0;
    for (int i = 0; i < 300; ++i) {
        effects.play(audioFixture(i % 2 ? "click.wav" : "tone_1s.mp3"));
        QCoreApplication::processEvents();
        mostActive = std::max(mostActive, effects.activeCount());
        mostThreads = std::max(mostThreads, threadCount());
    }
    EXPECT_EQ(mostActive, QtSoundEffects::kMaxVoices);
    EXPECT_LE(mostThreads, threadsBefore + 4);
    ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    EXPECT_EQ(effects.decodeCount(), 2);
    EXPECT_LE(threadCount(), threadsBefore + 4);
}

// The end of a program: its exit click, then at once the end of the process,
// which must never come while a sink is halfway made or torn down (a sound
// system probed halfway can stay locked for every later program).
TEST(QtSoundEffects, TheEndNeverFindsTheOutputHalfMade)
{
    platform::GstObjectCensus census;
    ASSERT_TRUE(census.start()) << "GStreamer's leak tracer is not active";
    const QString click = audioFixture("click.wav");
    const auto outputsAlive = [&] {
        const auto alive = census.balance();
        return alive.value(QStringLiteral("GstPipeline")) + alive.value(QStringLiteral("GstAutoAudioSink"));
    };

    {
        SCOPED_TRACE("the exit click as the run's first effect");
        QtSoundEffects effects;
        effects.playIfReady(click);
        EXPECT_EQ(effects.activeCount(), 0);
        EXPECT_EQ(effects.decodeCount(), 0);
    }
    EXPECT_EQ(census.made().value(QStringLiteral("GstAutoAudioSink")), 0);

    {
        SCOPED_TRACE("a button's click as the first effect, the end right after it");
        QtSoundEffects effects;
        effects.play(click);
    }
    // Gone when the effects are: whatever of the output had begun has been
    // finished and torn down, whatever had not has been dropped.
    EXPECT_EQ(outputsAlive(), 0);

    {
        SCOPED_TRACE("the exit click with the output running");
        QtSoundEffects effects;
        effects.play(click);
        ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
        effects.playIfReady(click);
        EXPECT_EQ(effects.activeCount(), 1);
    }
    EXPECT_EQ(outputsAlive(), 0);
}

} // namespace
