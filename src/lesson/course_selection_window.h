#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"

#include <functional>

class QWidget;

// Corvanta's course selection (`OpenCourseWindow`): opens a fresh modal
// CourseSelectionWindow and returns when it has been destroyed. On OK the
// choice is stored in the settings file and refreshLessonFromSettings runs
// while the dialog is still open.
void OpenCourseWindow(QWidget* parent, ProgramState& state, const Services& services,
                      const std::function<void()>& refreshLessonFromSettings);
