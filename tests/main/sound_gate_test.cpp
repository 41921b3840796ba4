/*
 * Checks that sounds played before a window's first paint are held, then reach the effects in
 * order, and that later ones pass at once.
 */
#include "main/sound_gate.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace {

TEST(SoundGateTest, HoldsEffectsUntilTheWindowIsFirstPaintedThenPassesThemThrough)
{
    FakeSoundEffects effects;
    SoundGate gate(effects);
    QWidget window;
    window.resize(200, 100);
    gate.openAfterFirstPaint(&window);

    gate.play("a.wav");
    gate.play("b.wav");
    EXPECT_TRUE(effects.played.isEmpty());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Exposure alone does not prove the held sounds have arrived, so events are pumped for at most
    // 100 rounds; a gate that stays shut fails below instead of hanging.
    for (int i = 0; i < 100 && effects.played.isEmpty(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(effects.played, (QStringList{"a.wav", "b.wav"}));

    gate.play("c.wav");
    EXPECT_EQ(effects.played, (QStringList{"a.wav", "b.wav", "c.wav"}));
    window.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(effects.played.size(), 3); // a later paint replays nothing
}

} // namespace
