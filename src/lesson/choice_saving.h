#pragma once

#include "platform/program_dir.h"
#include "platform/settings_file.h"

#include <QString>

class QWidget;

namespace platform {
class MessageBoxes;
}

// Writes the chosen lesson's title and index to section "课程选择" of the
// settings file, both of them whatever the first write gives. Returns why the
// first failing write failed, or None.
platform::SettingsFile::WriteError storeCourseChoice(const platform::ProgramDir& dir, const QString& title,
                                                     const QString& index);

// What becomes of a choice that the settings file refused.
enum class UnsavedChoice {
    LessonKept,         // the main program reads the lesson back: the one shown stays
    LessonReadThisTime, // the companion reads the chosen lesson now, but only this time
    TopicOpenedThisTime // the introductory topic opens now, but is not remembered
};

// What the learner is told when a choice could not be written to the settings
// file: why, and what happens instead. keptLesson is the title of the lesson
// that stays (LessonKept only).
QString choiceNotSavedText(platform::SettingsFile::WriteError error, UnsavedChoice outcome,
                           const QString& keptLesson = {});

// Tells the learner at once that a choice could not be saved, if error says it
// failed; the caller then goes on as outcome says. parent may be null.
void tellChoiceNotSaved(platform::MessageBoxes& messages, QWidget* parent,
                        platform::SettingsFile::WriteError error, UnsavedChoice outcome,
                        const QString& keptLesson = {});
