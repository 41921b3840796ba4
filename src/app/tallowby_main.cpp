// Tallowby's entry: the one place where the run time's services are created
// and handed to the strip window.
#include "compact/compact_reader_window.h"
#include "compact/compact_state.h"
#include "lesson/services.h"
#include "platform/media_player_qt.h"
#include "platform/shell_process.h"
#include "platform/sound_effects_qt.h"

#include <QApplication>

int ProgramMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tallowby");

    // Everything the program holds lives in this frame and is released on
    // every way out, which all return through the event loop.
    CompactState state;
    platform::QtMediaPlayer player;
    platform::QtSoundEffects effects;
    platform::ProcessShell shell;
    const platform::ProgramDir dir = platform::ProgramDir::ofRunningProgram();
    const Services services{dir, &player, &effects, nullptr, &shell, {}};

    CompactReaderWindow window(state, services);
    window.show();
    QApplication::exec();
    return 0;
}

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv);
}
