#pragma once

#include "platform/sound_effects.h"

#include <QObject>
#include <QStringList>

class QWidget;

// Holds back the sound effects asked for while a window is being built until
// its first paint, then plays them in order; later effects go straight through.
// The first effect starts the whole audio stack, which would otherwise keep the
// window from appearing for as long.
class SoundGate : public QObject, public platform::SoundEffects
{
public:
    // effects must outlive the gate.
    explicit SoundGate(platform::SoundEffects& effects, QObject* parent = nullptr);

    // Opens the gate just after window's first paint.
    void openAfterFirstPaint(QWidget* window);

    void play(const QString& wavPath) override;
    // Before the gate opens no output runs yet: the effect is skipped.
    void playIfReady(const QString& wavPath) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();

    platform::SoundEffects& m_effects;
    QStringList m_held;
    bool m_isOpen = false;
};
