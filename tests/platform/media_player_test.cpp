#include "platform/media_player_qt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "media_fixtures.h"
#include "platform/gst_object_census.h"
#include "platform/pipeline_worker.h"

using platform::MediaPlayer;
using platform::QtMediaPlayer;

namespace {

using Outcome = platform::OneShotPlayback::Outcome;

// Plays what is open and waits for the end; true when the file played to its
// end rather than stopping on an error.
bool playsThrough(QtMediaPlayer& player)
{
    player.play();
    return waitUntil([&] { return player.state() == MediaPlayer::Ended; })
           && player.lastOutcome() == Outcome::Ended;
}

TEST(QtMediaPlayer, PlaysAnMp3ToItsEndAndKeepsEndedUntilOpenOrPlay)
{
    QtMediaPlayer player;
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);

    player.open(audioFixture("tone_1s.mp3"));
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    player.play();
    EXPECT_EQ(player.state(), MediaPlayer::Playing);
    ASSERT_TRUE(waitUntil([&] { return player.state() == MediaPlayer::Ended; }));
    EXPECT_EQ(player.lastOutcome(), Outcome::Ended);
    EXPECT_EQ(livePipelines(player), 0);

    // A poll that comes late still sees the end; stop does not take it back.
    player.stop();
    EXPECT_EQ(player.state(), MediaPlayer::Ended);

    // Played again without reopening: from the start, to the end once more.
    EXPECT_TRUE(playsThrough(player));

    player.open(audioFixture("click.wav"));
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    EXPECT_TRUE(playsThrough(player));
}

TEST(QtMediaPlayer, StopAndOpenSilenceWhatPlays)
{
    QtMediaPlayer player;
    player.open(audioFixture("tone_1s.mp3"));

    player.play();
    QTest::qWait(300);
    player.stop();
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    // With its pipeline gone nothing can end the play later.
    EXPECT_EQ(livePipelines(player), 0);

    player.play();
    QTest::qWait(300);
    player.open(audioFixture("click.wav"));
    EXPECT_EQ(player.state(), MediaPlayer::Stopped);
    EXPECT_EQ(livePipelines(player), 0);
}

struct UnplayableCase
{
    const char* name;
    QString path;
    bool endsAtOnce; // known before any decoder runs
};

// A recording that cannot be played must not leave a loop that polls for the
// end waiting forever: it reports Ended, and the next file plays normally.
TEST(QtMediaPlayer, ReportsEndedForWhatCannotBePlayedAndRecovers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("k0101.mp3"));
    const UnplayableCase cases[] = {
        {"missing file", dir.filePath(QStringLiteral("k0199.mp3")), true},
        {"missing folder", dir.filePath(QStringLiteral("Lesson9/k0101.mp3")), true},
        {"no file name", QString(), true},
        {"a folder", dir.filePath(QStringLiteral("k0101.mp3")), true},
        {"empty file", writeFile(dir, QStringLiteral("empty.mp3"), {}), false},
        {"text named mp3", writeFile(dir, QStringLiteral("text.mp3"), QByteArray(4000, 'x')), false},
        {"truncated wav header", writeFile(dir, QStringLiteral("cut.wav"), QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)),
         false},
    };
    for (const UnplayableCase& c : cases) {
        SCOPED_TRACE(c.name);
        QtMediaPlayer player;
        player.open(c.path);
        EXPECT_EQ(player.state(), MediaPlayer::Stopped);
        player.play();
        if (c.endsAtOnce) {
            EXPECT_EQ(player.state(), MediaPlayer::Ended);
        }
        EXPECT_TRUE(waitUntil([&] { return player.state() == MediaPlayer::Ended; }));
        EXPECT_EQ(player.lastOutcome(), Outcome::Failed);
        EXPECT_EQ(livePipelines(player), 0);

        player.open(audioFixture("click.wav"));
        EXPECT_TRUE(playsThrough(player));
    }
}

// Replacing what plays, at every moment of a pipeline's start-up, must never
// block the caller or end the new file before it has played.
TEST(QtMediaPlayer, RapidReplacesNeverHangNorSkipTheNewFile)
{
    const QString files[] = {audioFixture("tone_1s.mp3"), audioFixture("click.wav")};
    constexpr int kReplaces = 600;
    constexpr int kPlayThroughEvery = 60;
    QtMediaPlayer player;
    for (int i = 1; i <= kReplaces; ++i) {
        player.open(files[i % 2]);
        player.play();
        if (i % 7 == 0)
            player.stop();
        if (i % kPlayThroughEvery == 0) {
            player.open(files[(i / kPlayThroughEvery) % 2]);
            ASSERT_TRUE(playsThrough(player)) << "after " << i << " replaces";
        } else if (i % 5 != 0) {
            // Vary how far the replaced pipeline got: not at all, prerolling, playing.
            QTest::qWait(i % 11);
        }
    }
    player.stop();
    EXPECT_EQ(livePipelines(player), 0);
}

// A reading loop plays for hours: whether a play runs to its end or is cut
// off by the next, nothing of its pipeline (elements, pads, buses) may stay
// alive once it is gone.
TEST(QtMediaPlayer, PlaysLeaveNoGStreamerObjectBehind)
{
    const QString files[] = {audioFixture("click.wav"), audioFixture("tone_1s.mp3")};
    QtMediaPlayer player;
    // What GStreamer makes once for good, at the first play of each kind of file.
    for (const QString& file : files) {
        player.open(file);
        ASSERT_TRUE(playsThrough(player));
    }
    ASSERT_TRUE(platform::PipelineWorker::shared().finishPending(std::chrono::seconds(10)));
    platform::GstObjectCensus census;
    ASSERT_TRUE(census.start()) << "GStreamer's leak tracer is not active";

    constexpr int kPlays = 12;
    for (int i = 0; i < kPlays; ++i) {
        player.open(files[i % 2]);
        if (i % 3 == 0) {
            player.play();
            QTest::qWait(100); // cut off by the next open
        } else {
            ASSERT_TRUE(playsThrough(player)) << "play " << i;
        }
    }
    player.stop();
    ASSERT_EQ(livePipelines(player), 0);
    ASSERT_TRUE(platform::PipelineWorker::shared().finishPending(std::chrono::seconds(10)));

    // GStreamer's own threads may still be dropping their last references of
    // the final play (or of the warm-up, which counts below zero); a leak is
    // an object that stays. The deadline only bounds a failing run.
    std::map<std::string, int> left;
    QDeadlineTimer deadline(10000);
    do {
        left.clear();
        const auto balance = census.balance();
        for (auto it = balance.begin(); it != balance.end(); ++it)
            if (it.value() > 0)
                left[it.key().toStdString()] = it.value();
    } while (!left.empty() && !deadline.hasExpired() && (QTest::qWait(50), true));
    EXPECT_EQ(left, (std::map<std::string, int>{}));
}

} // namespace
