/*
 * Queues effects in m_held until the watched window's first paint event, then passes them on
 * through a zero timer and open().
 */
#include "main/sound_gate.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

SoundGate::SoundGate(platform::SoundEffects& effects, QObject* parent) : QObject(parent), m_effects(effects)
{
}

void SoundGate::openAfterFirstPaint(QWidget* window)
{
    window->installEventFilter(this);
}

void SoundGate::play(const QString& wavPath)
{
    if (m_isOpen)
        m_effects.play(wavPath);
    else
        m_held << wavPath;
}

void SoundGate::playIfReady(const QString& wavPath)
{
    if (m_isOpen)
        m_effects.playIfReady(wavPath);
}

bool SoundGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // One paint is enough; returning false below lets the window still handle it.
        watched->removeEventFilter(this);
        // Once the painted frame has been handed to the screen.
        QTimer::singleShot(0, this, &SoundGate::open);
    }
    return false;
}

void SoundGate::open()
{
    if (m_isOpen)
        return;
    // Set before the queue is played, so an effect requested meanwhile is not queued with nothing
    // left to play it.
    m_isOpen = true;
    const QStringList held = std::exchange(m_held, {});
    for (const QString& path : held)
        m_effects.play(path);
}
