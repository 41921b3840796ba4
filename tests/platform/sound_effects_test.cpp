#include "platform/sound_effects_qt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QList>
#include <QTemporaryDir>

#include "media_fixtures.h"

using platform::OneShotPlayback;
using platform::QtSoundEffects;
using Outcome = OneShotPlayback::Outcome;

namespace {

// Records how each effect that is sounding now ends.
void watchOutcomes(QtSoundEffects& effects, QList<Outcome>& outcomes)
{
    for (OneShotPlayback* playback : effects.findChildren<OneShotPlayback*>())
        QObject::connect(playback, &OneShotPlayback::finished, &effects,
                         [&outcomes](Outcome outcome) { outcomes << outcome; });
}

TEST(QtSoundEffects, PlaysEachEffectWholeAndLetsThemOverlap)
{
    QtSoundEffects effects;
    QList<Outcome> outcomes;

    effects.play(audioFixture("click.wav"));
    effects.play(audioFixture("click.wav"));
    effects.play(audioFixture("tone_1s.mp3"));
    // The calls did not wait: all three sound at once.
    EXPECT_EQ(effects.activeCount(), 3);
    watchOutcomes(effects, outcomes);

    ASSERT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
    EXPECT_EQ(outcomes, QList<Outcome>(3, Outcome::Ended));
    EXPECT_EQ(livePipelines(effects), 0);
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
        QList<Outcome> outcomes;
        effects.play(c.path);
        EXPECT_EQ(effects.activeCount(), c.isRefusedAtOnce ? 0 : 1);
        watchOutcomes(effects, outcomes);
        EXPECT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
        EXPECT_EQ(livePipelines(effects), 0);
        EXPECT_FALSE(outcomes.contains(Outcome::Ended));

        // A bad effect leaves the next one unharmed.
        effects.play(audioFixture("click.wav"));
        outcomes.clear();
        watchOutcomes(effects, outcomes);
        EXPECT_TRUE(waitUntil([&] { return effects.activeCount() == 0; }));
        EXPECT_EQ(outcomes, QList<Outcome>{Outcome::Ended});
    }
}

} // namespace
