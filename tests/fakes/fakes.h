/*
 * Test doubles for sound, message boxes and program starts that record calls instead of acting on
 * them. A test sets the public fields beforehand to steer the replies and reads the records
 * afterwards.
 */
#pragma once

#include "platform/message_boxes.h"
#include "platform/shell.h"
#include "platform/sound_effects.h"

#include <QStringList>
#include <utility>
#include <vector>

class FakeSoundEffects : public platform::SoundEffects
{
public:
    void play(const QString& wavPath) override { played << wavPath; }
    void playIfReady(const QString& wavPath) override
    {
        // While the output is not ready the request leaves no trace, unlike play().
        if (isOutputReady)
            played << wavPath;
    }
    QStringList played;
    bool isOutputReady = true; // as after the program's first effect
};

// Records every message box and answers with `answer` without showing anything.
class FakeMessageBoxes : public platform::MessageBoxes
{
public:
    Answer show(QWidget*, const QString& text, Buttons buttons, const QString& title) override
    {
        shown.push_back({text, title});
        // Holds the latest call's buttons only; shown keeps the whole history.
        lastButtons = buttons;
        return answer;
    }
    std::vector<std::pair<QString, QString>> shown; // text, title
    Buttons lastButtons = Buttons::Ok;
    Answer answer = Answer::Ok;
};

class FakeShell : public platform::Shell
{
public:
    bool startProgram(const QString& programDir, const QString& exeName) override
    {
        // Recorded even when result is false, as "dir|name.exe" for example.
        started << programDir + "|" + exeName;
        return result;
    }
    QStringList started;
    bool result = true;
};
