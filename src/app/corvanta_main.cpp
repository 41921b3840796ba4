// Corvanta's entry: the one place where the run time's services are created and
// handed to the main window.
#include "lesson/course_data_alerts.h"
#include "lesson/program_state.h"
#include "lesson/services.h"
#include "main/main_window.h"
#include "main/sound_gate.h"
#include "platform/media_player_qt.h"
#include "platform/shell_process.h"
#include "platform/sound_effects_qt.h"
#include "platform/ui/message_boxes_qt.h"

#include <QApplication>

int ProgramMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvanta");
    // Ties the windows to the menu entry, whose name and icon the desktop then shows.
    QApplication::setDesktopFileName("org.corvanta.Corvanta");

    // Everything the program holds lives in this frame and is released on
    // every way out, which all return through the event loop.
    ProgramState state;
    platform::QtMediaPlayer player;
    platform::QtSoundEffects effects;
    SoundGate startupEffects(effects);
    platform::QtMessageBoxes messages;
    platform::ProcessShell shell;
    const platform::ProgramDir dir = platform::ProgramDir::ofRunningProgram();
    const Services services{dir, &player, &startupEffects, &messages, &shell, dir.path("\\runtime")};
    // Before any window: the first load may already find the course unreadable.
    CourseDataAlerts courseDataAlerts(dir, messages);

    MainWindow window(state, services);
    startupEffects.openAfterFirstPaint(&window);
    window.show();
    QApplication::exec();
    return 0;
}

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv);
}
