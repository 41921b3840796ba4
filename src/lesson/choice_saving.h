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

// What the learner is told when a choice could not be written to the settings file.
QString choiceNotSavedText(platform::SettingsFile::WriteError error);

// Tells the learner at once that a choice (the lesson, the introductory topic)
// could not be saved and why, if error says it failed; the caller then goes on
// as it would after a write that succeeded. parent may be null.
void tellChoiceNotSaved(platform::MessageBoxes& messages, QWidget* parent,
                        platform::SettingsFile::WriteError error);
