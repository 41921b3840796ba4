#pragma once

#include "platform/media_player.h"

#include <QStringList>

// A media player whose end of playback the test decides (finish()).
class FakeMediaPlayer : public platform::MediaPlayer
{
public:
    void open(const QString& path) override
    {
        opened << path;
        m_state = Stopped;
    }
    void play() override
    {
        ++playCount;
        played << (opened.isEmpty() ? QString() : opened.last());
        m_state = Playing;
    }
    void stop() override
    {
        ++stopCount;
        if (m_state == Playing)
            m_state = Stopped;
    }
    int state() const override { return m_state; }

    void finish() { m_state = Ended; }

    QStringList opened;
    QStringList played; // the path open at each play()
    int playCount = 0;
    int stopCount = 0;

private:
    int m_state = Stopped;
};
